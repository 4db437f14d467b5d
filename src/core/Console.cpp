// The console registry.
//
// Two lists in registration order (variables, commands) and the history of
// lines run. Nothing is indexed or cached: a lookup walks its list comparing
// lower-case copies of the names, which is plenty for a few hundred entries
// typed by a person. Variables are looked up before commands, so a variable
// hides a command of the same name.
//
// The registry never stores a variable's value. The registering operation
// wraps the area's typed getter and setter in two text callables (the only
// place the kind of a variable exists), and every answer reads the live
// value through them, so a change made by the area itself shows at once.
// Parsing is strict: the whole text must be one value of the kind within its
// bounds, or nothing is set; nothing is ever clamped. Numbers are read and
// printed with the C library in the "C" locale the program keeps.
//
// Callables may register further entries while they run (a command that
// loads a plugin adds the plugin's console). So the registry calls copies of
// the callables, never the ones inside its own lists, which a registration
// may move or replace.

#include "core/Console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Console {
namespace {

constexpr size_t kMaxHistory = 64;

std::string toLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool sameName(const std::string& a, const std::string& b) {
    return toLower(a) == toLower(b);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// The whole text as a base-10 integer (leading white space and a sign allowed).
bool parseLong(const std::string& text, long& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() + text.size();
}

std::string formatG(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(value));
    return buffer;
}

std::string joinWords(const std::vector<std::string>& words, size_t from, char separator) {
    std::string text;
    for (size_t i = from; i < words.size(); ++i) {
        if (i > from)
            text += separator;
        text += words[i];
    }
    return text;
}

} // namespace

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool started = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if (!quoted && isSpace(c)) {
            if (started)
                words.push_back(std::move(word));
            word.clear();
            started = false;
        } else {
            word += c;
            started = true;
        }
    }
    if (started)
        words.push_back(std::move(word));
    return words;
}

Registry::Registry() {
    addCommand("help", "help [name]", "What the console has: every command and variable, or one of them",
               [this](const std::vector<std::string>& words) { return help(words); });
}

void Registry::addCommand(const std::string& name, const std::string& usage, const std::string& help, Handler handler) {
    for (Command& command : commands_)
        if (sameName(command.name, name)) {
            command.name = name;
            command.usage = usage;
            command.help = help;
            command.handler = std::move(handler);
            return;
        }
    commands_.push_back(Command{name, usage, help, std::move(handler)});
}

void Registry::addVariable(Variable variable) {
    variable.defaultText = variable.getText();
    variables_.push_back(std::move(variable));
}

void Registry::addInt(const std::string& name, const std::string& help, std::function<int()> get,
                      std::function<void(int)> set, int min, int max) {
    Variable variable;
    variable.name = name;
    variable.help = help;
    variable.values = std::to_string(min) + " .. " + std::to_string(max);
    variable.getText = [get] { return std::to_string(get()); };
    variable.setText = [set, min, max](const std::string& text) {
        long value = 0;
        if (!parseLong(text, value) || value < min || value > max)
            return false;
        set(int(value));
        return true;
    };
    addVariable(std::move(variable));
}

void Registry::addFloat(const std::string& name, const std::string& help, std::function<float()> get,
                        std::function<void(float)> set, float min, float max) {
    Variable variable;
    variable.name = name;
    variable.help = help;
    variable.values = formatG(min) + " .. " + formatG(max);
    variable.getText = [get] { return formatG(get()); };
    variable.setText = [set, min, max](const std::string& text) {
        if (text.empty())
            return false;
        char* end = nullptr;
        float value = std::strtof(text.c_str(), &end);
        if (end != text.c_str() + text.size() || !std::isfinite(value) || value < min || value > max)
            return false;
        set(value);
        return true;
    };
    addVariable(std::move(variable));
}

void Registry::addBool(const std::string& name, const std::string& help, std::function<bool()> get,
                       std::function<void(bool)> set) {
    Variable variable;
    variable.name = name;
    variable.help = help;
    variable.values = "0 or 1";
    variable.getText = [get] { return std::string(get() ? "1" : "0"); };
    variable.setText = [set](const std::string& text) {
        std::string lower = toLower(text);
        for (const char* word : {"1", "on", "yes", "true"})
            if (lower == word) {
                set(true);
                return true;
            }
        for (const char* word : {"0", "no", "off", "false"})
            if (lower == word) {
                set(false);
                return true;
            }
        return false;
    };
    addVariable(std::move(variable));
}

