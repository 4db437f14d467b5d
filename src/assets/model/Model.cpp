// Models: the asset record, poses, clip sampling, blending, node matrices,
// clip transfer between models, and the import placement.
//
// A model is a forest of nodes with rest transforms. A pose is one transform
// per node plus one value per model-wide morph target; clips write into a
// pose channel by channel, later channels overwriting earlier ones, so nodes
// that a clip leaves alone keep whatever the pose held. Node matrices are
// built by a walk from the roots with an explicit stack: a parent is always
// finished before its children whatever the order of the node list, and a
// node that no root reaches is never touched.
//
// Key lookup halves the key range; nothing allocates unless a pose has to be
// resized. Channel node indices are trusted: every loader guarantees them.
//
// Placement: a model stands on y = 0 centred on the origin in x and z unless
// its side file says "keepOrigin", then it is scaled to the wanted height.

#include "assets/model/Model.h"

#include "assets/mesh/Mesh.h"
#include "assets/texture/TextureUpload.h"
#include "core/Files.h"
#include "core/JsonNumbers.h"
#include "core/JsonParse.h"
#include "files/pak/Pak.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

ModelAsset::~ModelAsset() {
    if (capturedTextures_ || !glDeleteTextures)
        return;
    for (uint32_t texture : textures)
        Textures::release(texture);
}

void ModelAsset::releaseTextures() {
    if (capturedTextures_)
        return;
    if (glDeleteTextures)
        for (uint32_t texture : textures)
            Textures::release(texture);
    textures.clear();
}

// ---- Names and poses ---------------------------------------------------------------

const char* shadingModelName(int32_t model) {
    static const char* const names[] = {"Default Lit", "Subsurface Profile", "Eye", "Hair", "Cloth"};
    return names[std::clamp(model, 0, 4)];
}

int32_t ModelAsset::findClip(const std::string& clipName) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == clipName)
            return int32_t(i);
    return -1;
}

int32_t ModelAsset::findNode(const std::string& nodeName) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == nodeName)
            return int32_t(i);
    return -1;
}

Pose ModelAsset::restPose() const {
    Pose pose;
    resetPose(pose);
    return pose;
}

void ModelAsset::resetPose(Pose& pose) const {
    const size_t n = nodes.size();
    pose.translations.resize(n);
    pose.rotations.resize(n);
    pose.scales.resize(n);
    for (size_t i = 0; i < n; ++i) {
        pose.translations[i] = nodes[i].translation;
        pose.rotations[i] = nodes[i].rotation;
        pose.scales[i] = nodes[i].scale;
    }
}

void ModelAsset::markRotatedNodes(int32_t clip, std::vector<uint8_t>& marks) const {
    if (clip < 0 || size_t(clip) >= clips.size())
        return;
    if (marks.size() < nodes.size())
        marks.resize(nodes.size(), 0);
    for (const AnimChannel& channel : clips[size_t(clip)].channels)
        if (channel.path == PathRotation && channel.node >= 0 && size_t(channel.node) < marks.size())
            marks[size_t(channel.node)] = 1;
}

// ---- Placement -----------------------------------------------------------------------

void ModelAsset::setKeepOrigin(bool keep) {
    keepOrigin = keep;
    glm::mat4 s = glm::scale(glm::mat4(1.0f), glm::vec3(scale));
    if (keep) {
        rootTransform = s;
        return;
    }
    glm::vec3 move(-(boundsMin.x + boundsMax.x) * 0.5f, -boundsMin.y, -(boundsMin.z + boundsMax.z) * 0.5f);
    rootTransform = s * glm::translate(glm::mat4(1.0f), move);
}

void ModelAsset::normalizeImport(float targetHeight) {
    float height = boundsMax.y - boundsMin.y;
    scale = targetHeight > 0.0f && height > 1e-6f ? targetHeight / height : 1.0f;
    bool keep = keepOrigin || ImportSettings::readKeepOrigin(path);
    setKeepOrigin(keep);
}

