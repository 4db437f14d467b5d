// Fuzzes the readers of every animation asset kind (montage, composite, pose
// asset, clip settings, blend space): the input is the whole text of a file.
// A reader either refuses the value, raises the JSON library's type error
// (which the file loaders turn into a failed load), or reads it; whatever it
// read must be written and read back to the same text (the same shape for
// pose assets, whose quaternions are renormalised on reading), and a small
// blend space must give weights that sum to 1 at any point.

#include "anim/AnimJson.h"
#include "anim/BlendSpace.h"
#include "anim/ClipSettings.h"
#include "anim/Composite.h"
#include "anim/Montage.h"
#include "anim/PoseAsset.h"
#include "core/JsonParse.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

// The readers never touch a model. The model functions that the same
// source files link against are stood in here, so the fuzz build needs no
// GL: none of them may be reached.
int32_t ModelAsset::findClip(const std::string&) const {
    std::abort();
}
int32_t ModelAsset::findNode(const std::string&) const {
    std::abort();
}
void ModelAsset::resetPose(Pose&) const {
    std::abort();
}
Pose ModelAsset::restPose() const {
    std::abort();
}
void ModelAsset::sampleClip(int32_t, float, Pose&, bool) const {
    std::abort();
}

namespace {

template <typename T> void check(const nlohmann::json& value) {
    T object;
    std::string error;
    try {
        if (!object.fromJson(value, &error)) {
            if (error.empty()) // every refusal says why
                std::abort();
            return;
        }
    } catch (const nlohmann::json::exception&) {
        return; // a wrong JSON type: the loaders report it as a failed load
    }
    std::string first;
    try {
        first = Anim::jsonFileText(object.toJson());
    } catch (const nlohmann::json::exception&) {
        return; // text that is not UTF-8: the writer fails with a message
    }
    // What was written must read back: a number the writer left as null (a rate of 1e39 once was) would fail
    // here with the library's type error, which is a finding, never a refusal to pass over.
    T again;
    try {
        nlohmann::json written;
        std::string parseError;
        if (!Json::parse(first, written, parseError) || !again.fromJson(written, &error))
            std::abort();
    } catch (const nlohmann::json::exception&) {
        std::abort();
    }
    // Pose assets renormalise their quaternions on reading, which may move a
    // rounded component by one unit in the last place: same shape there.
    const std::string second = Anim::jsonFileText(again.toJson());
    if constexpr (std::is_same_v<T, Anim::PoseAsset>) {
        if (again.poses.size() != object.poses.size())
            std::abort();
    } else if (second != first) {
        std::abort();
    }
    if constexpr (std::is_same_v<T, Anim::BlendSpace>) {
        if (again.samples.size() > 48)
            return;
        std::vector<Anim::SampleWeight> weights;
        for (float x : {-1.0f, 0.25f, 0.5f, 3.0f})
            for (float y : {-200.0f, 0.0f, 45.0f}) {
                again.sampleWeights({again.axisMin.x + x * (again.axisMax.x - again.axisMin.x), y}, weights);
                if (again.samples.empty() != weights.empty())
                    std::abort();
                double sum = 0;
                for (const Anim::SampleWeight& w : weights) {
                    if (w.index < 0 || size_t(w.index) >= again.samples.size())
                        std::abort();
                    sum += w.weight;
                }
                if (!weights.empty() && std::isfinite(sum) && std::fabs(sum - 1.0) > 1e-3)
                    std::abort();
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false, false);
    if (value.is_discarded())
        return 0;
    check<Anim::Montage>(value);
    check<Anim::Composite>(value);
    check<Anim::PoseAsset>(value);
    check<Anim::ClipSettingsFile>(value);
    check<Anim::BlendSpace>(value);
    return 0;
}
