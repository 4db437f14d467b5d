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

namespace {

/// Bytes the depth scan must look at outside strings (brackets, quotes, a slash that may open a comment), and
/// inside them (the closing quote, an escape); everything else is passed over by one table look-up each.
struct ScanTables {
    bool outside[256] = {};
    bool inside[256] = {};
    constexpr ScanTables() {
        for (unsigned char c : {'[', ']', '{', '}', '"', '/'})
            outside[c] = true;
        inside[static_cast<unsigned char>('"')] = inside[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr ScanTables kScan;

} // namespace

bool depthWithin(std::string_view text, int limit, Comments comments) {
    int depth = 0;
    bool inString = false;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const bool* interesting = inString ? kScan.inside : kScan.outside;
        while (i < size && !interesting[static_cast<unsigned char>(text[i])])
            ++i;
        if (i == size)
            break;
        const char c = text[i];
        if (!inString && c == '/') {
            // A comment holds no brackets that count: skip to where the parser ends it (a line comment at a
            // line feed, carriage return or zero byte; an unclosed block comment runs to the end, which the
            // parser then refuses).
            if (comments != Comments::Skipped || i + 1 >= size || (text[i + 1] != '/' && text[i + 1] != '*'))
                continue;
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
            else
                inString = false; // the closing quote
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else {
            --depth; // ']' or '}'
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