void Registry::addChoice(const std::string& name, const std::string& help, std::vector<std::string> choices,
                         std::function<int()> get, std::function<void(int)> set) {
    Variable variable;
    variable.name = name;
    variable.help = help;
    for (size_t i = 0; i < choices.size(); ++i)
        variable.values += (i ? ", " : "") + choices[i];
    variable.getText = [get, choices] {
        int index = get();
        return index >= 0 && size_t(index) < choices.size() ? choices[size_t(index)] : std::to_string(index);
    };
    variable.setText = [set, choices](const std::string& text) {
        for (size_t i = 0; i < choices.size(); ++i)
            if (sameName(choices[i], text)) {
                set(int(i));
                return true;
            }
        long value = 0;
        if (!parseLong(text, value) || value < 0 || size_t(value) >= choices.size())
            return false;
        set(int(value));
        return true;
    };
    addVariable(std::move(variable));
}

void Registry::record(const std::vector<std::string>& words) {
    std::string line;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i)
            line += ' ';
        bool quote = words[i].find(' ') != std::string::npos;
        line += quote ? '"' + words[i] + '"' : words[i];
    }
    if (!history_.empty() && history_.back() == line)
        return;
    history_.push_back(std::move(line));
    if (history_.size() > kMaxHistory)
        history_.erase(history_.begin());
}

std::string Registry::execute(const std::string& line) {
    std::vector<std::string> words = splitWords(line);
    if (words.empty())
        return {};
    record(words);

    if (const Variable* found = findVariable(words[0])) {
        Variable variable = *found;
        if (words.size() == 1)
            return variable.name + " = " + variable.getText();
        if (words[1] == "?")
            return variable.name + " (" + variable.values + ", default " + variable.defaultText + "): " + variable.help;
        std::string value = joinWords(words, 1, ' ');
        if (!variable.setText(value))
            return variable.name + " does not take \"" + value + "\": " + variable.values;
        return variable.name + " = " + variable.getText();
    }
    if (const Command* found = findCommand(words[0])) {
        Handler handler = found->handler;
        words.erase(words.begin());
        return handler(words);
    }
    return "Unknown command or variable: " + words[0] + " (help lists them)";
}

std::string Registry::help(const std::vector<std::string>& words) const {
    if (words.empty()) {
        std::string text = "Commands:\n";
        for (const Command& command : commands_)
            text += "  " + command.usage + " - " + command.help + "\n";
        text += "Variables (name: its value; name value: set it):\n";
        // By index, with copies of the getters: a getter may register entries.
        for (size_t i = 0; i < variables_.size(); ++i) {
            std::string name = variables_[i].name, line = variables_[i].help;
            auto getText = variables_[i].getText;
            text += "  " + name + " = " + getText() + "  - " + line + "\n";
        }
        text.pop_back();
        return text;
    }
    if (const Variable* found = findVariable(words[0])) {
        Variable variable = *found;
        return variable.name + " = " + variable.getText() + "   (" + variable.values + ", default " +
               variable.defaultText + ")\n" + variable.help;
    }
    if (const Command* command = findCommand(words[0]))
        return command->usage + "\n" + command->help;
    return "No command or variable called " + words[0];
}

std::vector<std::string> Registry::complete(const std::string& prefix, size_t max) const {
    std::string start = toLower(prefix);
    std::vector<std::pair<std::string, std::string>> found; // lower-case name, name
    auto collect = [&](const std::string& name) {
        std::string lower = toLower(name);
        if (lower.compare(0, start.size(), start) == 0)
            found.emplace_back(std::move(lower), name);
    };
    for (const Command& command : commands_)
        collect(command.name);
    for (const Variable& variable : variables_)
        collect(variable.name);
    // std::string compares bytes as unsigned values, the shorter first on a tie.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (size_t i = 0; i < found.size() && i < max; ++i)
        names.push_back(std::move(found[i].second));
    return names;
}

const Variable* Registry::findVariable(const std::string& name) const {
    std::string lower = toLower(name);
    for (const Variable& variable : variables_)
        if (toLower(variable.name) == lower)
            return &variable;
    return nullptr;
}

const Command* Registry::findCommand(const std::string& name) const {
    std::string lower = toLower(name);
    for (const Command& command : commands_)
        if (toLower(command.name) == lower)
            return &command;
    return nullptr;
}

bool Registry::resetVariable(const std::string& name) {
    const Variable* found = findVariable(name);
    if (!found)
        return false;
    auto setText = found->setText;
    std::string text = found->defaultText;
    return setText(text);
}

} // namespace Console