namespace ImportSettings {

namespace {

std::string sidePath(const std::string& modelPath) {
    return modelPath + ".import.json";
}

// The side file as an object, or null when it is missing or not an object.
nlohmann::json readSide(const std::string& modelPath) {
    std::string text;
    try {
        if (!Pak::readFile(sidePath(modelPath), text))
            return nullptr;
    } catch (const std::exception&) { // a folder in the side file's place
        return nullptr;
    }
    nlohmann::json value;
    std::string error;
    if (!Json::parse(text, value, error) || !value.is_object())
        return nullptr;
    return value;
}

} // namespace

bool readKeepOrigin(const std::string& modelPath) {
    if (modelPath.empty())
        return false;
    nlohmann::json settings = readSide(modelPath);
    if (!settings.is_object())
        return false;
    auto it = settings.find("keepOrigin");
    // Only a boolean true keeps the origin; any other type reads as false.
    return it != settings.end() && it->is_boolean() && it->get<bool>();
}

bool writeKeepOrigin(const std::string& modelPath, bool keep) {
    nlohmann::json settings = readSide(modelPath);
    if (!settings.is_object())
        settings = nlohmann::json::object();
    if (keep)
        settings["keepOrigin"] = true;
    else
        settings.erase("keepOrigin");
    if (settings.empty()) {
        std::error_code error;
        std::filesystem::remove(std::filesystem::path(sidePath(modelPath)), error);
        return true;
    }
    // Written beside the target and moved into place: a failed write never
    // leaves a damaged side file.
    nlohmann::json finite = settings;
    Json::storeFiniteNumbers(finite);
    return Files::writeSafely(sidePath(modelPath),
                              finite.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace ImportSettings

// ---- Sampling --------------------------------------------------------------------------

glm::vec4 quatNlerp(const glm::vec4& a, const glm::vec4& b, float t) {
    glm::vec4 bb = glm::dot(a, b) < 0.0f ? -b : b;
    glm::vec4 r = a + (bb - a) * t;
    float length = glm::length(r);
    if (!(length > 0.0f))
        return glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return r / length;
}

namespace {

glm::vec4 normalizedQuat(const glm::vec4& q) {
    float length = glm::length(q);
    if (!(length > 0.0f))
        return glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return q / length;
}

// Index of the first key whose time is greater than t.
size_t upperKey(const std::vector<float>& times, float t) {
    return size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin());
}

struct Hermite {
    float h00, h10, h01, h11;
};

Hermite hermite(float u) {
    float u2 = u * u;
    float u3 = u2 * u;
    return {2 * u3 - 3 * u2 + 1, u3 - 2 * u2 + u, -2 * u3 + 3 * u2, u3 - u2};
}

glm::vec4 sampleTransform(const AnimChannel& c, float t) {
    const size_t keys = c.times.size();
    const bool rotation = c.path == PathRotation;
    glm::vec4 v;
    if (t <= c.times[0] || keys == 1 || t >= c.times[keys - 1]) {
        v = c.values[0];
        if (keys == 1 || t <= c.times[0])
            v = c.values[0];
        if (keys > 1 && t >= c.times[keys - 1])
            v = c.values.back();
        return rotation ? normalizedQuat(v) : v;
    }
    size_t k1 = upperKey(c.times, t);
    size_t k = k1 - 1;
    if (k1 >= c.values.size()) {
        v = c.values.back();
        return rotation ? normalizedQuat(v) : v;
    }
    float dt = c.times[k1] - c.times[k];
    float u = c.step ? 0.0f : (t - c.times[k]) / std::max(dt, 1e-6f);
    if (!c.step && c.cubic && c.inTangents.size() == c.values.size() && c.outTangents.size() == c.values.size()) {
        Hermite h = hermite(u);
        v = h.h00 * c.values[k] + h.h10 * dt * c.outTangents[k] + h.h01 * c.values[k1] + h.h11 * dt * c.inTangents[k1];
        return rotation ? normalizedQuat(v) : v;
    }
    if (rotation)
        return quatNlerp(c.values[k], c.values[k1], u);
    return c.values[k] + (c.values[k1] - c.values[k]) * u;
}

} // namespace

void ModelAsset::sampleClip(int32_t clip, float time, Pose& pose, bool loop) const {
    if (pose.translations.size() != nodes.size())
        pose = restPose();
    if (clip < 0 || size_t(clip) >= clips.size())
        return;
    const AnimClip& c = clips[size_t(clip)];
    float d = c.duration;
    float t = time;
    if (d > 0.0f) {
        if (loop) {
            t = std::fmod(time, d);
            if (t < 0.0f)
                t += d;
        } else {
            t = time < 0.0f ? 0.0f : std::min(d, time);
        }
    }
    for (const AnimChannel& channel : c.channels) {
        const size_t keys = channel.times.size();
        if (keys == 0)
            continue;
        const size_t node = size_t(channel.node);
        if (channel.path <= PathScale) {
            if (channel.values.empty() || node >= pose.translations.size())
                continue;
            glm::vec4 v = sampleTransform(channel, t);
            if (channel.path == PathTranslation)
                pose.translations[node] = glm::vec3(v);
            else if (channel.path == PathRotation)
                pose.rotations[node] = v;
            else
                pose.scales[node] = glm::vec3(v);
            continue;
        }
        if (channel.path != PathWeights)
            continue;
        const size_t lanes = channel.slots.size();
        if (lanes == 0 || channel.weights.size() < lanes * keys)
            continue;
        if (pose.curves.size() != morphTargetNames.size())
            pose.curves.assign(morphTargetNames.size(), 0.0f);
        size_t k = 0;
        float u = 0.0f;
        float dt = 0.0f;
        if (t >= channel.times[keys - 1]) {
            k = keys - 1;
        } else if (t > channel.times[0]) {
            k = upperKey(channel.times, t) - 1;
            dt = channel.times[k + 1] - channel.times[k];
            u = channel.step ? 0.0f : (t - channel.times[k]) / std::max(dt, 1e-6f);
        }
        const bool hasNext = k + 1 < keys;
        const bool cubic = !channel.step && channel.cubic && u > 0.0f && hasNext &&
                           channel.weightInTangents.size() == channel.weights.size() &&
                           channel.weightOutTangents.size() == channel.weights.size();
        Hermite h = hermite(u);
        for (size_t j = 0; j < lanes; ++j) {
            int32_t s = channel.slots[j];
            if (s < 0 || size_t(s) >= pose.curves.size())
                continue;
            float a = channel.weights[k * lanes + j];
            float b = hasNext ? channel.weights[(k + 1) * lanes + j] : a;
            pose.curves[size_t(s)] = cubic ? h.h00 * a + h.h10 * dt * channel.weightOutTangents[k * lanes + j] +
                                                 h.h01 * b + h.h11 * dt * channel.weightInTangents[(k + 1) * lanes + j]
                                           : a + (b - a) * u;
        }
        pose.hasCurves = true;
    }
}

void Pose::blend(const Pose& b, float t, Pose& out) const {
    const size_t n = translations.size();
    out.translations.resize(n);
    out.rotations.resize(n);
    out.scales.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out.translations[i] = translations[i] * (1.0f - t) + b.translations[i] * t;
        out.scales[i] = scales[i] * (1.0f - t) + b.scales[i] * t;
        out.rotations[i] = quatNlerp(rotations[i], b.rotations[i], t);
    }
    if (!hasCurves && !b.hasCurves) {
        out.curves.clear();
        out.hasCurves = false;
        return;
    }
    const size_t m = std::max(curves.size(), b.curves.size());
    const bool aHas = hasCurves;
    const bool bHas = b.hasCurves;
    const size_t aCount = curves.size();
    const size_t bCount = b.curves.size();
    if (out.curves.size() < m)
        out.curves.resize(m, 0.0f); // growing keeps the inputs' values in place when out aliases one
    for (size_t i = 0; i < m; ++i) {
        float x = aHas && i < aCount ? curves[i] : 0.0f;
        float y = bHas && i < bCount ? b.curves[i] : 0.0f;
        out.curves[i] = x + (y - x) * t;
    }
    out.curves.resize(m);
    out.hasCurves = true;
}

void ModelAsset::globalMatrices(const Pose& pose, std::vector<glm::mat4>& out) const {
    out.resize(nodes.size(), glm::mat4(0.0f));
    if (roots.empty())
        return;
    std::vector<int32_t> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        int32_t n = stack.back();
        stack.pop_back();
        if (n < 0 || size_t(n) >= nodes.size() || size_t(n) >= pose.translations.size())
            continue;
        const glm::mat4 local = pose.localMatrix(size_t(n));
        const int32_t parent = nodes[size_t(n)].parent;
        out[size_t(n)] = parent < 0 ? local : out[size_t(parent)] * local;
        for (int32_t child : nodes[size_t(n)].children)
            stack.push_back(child);
    }
}

