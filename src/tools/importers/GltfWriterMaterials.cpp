// The writer's materials with their images and textures, its skins and its animations. Materials come before
// the meshes (images and textures are numbered in order of first use: base colour, normal, emissive, material
// after material); skins and animations follow the nodes, and their data follows the meshes' in the buffer.
// Nothing here fails the write: a texture that cannot be copied keeps its image entry, extras that do not parse
// and channels that fail their checks are left out.

#include "tools/importers/GltfWriterState.h"
#include "tools/importers/ImportScene.h"

#include "core/JsonParse.h"

#include <algorithm>
#include <system_error>

namespace Importers::detail {

using nlohmann::json;

namespace {

constexpr char kFbxPrefix[] = "kelmor-fbx-";
constexpr size_t kFbxPrefixLength = sizeof(kFbxPrefix) - 1;

/// The name an image gets beside the output: the path's file name, less the prefix and number the FBX
/// importer gives the textures it unpacks.
std::string imageNameOf(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.compare(0, kFbxPrefixLength, kFbxPrefix) == 0) {
        size_t dash = name.find('-', kFbxPrefixLength);
        if (dash != std::string::npos)
            name = name.substr(dash + 1);
    }
    return name;
}

json textureReference(int index) {
    return json{{"index", index}};
}

bool isBlack(const glm::vec3& colour) {
    return colour.x == 0.0f && colour.y == 0.0f && colour.z == 0.0f; // NaN is not black
}

double clampUnit(float value) {
    if (value != value)
        return double(value);
    return double(std::clamp(value, 0.0f, 1.0f));
}

json materialOf(GltfWriteState& state, const Material& material) {
    json pbr = json::object();
    pbr["baseColorFactor"] = json::array({double(material.baseColor.r), double(material.baseColor.g),
                                          double(material.baseColor.b), double(material.baseColor.a)});
    pbr["metallicFactor"] = double(material.metallic);
    pbr["roughnessFactor"] = double(material.roughness);
    int base = addTexture(state, material.baseColorTexture);
    if (base >= 0)
        pbr["baseColorTexture"] = textureReference(base);

    json object = json::object();
    object["name"] = material.name;
    object["pbrMetallicRoughness"] = std::move(pbr);
    int normal = addTexture(state, material.normalTexture);
    if (normal >= 0)
        object["normalTexture"] = textureReference(normal);
    if (!isBlack(material.emissive) || !material.emissiveTexture.empty()) {
        if (!material.emissiveTexture.empty())
            object["emissiveFactor"] = json::array({1.0, 1.0, 1.0});
        else
            object["emissiveFactor"] = json::array(
                {clampUnit(material.emissive.x), clampUnit(material.emissive.y), clampUnit(material.emissive.z)});
        int emissive = addTexture(state, material.emissiveTexture);
        if (emissive >= 0)
            object["emissiveTexture"] = textureReference(emissive);
    }
    if (material.alphaBlend) {
        object["alphaMode"] = "BLEND";
    } else if (material.alphaMask) {
        object["alphaMode"] = "MASK";
        object["alphaCutoff"] = double(material.alphaCutoff);
    }
    if (material.doubleSided)
        object["doubleSided"] = true;
    json extras;
    if (parseExtrasObject(material.extras, extras))
        object["extras"] = std::move(extras);
    return object;
}

const char* pathName(int32_t path) {
    if (path == Rotation)
        return "rotation";
    if (path == Weights)
        return "weights";
    if (path <= Translation)
        return "translation";
    return "scale";
}

bool channelWritable(const Channel& channel) {
    if (channel.times.empty() || channel.node < 0)
        return false;
    if (channel.path == Weights)
        return !channel.weights.empty() && channel.weights.size() % channel.times.size() == 0;
    return channel.values.size() == channel.times.size();
}

/// Appends the channel's sampler data; returns the sampler object.
json samplerOf(GltfWriteState& state, const Channel& channel) {
    auto [low, high] = std::minmax_element(channel.times.begin(), channel.times.end());
    json min = json::array({double(*low)}), max = json::array({double(*high)});
    int timeView = state.addBufferView(channel.times.data(), channel.times.size() * sizeof(float));
    int input = state.addFloatAccessor(timeView, channel.times.size(), "SCALAR", &min, &max);

    int output;
    if (channel.path == Weights) {
        int view = state.addBufferView(channel.weights.data(), channel.weights.size() * sizeof(float));
        output = state.addFloatAccessor(view, channel.weights.size(), "SCALAR");
    } else {
        const bool rotation = channel.path == Rotation;
        std::vector<float> packed;
        packed.reserve(channel.values.size() * (rotation ? 4 : 3));
        for (const glm::vec4& value : channel.values) {
            packed.insert(packed.end(), {value.x, value.y, value.z});
            if (rotation)
                packed.push_back(value.w);
        }
        int view = state.addBufferView(packed.data(), packed.size() * sizeof(float));
        output = state.addFloatAccessor(view, channel.values.size(), rotation ? "VEC4" : "VEC3");
    }
    return json{{"input", input}, {"output", output}, {"interpolation", "LINEAR"}};
}

} // namespace

