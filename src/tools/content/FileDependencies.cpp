#include "tools/content/FileDependencies.h"

#include "core/JsonParse.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Content {

namespace {

constexpr uint32_t kGlbMagic = 0x46546C67; // "glTF"
constexpr uint32_t kGlbJsonChunk = 0x4E4F534A; // "JSON"

uint32_t readLittle32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

/// Joins the base folder and a uri and normalises the result lexically:
/// "." parts go, a folder followed by ".." goes with it, leading ".." parts
/// stay. A rooted uri replaces the base.
std::string joinNormalised(const std::string& base, const std::string& uri) {
    const bool rooted = !uri.empty() && isSeparator(uri[0]);
    const std::string joined = rooted || base.empty() ? uri : base + "/" + uri;
    std::vector<std::string> parts;
    std::string part;
    auto endPart = [&] {
        if (part.empty() || part == ".") {
        } else if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (part == ".." && rooted) {
            // Nothing lies above the root.
        } else {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : joined) {
        if (isSeparator(c))
            endPart();
        else
            part += c;
    }
    endPart();
    std::string out = rooted ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out;
}

/// Bytes left in the stream from its current position, or -1 when it cannot tell.
std::streamoff bytesLeft(std::istream& stream) {
    const std::streamoff here = stream.tellg();
    if (here < 0)
        return -1;
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.seekg(here);
    if (end < here || !stream)
        return -1;
    return end - here;
}

bool readGlbJson(std::istream& stream, std::string& text) {
    unsigned char header[20];
    if (!stream.read(reinterpret_cast<char*>(header), sizeof(header)))
        return false;
    if (readLittle32(header) != kGlbMagic || readLittle32(header + 16) != kGlbJsonChunk)
        return false;
    const uint32_t length = readLittle32(header + 12);
    // The stated length must fit what the file holds before anything is sized by it.
    const std::streamoff left = bytesLeft(stream);
    if (left < 0 || std::streamoff(length) > left)
        return false;
    text.resize(length);
    return length == 0 || bool(stream.read(text.data(), length));
}

void addUris(const nlohmann::json& root, const char* member, const std::string& base, ReferenceSet& references) {
    const auto found = root.find(member);
    if (found == root.end() || !found->is_array())
        return;
    for (const auto& element : *found) {
        if (!element.is_object())
            continue;
        const auto uri = element.find("uri");
        if (uri == element.end() || !uri->is_string())
            continue;
        const std::string& text = uri->get_ref<const std::string&>();
        if (text.starts_with("data:"))
            continue;
        references.insert(joinNormalised(base, percentDecode(text)));
    }
}

} // namespace

bool gltfDependencies(std::istream& stream, const std::string& path, ReferenceSet& references) {
    std::string text;
    if (hasExtension(path, ".glb")) {
        if (!readGlbJson(stream, text))
            return false;
    } else {
        text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    nlohmann::json document;
    std::string error;
    if (!Json::parse(text, document, error))
        return false;

    const size_t slash = path.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!document.is_object())
        return true;
    addUris(document, "buffers", base, references);
    addUris(document, "images", base, references);
    return true;
}

std::vector<std::string> dependenciesOf(const std::string& path, bool* readOk) {
    ReferenceSet references;
    bool ok = false;
    try {
        std::error_code error;
        // Only regular files: a pipe or a device would hang or never end.
        if (std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
            std::ifstream stream(std::filesystem::path(path), std::ios::binary);
            if (stream) {
                if (hasExtension(path, ".gltf") || hasExtension(path, ".glb")) {
                    const size_t slash = path.find_last_of('/');
                    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
                    ok = gltfDependencies(stream, name, references);
                } else {
                    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
                    if (hasExtension(path, ".lua")) {
                        scanQuotedStrings(text, references);
                        ok = true;
                    } else {
                        nlohmann::json document;
                        std::string parseError;
                        if (Json::parse(text, document, parseError)) {
                            collectJsonReferences(document, references);
                            ok = true;
                        }
                    }
                }
            }
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        references.clear();
    if (readOk)
        *readOk = ok;
    return {references.begin(), references.end()};
}

} // namespace Content
