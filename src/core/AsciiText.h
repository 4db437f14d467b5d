#pragma once
/// Small helpers for the ASCII words of settings and file keys. Any thread; no state.

#include <initializer_list>
#include <string>
#include <string_view>

namespace AsciiText {

/// The text with its ASCII letters lowered (other bytes as they are).
inline std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

/// The character with an ASCII capital lowered (other bytes as they are).
inline char lowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The extension of a path's last element from its last dot, ASCII letters lowered: ".png" for
/// "Textures/Rock_N.PNG", ".gz" for "a.tar.gz". Empty without a dot, and for a name whose only dot leads it
/// (".profile"), "." and "..". Both "/" and "\" end a folder.
inline std::string lowerExtension(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") {
        return {};
    }
    return lowerCase(name.substr(dot));
}

/// Whether `word` is one of `words`.
inline bool isOneOf(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (word == w) {
            return true;
        }
    }
    return false;
}

} // namespace AsciiText
