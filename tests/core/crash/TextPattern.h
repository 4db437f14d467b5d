#pragma once
// A small text matcher for the tests, cheaper to compile than <regex>: in a
// pattern, '#' is one decimal digit, '%' one or more lower-case hexadecimal
// digits, '*' any run of characters; every other character stands for itself.
// The whole text must match.

#include <string_view>

inline bool matchesPattern(std::string_view text, std::string_view pattern) {
    if (pattern.empty())
        return text.empty();
    std::string_view rest = pattern.substr(1);
    switch (pattern[0]) {
    case '*':
        for (size_t skip = 0; skip <= text.size(); ++skip)
            if (matchesPattern(text.substr(skip), rest))
                return true;
        return false;
    case '%': {
        size_t digits = 0;
        while (digits < text.size() &&
               ((text[digits] >= '0' && text[digits] <= '9') || (text[digits] >= 'a' && text[digits] <= 'f')))
            ++digits;
        for (size_t taken = digits; taken >= 1; --taken)
            if (matchesPattern(text.substr(taken), rest))
                return true;
        return false;
    }
    case '#':
        return !text.empty() && text[0] >= '0' && text[0] <= '9' && matchesPattern(text.substr(1), rest);
    default:
        return !text.empty() && text[0] == pattern[0] && matchesPattern(text.substr(1), rest);
    }
}
