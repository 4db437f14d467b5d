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
