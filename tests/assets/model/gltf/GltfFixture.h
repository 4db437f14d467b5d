#pragma once
/// Builds small glTF files for the tests: a binary buffer assembled from
/// typed arrays, the JSON document as nlohmann/json, written as ".gltf" with
/// a data URI or an external ".bin", or as ".glb".

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace GltfFixture {

std::string base64(const std::string& bytes);

class Builder {
public:
    nlohmann::json doc = {{"asset", {{"version", "2.0"}}}};
    std::string bin;

    /// Appends values as a buffer view and an accessor; returns the accessor.
    template <class T>
    int accessor(const std::vector<T>& values, int componentType, const char* type, bool normalized = false) {
        while (bin.size() % 4)
            bin.push_back(0);
        size_t offset = bin.size();
        bin.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
        int view = int(doc["bufferViews"].size());
        doc["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * sizeof(T)}});
        const std::string t = type;
        size_t components = t == "SCALAR"                ? 1
                            : t == "VEC2"                ? 2
                            : t == "VEC3"                ? 3
                            : t == "VEC4" || t == "MAT2" ? 4
                            : t == "MAT3"                ? 9
                                                         : 16;
        nlohmann::json a = {{"bufferView", view},
                            {"componentType", componentType},
                            {"count", values.size() / components},
                            {"type", type}};
        if (normalized)
            a["normalized"] = true;
        doc["accessors"].push_back(a);
        return int(doc["accessors"].size()) - 1;
    }
    int floats(const std::vector<float>& values, const char* type) { return accessor(values, 5126, type); }

    /// The document with its buffer as a data URI.
    std::string embedded() const;
    /// Writes "<stem>.gltf" and "<stem>.bin" into folder; returns the .gltf path.
    std::string writeSplit(const std::string& folder, const std::string& stem) const;
    /// The GLB bytes.
    std::string glb() const;
};

/// A skinned, animated model with hand-checkable poses:
/// nodes Root (0) -> Bone (1, at y 1) -> Tip (2, at y 1), and Body (3) with a
/// one-triangle mesh skinned to Bone and Tip. Clip "Bend" rotates Bone about
/// z linearly through 0, 90 and 180 degrees at times 0, 1, 2 and steps Root
/// from x 0 to x 2 at time 1.
Builder skinnedModel();

} // namespace GltfFixture
