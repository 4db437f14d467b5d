// Outside JSON text: a depth scan, then the JSON library.
//
// The library's parser keeps its own stack, but the documents it builds are
// copied, compared and written by functions that recurse once per level, so
// a document a hundred thousand levels deep would overflow the stack far
// from the read. The scan refuses it first; it costs one pass over the bytes.

#include "core/JsonParse.h"

#include <nlohmann/json.hpp>

#include <new>

namespace Json {

bool depthWithin(std::string_view text, int limit, Comments comments) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString && comments == Comments::Skipped && c == '/' && i + 1 < text.size() &&
            (text[i + 1] == '/' || text[i + 1] == '*')) {
            // A comment holds no brackets that count: skip to where the parser ends it (a line comment at a
            // line feed, carriage return or zero byte; an unclosed block comment runs to the end, which the
            // parser then refuses).
            const bool line = text[i + 1] == '/';
            const size_t end =
                line ? text.find_first_of(std::string_view("\n\r\0", 3), i + 2) : text.find("*/", i + 2);
            if (end == std::string_view::npos) {
                break;
            }
            i = line ? end : end + 1;
        } else if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

namespace {

template <class Document>
bool parseInto(std::string_view text, Document& document, std::string& error, Comments comments) {
    if (!depthWithin(text, kMaxDepth, comments)) {
        error = "the document is nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    try {
        document = Document::parse(text.begin(), text.end(), nullptr, true, comments == Comments::Skipped);
        return true;
    } catch (const nlohmann::json::exception& failure) {
        error = failure.what();
    } catch (const std::bad_alloc&) {
        error = "the document does not fit in memory";
    }
    return false;
}

} // namespace

bool parse(std::string_view text, nlohmann::json& document, std::string& error, Comments comments) {
    return parseInto(text, document, error, comments);
}

bool parse(std::string_view text, nlohmann::ordered_json& document, std::string& error, Comments comments) {
    return parseInto(text, document, error, comments);
}

bool accept(std::string_view text) {
    return depthWithin(text, kMaxDepth) && nlohmann::json::accept(text.begin(), text.end());
}

} // namespace Json
