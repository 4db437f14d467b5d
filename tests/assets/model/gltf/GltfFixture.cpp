#include "GltfFixture.h"

#include "TestSupport.h"

#include <cmath>

namespace GltfFixture {

std::string base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8 | uint8_t(bytes[i + 2]);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) << 8 : 0);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Builder::embedded() const {
    nlohmann::json d = doc;
    d["buffers"] = {{{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + base64(bin)}}};
    return d.dump();
}

std::string Builder::writeSplit(const std::string& folder, const std::string& stem) const {
    nlohmann::json d = doc;
    d["buffers"] = {{{"byteLength", bin.size()}, {"uri", stem + ".bin"}}};
    TestSupport::writeFile(folder + "/" + stem + ".bin", bin);
    TestSupport::writeFile(folder + "/" + stem + ".gltf", d.dump());
    return folder + "/" + stem + ".gltf";
}

std::string Builder::glb() const {
    nlohmann::json d = doc;
    d["buffers"] = {{{"byteLength", bin.size()}}};
    std::string json = d.dump();
    while (json.size() % 4)
        json += ' ';
    std::string body = bin;
    while (body.size() % 4)
        body.push_back(0);
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string out = "glTF" + u32(2) + u32(uint32_t(12 + 8 + json.size() + 8 + body.size()));
    out += u32(uint32_t(json.size())) + "JSON" + json;
    out += u32(uint32_t(body.size())) + std::string("BIN\0", 4) + body;
    return out;
}

Builder skinnedModel() {
    Builder b;
    const float s45 = std::sqrt(0.5f);
    int positions = b.floats({0, 1, 0, 1, 1, 0, 0, 2, 0}, "VEC3");
    int joints = b.accessor(std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 5121, "VEC4");
    int weights = b.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    int ibm = b.floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1, //
                        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -2, 0, 1},
                       "MAT4");
    int times = b.floats({0, 1, 2}, "SCALAR");
    int rotations = b.floats({0, 0, 0, 1, 0, 0, s45, s45, 0, 0, 1, 0}, "VEC4");
    int stepTimes = b.floats({0, 1}, "SCALAR");
    int moves = b.floats({0, 0, 0, 2, 0, 0}, "VEC3");
    b.doc["nodes"] = {{{"name", "Root"}, {"children", {1}}},
                      {{"name", "Bone"}, {"translation", {0, 1, 0}}, {"children", {2}}},
                      {{"name", "Tip"}, {"translation", {0, 1, 0}}},
                      {{"name", "Body"}, {"mesh", 0}, {"skin", 0}}};
    b.doc["meshes"] = {
        {{"name", "Body"},
         {"primitives", {{{"attributes", {{"POSITION", positions}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}}}}}}};
    b.doc["skins"] = {{{"joints", {1, 2}}, {"inverseBindMatrices", ibm}}};
    b.doc["animations"] = {{{"name", "Bend"},
                            {"samplers",
                             {{{"input", times}, {"output", rotations}},
                              {{"input", stepTimes}, {"output", moves}, {"interpolation", "STEP"}}}},
                            {"channels",
                             {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}},
                              {{"sampler", 1}, {"target", {{"node", 0}, {"path", "translation"}}}}}}}};
    return b;
}

} // namespace GltfFixture
