#include "files/pak/PakPath.h"

#include <cstdio>
#include <vector>

namespace Pak {

std::string normalizePath(std::string_view path) {
    if (path.empty())
        return {};
    std::vector<std::string_view> parts;
    size_t begin = 0;
    auto endPart = [&](size_t end) {
        std::string_view part = path.substr(begin, end - begin);
        if (part.empty() || part == ".")
            return;
        if (part == "..") {
            if (parts.empty() || parts.back() == "..")
                parts.push_back(part);
            else
                parts.pop_back();
            return;
        }
        parts.push_back(part);
    };
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\') {
            endPart(i);
            begin = i + 1;
        }
    }
    endPart(path.size());

    std::string result;
    result.reserve(path.size());
    if (path[0] == '/' || path[0] == '\\')
        result += '/';
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '/';
        result += parts[i];
    }
    return result;
}

std::string normalizeKey(std::string_view path) {
    std::string key = normalizePath(path);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

std::string toHex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return std::string(text, 16);
}

} // namespace Pak
