// Fuzzes the readers of the retargeter and physics-asset files, chosen at
// build time (RIG_FILE_KIND): 0 retargeters, 1 physics assets. The input is
// the whole text of a file. A reader refuses it with a reason or reads it;
// nothing may escape it. What it read is written, read back and written
// again, and both texts must agree.

#include "anim/AnimJson.h"
#include "anim/PhysicsAssets.h"
#include "anim/Ragdoll.h"
#include "anim/Retargeter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

// The automatic ragdolls are stood in here (the model stand-ins are in
// AnimModelStandIns.cpp).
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
