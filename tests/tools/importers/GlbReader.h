#pragma once
/// A small independent reader of GLB files for the writer's tests: the header fields, the parsed document, the
/// binary chunk, and the values behind an accessor.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct GlbFile {
    uint32_t magic = 0, version = 0, totalLength = 0, jsonLength = 0, jsonType = 0;
    uint32_t binLength = 0, binType = 0;
    bool hasBin = false;
    std::string text; ///< the JSON chunk as stored (padding included)
    std::string bin;
    nlohmann::json doc;
    size_t fileSize = 0;

    /// Parses the bytes; an unparseable document leaves `doc` discarded.
    static GlbFile read(const std::string& bytes) {
        GlbFile f;
        f.fileSize = bytes.size();
        auto u32 = [&](size_t at) {
            uint32_t v = 0;
            if (at + 4 <= bytes.size())
                std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        f.magic = u32(0), f.version = u32(4), f.totalLength = u32(8), f.jsonLength = u32(12), f.jsonType = u32(16);
        if (20 + size_t(f.jsonLength) > bytes.size())
            return f;
        f.text = bytes.substr(20, f.jsonLength);
        f.doc = nlohmann::json::parse(f.text, nullptr, false);
        size_t at = 20 + f.jsonLength;
        if (at + 8 <= bytes.size()) {
            f.hasBin = true;
            f.binLength = u32(at), f.binType = u32(at + 4);
            f.bin = bytes.substr(at + 8, f.binLength);
        }
        return f;
    }

    /// The floats of a float accessor, in order.
    std::vector<float> floats(int accessor) const {
        const nlohmann::json& a = doc["accessors"][size_t(accessor)];
        const nlohmann::json& view = doc["bufferViews"][a["bufferView"].get<size_t>()];
        static const std::map<std::string, size_t> width = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                                            {"MAT4", 16}};
        size_t count = a["count"].get<size_t>() * width.at(a["type"].get<std::string>());
        std::vector<float> out(count);
        std::memcpy(out.data(), bin.data() + view["byteOffset"].get<size_t>(), count * 4);
        return out;
    }
};
