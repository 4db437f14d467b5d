// The model services the animation file readers must never reach, stood in so
// the fuzz build needs no GL: the readers only look names up in a model
// (AnimModelLookups.cpp). Stand-ins that abort must not be reached.

#include "assets/model/Model.h"

#include <cstdint>
#include <cstdlib>
#include <string>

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
