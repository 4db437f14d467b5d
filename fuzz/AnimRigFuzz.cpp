// Fuzzes the readers of the retargeter and physics-asset files, chosen at
// build time (RIG_FILE_KIND): 0 retargeters, 1 physics assets. The input is
// the whole text of a file. A reader refuses it with a reason or reads it;
// nothing may escape it. What it read is written, read back and written
// again, and both texts must agree.

#include "anim/AnimJson.h"
#include "anim/PhysicsAssets.h"
#include "anim/Ragdoll.h"
#include "anim/Retargeter.h"
#include "render/assets/Assets.h"
#include "render/model/Model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

// The readers only look names up in models; the rest of the model code and
// the automatic ragdolls are stood in here so the fuzz build needs no GL.
// Stand-ins that abort must not be reached.
ModelAsset::~ModelAsset() = default;
int32_t ModelAsset::findNode(const std::string& name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name)
            return int32_t(i);
    return -1;
}
int32_t ModelAsset::findClip(const std::string& name) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name)
            return int32_t(i);
    return -1;
}
int32_t ModelAsset::putClip(AnimClip) {
    std::abort();
}
Pose ModelAsset::restPose() const {
    std::abort();
}
void ModelAsset::resetPose(Pose&) const {
    std::abort();
}
void ModelAsset::sampleClip(int32_t, float, Pose&, bool) const {
    std::abort();
}
void ModelAsset::globalMatrices(const Pose&, std::vector<glm::mat4>&) const {
    std::abort();
}
std::string Assets::resolvePath(const std::string& path) {
    return path;
}
bool Assets::liesInside(const std::string&) {
    return false; // a rig named by path is never read here
}
void Anim::clearAutomaticPhysicsAssets() {}

namespace {

using json = nlohmann::json;

// Reads `value` into a fresh record and writes its file text; false when
// refused (always with a reason).
bool readWrite(const json& value, std::string& text) {
    std::string error;
    json written;
#if RIG_FILE_KIND == 0
    Anim::Retargeter retargeter;
    if (!Anim::retargeterFromJson(retargeter, value, &error))
        return error.empty() ? (std::abort(), false) : false;
    written = Anim::retargeterToJson(retargeter);
#else
    Anim::PhysicsAsset asset;
    if (!asset.fromJson(value, &error))
        return error.empty() ? (std::abort(), false) : false;
    written = asset.toJson();
#endif
    text = Anim::jsonFileText(written);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const json value = json::parse(data, data + size, nullptr, false, false);
    if (value.is_discarded())
        return 0;
    std::string first, second;
    if (!readWrite(value, first)) // the readers catch every exception themselves
        return 0;
    // Floats beyond single precision become infinities, which JSON writes as
    // null: such a value does not survive its first read anyway.
    if (first.find("null") != std::string::npos)
        return 0;
    if (!readWrite(json::parse(first), second) || second != first)
        std::abort();
    return 0;
}
