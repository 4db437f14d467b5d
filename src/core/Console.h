#pragma once
/// The console's table of variables and commands. A console variable is a
/// named setting of some area of the engine, shown and changed as text (an
/// integer or a number with bounds, an on/off switch, or a choice among
/// names); a console command is a named action that takes words and answers
/// with a text. Areas add their entries through their own
/// `registerConsole(Console::Registry&)`, with callables that read and write
/// the area's state; the registry keeps only names, texts and callables.
///
/// A host that wants a console owns one Registry, hands it typed lines
/// (`execute`) and shows the answers. The registry has no lock: one thread at
/// a time, and the callables run on the calling thread. Exceptions thrown by
/// callables reach the caller. Names are matched ignoring case (A to Z only)
/// and always shown as registered.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Console {

/// One registered variable. Its kind (integer, number, switch, choice) lives
/// only in getText and setText, which the registering operation builds.
struct Variable {
    std::string name; ///< as registered
    std::string help; ///< one line
    std::string values; ///< which values are accepted, e.g. "0 .. 4"
    std::function<std::string()> getText; ///< the current value as text
    std::function<bool(const std::string&)> setText; ///< false: refused, nothing changed
    std::string defaultText; ///< getText's answer at registration
};

/// Runs a command with the words after its name (possibly none) and returns
/// the answer.
using Handler = std::function<std::string(const std::vector<std::string>& words)>;

/// One registered command.
struct Command {
    std::string name; ///< as the latest registration wrote it
    std::string usage; ///< the name and its arguments, e.g. "help [name]"
    std::string help; ///< one line
    Handler handler;
};

/// Splits a console line into words at white space; double quotes group
/// (and are dropped), "" is an empty word, an open quote runs to the end.
std::vector<std::string> splitWords(const std::string& line);

class Registry {
  public:
    /// Empty lists, then the built-in command "help".
    Registry();
    // The built-in help command refers to its registry.
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    /// Adds a command, or replaces the texts and handler of the command of the
    /// same name (ignoring case) at its position.
    void addCommand(const std::string& name, const std::string& usage, const std::string& help, Handler handler);
    /// Integer variable; values outside [min, max] are refused, not clamped.
    void addInt(const std::string& name, const std::string& help, std::function<int()> get,
                std::function<void(int)> set, int min, int max);
    /// Number variable; infinity, not-a-number and values outside [min, max] are refused.
    void addFloat(const std::string& name, const std::string& help, std::function<float()> get,
                  std::function<void(float)> set, float min, float max);
    /// Switch variable, shown as 0 or 1.
    void addBool(const std::string& name, const std::string& help, std::function<bool()> get,
                 std::function<void(bool)> set);
    /// Choice variable whose value is an index into `choices`; it takes a
    /// choice's name (ignoring case) or an index.
    void addChoice(const std::string& name, const std::string& help, std::vector<std::string> choices,
                   std::function<int()> get, std::function<void(int)> set);
    // A variable registered twice is listed twice; lookups find the first.

    /// Runs one console line and returns the answer ("" for an empty line).
    std::string execute(const std::string& line);
    /// The text of the command "help": everything, or the entry the first word names.
    std::string help(const std::vector<std::string>& words) const;
    /// Registered names that begin with `prefix` (ignoring case), sorted
    /// ignoring case, at most `max` of them.
    std::vector<std::string> complete(const std::string& prefix, size_t max) const;

    /// The first variable or command of that name (ignoring case), or null.
    /// The pointer stays valid until the next registration.
    const Variable* findVariable(const std::string& name) const;
    const Command* findCommand(const std::string& name) const;
    /// Passes the variable's default text to its setter; false when refused
    /// or when no variable has the name.
    bool resetVariable(const std::string& name);

    /// The lines `execute` ran, normalised, oldest first, at most 64, no two
    /// equal neighbours.
    const std::vector<std::string>& history() const { return history_; }

  private:
    void addVariable(Variable variable);
    void record(const std::vector<std::string>& words);

    std::vector<Variable> variables_;
    std::vector<Command> commands_;
    std::vector<std::string> history_;
};

} // namespace Console
