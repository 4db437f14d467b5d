#include "core/LuaQuote.h"

#include <cstdio>

std::string luaQuote(std::string_view text, LuaQuoteDelete del) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += c;
            break;
        default:
            // Bytes from 128 up are negative here and pass unchanged.
            if ((c >= 0 && c < 32) || (c == 127 && del == LuaQuoteDelete::Escape)) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\%03d", int(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}
