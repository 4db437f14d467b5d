// Fuzzes the readers of one animation file kind, chosen at build time
// (ANIM_FILE_KIND): 0 animation graphs, 1 skeletons, 2 IK rigs, 3 mirror
// tables, 4 clip files. The input is the whole text of a file. A reader
// either refuses it with a reason, raises the JSON library's type error
// (which the file readers turn into a failed read), or reads it; what it read
// is written, read back and written again, and both texts must agree.

#include "anim/AnimGraphRecords.h"
#include "anim/AnimJson.h"
#include "anim/ClipFiles.h"
#include "anim/RigAssets.h"
#include "assets/model/Model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using json = nlohmann::json;

const ModelAsset& fuzzModel() {
    static ModelAsset* model = [] {
        auto* m = new ModelAsset();
        for (const char* name : {"Root", "Mid", "Tip"}) {
            ModelNode node;
            node.name = name;
            node.parent = int32_t(m->nodes.size()) - 1;
            m->nodes.push_back(node);
        }
        m->morphTargetNames = {"A", "B"};
        return m;
    }();
    return *model;
}

// Reads `value` into a fresh object and writes it; false when refused.
bool readWrite(const json& value, std::string& text) {
    std::string error;
    json written;
#if ANIM_FILE_KIND == 0
    Anim::Graph graph;
    if (!graph.fromJson(value, &error))
        return error.empty() ? (std::abort(), false) : false;
    written = graph.toJson();
#elif ANIM_FILE_KIND == 1
    Anim::SkeletonAsset asset;
    if (!Anim::skeletonFromJson(value, asset, &error))
        return error.empty() ? (std::abort(), false) : false;
    written = Anim::skeletonToJson(asset);
#elif ANIM_FILE_KIND == 2
    Anim::IKRig rig;
    if (!Anim::readIKRigValue(value, rig, &error))
        return error.empty() ? (std::abort(), false) : false;
    written = Anim::ikRigToJson(rig);
#elif ANIM_FILE_KIND == 3
    Anim::MirrorTable table;
    if (!Anim::mirrorTableFromJson(table, value, &error))
        return error.empty() ? (std::abort(), false) : false;
    written = Anim::mirrorTableToJson(table);
#else
    AnimClip clip;
    if (!Anim::clipFromJson(fuzzModel(), value, clip, &error))
        return error.empty() ? (std::abort(), false) : false;
    written = Anim::clipToJson(fuzzModel(), clip);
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
    try {
        if (!readWrite(value, first))
            return 0;
    } catch (const json::type_error&) {
        return 0; // a wrong JSON type: the file readers report the library's text
    } catch (const json::out_of_range&) {
        return 0;
    }
    // Floats beyond single precision become infinities, which JSON writes as
    // null: such a value does not survive its first read anyway.
    if (first.find("null") != std::string::npos)
        return 0;
    if (!readWrite(json::parse(first), second) || second != first)
        std::abort();
    return 0;
}
