// The rule for a new project's name: it becomes a folder name and a file
// stem, so it is kept to ASCII letters, digits and "_", starts with a letter,
// and avoids the names the engine and the system hold for themselves.

#include "tools/project/ProjectTemplates.h"

#include <array>

namespace Projects {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isNameCharacter(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

bool isReserved(const std::string& name) {
    static const std::array<const char*, 10> reserved = {"engine", "editor", "kelmorengine", "game", "com1",
                                                         "lpt1",   "con",    "prn",          "aux",  "nul"};
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const char* entry : reserved)
        if (lower == entry)
            return true;
    return false;
}

bool refuse(std::string* message, const char* text) {
    if (message)
        *message = text;
    return false;
}

} // namespace

bool checkName(const std::string& name, std::string* message) {
    if (name.empty())
        return refuse(message, "Enter a name for the project.");
    if (name.size() > 20)
        return refuse(message, "The name can have at most 20 characters.");
    if (!isAsciiLetter(name[0]))
        return refuse(message, "The name must start with a letter.");
    for (char c : name)
        if (!isNameCharacter(c))
            return refuse(message, "The name can only have letters, digits and underscores (no spaces).");
    if (isReserved(name))
        return refuse(message, "That name is taken by the engine or the system: choose another.");
    return true;
}

} // namespace Projects