// ---- Clip transfer ---------------------------------------------------------------------

int32_t ModelAsset::putClip(AnimClip clip) {
    int32_t index = findClip(clip.name);
    if (index >= 0) {
        clips[size_t(index)] = std::move(clip);
        return index;
    }
    clips.push_back(std::move(clip));
    return int32_t(clips.size() - 1);
}

int32_t ModelAsset::addClipsFrom(const ModelAsset& library) {
    std::vector<int32_t> nodeMap(library.nodes.size());
    for (size_t i = 0; i < library.nodes.size(); ++i)
        nodeMap[i] = findNode(library.nodes[i].name);
    if (library.clips.empty())
        return 0;
    int32_t added = 0;
    for (const AnimClip& source : library.clips) {
        if (findClip(source.name) >= 0)
            continue;
        AnimClip clip;
        clip.name = source.name;
        clip.duration = source.duration;
        clip.speed = source.speed;
        for (const AnimChannel& channel : source.channels) {
            if (channel.node < 0 || size_t(channel.node) >= nodeMap.size() || nodeMap[size_t(channel.node)] < 0)
                continue;
            AnimChannel copy = channel;
            copy.node = nodeMap[size_t(channel.node)];
            if (copy.path == PathWeights) {
                bool any = false;
                for (int32_t& slot : copy.slots) {
                    std::string target;
                    if (slot >= 0 && size_t(slot) < library.morphTargetNames.size())
                        target = library.morphTargetNames[size_t(slot)];
                    auto it = std::find(morphTargetNames.begin(), morphTargetNames.end(), target);
                    slot = it == morphTargetNames.end() ? -1 : int32_t(it - morphTargetNames.begin());
                    any = any || slot >= 0;
                }
                if (!any)
                    continue;
            }
            clip.channels.push_back(std::move(copy));
        }
        if (clip.channels.empty() && !source.channels.empty())
            continue;
        clips.push_back(std::move(clip));
        ++added;
    }
    return added;
}