bool parseExtrasObject(const std::string& text, json& extras) {
    if (text.empty())
        return false;
    std::string ignored;
    json parsed;
    if (!Json::parse(text, parsed, ignored) || !parsed.is_object())
        return false;
    extras = std::move(parsed);
    return true;
}

int addTexture(GltfWriteState& state, const std::string& path) {
    if (path.empty())
        return -1;
    auto cached = state.textureCache.find(path);
    if (cached != state.textureCache.end())
        return cached->second;
    std::string name = imageNameOf(path);
    std::filesystem::path destination = state.outputFolder / std::filesystem::path(name);
    std::error_code ignored;
    if (!std::filesystem::exists(destination, ignored))
        std::filesystem::copy_file(std::filesystem::path(path), destination, ignored);
    state.images.push_back(json{{"uri", name}});
    state.textures.push_back(json{{"source", int(state.images.size()) - 1}, {"sampler", 0}});
    int index = int(state.textures.size()) - 1;
    state.textureCache.emplace(path, index);
    return index;
}

void writeMaterials(GltfWriteState& state, const Scene& scene) {
    state.samplers.push_back(json{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}});
    for (const Material& material : scene.materials)
        state.materials.push_back(materialOf(state, material));
}

void writeSkins(GltfWriteState& state, const Scene& scene) {
    for (const Skin& skin : scene.skins) {
        int view = state.addBufferView(skin.inverseBindMatrices.data(),
                                       skin.inverseBindMatrices.size() * sizeof(glm::mat4));
        json object = json::object();
        object["joints"] = skin.joints;
        object["inverseBindMatrices"] = state.addFloatAccessor(view, skin.inverseBindMatrices.size(), "MAT4");
        if (skin.skeleton >= 0)
            object["skeleton"] = skin.skeleton;
        if (!skin.name.empty())
            object["name"] = skin.name;
        state.skins.push_back(std::move(object));
    }
}

void writeAnimations(GltfWriteState& state, const Scene& scene) {
    for (const Animation& animation : scene.animations) {
        json samplers = json::array(), channels = json::array();
        for (const Channel& channel : animation.channels) {
            if (!channelWritable(channel))
                continue;
            samplers.push_back(samplerOf(state, channel));
            channels.push_back(json{{"sampler", int(samplers.size()) - 1},
                                    {"target", {{"node", channel.node}, {"path", pathName(channel.path)}}}});
        }
        if (channels.empty())
            continue;
        state.animations.push_back(
            json{{"name", animation.name}, {"samplers", std::move(samplers)}, {"channels", std::move(channels)}});
    }
}

} // namespace Importers::detail
