// Mirroring poses and clips across the model-space plane X = 0.
//
// Motion is mirrored as a change from the rest pose, never the rest pose
// itself: each bone takes its counterpart's model-space rotation delta from
// rest, reflected (a reflection across X = 0 keeps a quaternion's x and w and
// negates y and z), applied to its own rest rotation; translations move by
// the counterpart's offset from rest, reflected in model space. A skeleton
// whose rest pose is not itself symmetric therefore still mirrors cleanly.

#include "anim/AnimRigRecords.h"

#include "anim/ClipBake.h"
#include "anim/PoseOps.h"
#include "anim/QuatMath.h"
#include "assets/model/Model.h"

#include <glm/geometric.hpp>

namespace Anim {

using AnimMath::identityQuat;
using AnimMath::inverse;
using AnimMath::mul;
using AnimMath::normalize;
using AnimMath::rotate;

void MirrorTable::mirrorPose(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& in,
                             Pose& out) const {
    const size_t count = model.nodes.size();
    std::vector<int32_t> counterpart(count);
    for (size_t i = 0; i < count; ++i)
        counterpart[i] = int32_t(i);
    for (const auto& [first, second] : pairs) {
        int32_t a = model.findNode(first), b = model.findNode(second);
        if (a >= 0 && b >= 0) {
            counterpart[size_t(a)] = b;
            counterpart[size_t(b)] = a;
        }
    }
    const Pose rest = model.restPose();
    std::vector<glm::vec4> globalIn, globalRest;
    globalRotations(model, order, in, globalIn);
    globalRotations(model, order, rest, globalRest);
    globalIn.resize(count, identityQuat);
    globalRest.resize(count, identityQuat);

    Pose result;
    result.translations = rest.translations;
    result.rotations = rest.rotations;
    result.scales = in.scales;
    result.scales.resize(count, glm::vec3(1.0f));
    result.curves = in.curves;
    result.hasCurves = in.hasCurves;

    std::vector<glm::vec4> mirrored(count, identityQuat);
    for (int32_t l : order) {
        if (l < 0 || size_t(l) >= count)
            continue;
        const int32_t m = counterpart[size_t(l)];
        const glm::vec4 delta = mul(globalIn[m], inverse(globalRest[m]));
        const glm::vec4 reflected(delta.x, -delta.y, -delta.z, delta.w);
        mirrored[l] = normalize(mul(reflected, globalRest[l]));
        const int32_t parentL = model.nodes[l].parent, parentM = model.nodes[m].parent;
        const glm::vec4 parentRotation = parentL >= 0 ? mirrored[parentL] : identityQuat;
        result.rotations[l] = normalize(mul(inverse(parentRotation), mirrored[l]));
        if (size_t(m) < in.scales.size())
            result.scales[l] = in.scales[m];
        if (size_t(m) < in.translations.size()) {
            glm::vec3 d = in.translations[m] - rest.translations[m];
            if (glm::dot(d, d) > 1e-14f) {
                d = rotate(parentM >= 0 ? globalRest[parentM] : identityQuat, d);
                d.x = -d.x;
                d = rotate(inverse(parentL >= 0 ? globalRest[parentL] : identityQuat), d);
                result.translations[l] = rest.translations[l] + d;
            }
        }
    }
    out = std::move(result);
}

bool MirrorTable::mirrorClip(const ModelAsset& model, int32_t clip, float framesPerSecond, AnimClip& out) const {
    if (clip < 0 || size_t(clip) >= model.clips.size())
        return false;
    const AnimClip& source = model.clips[size_t(clip)];
    if (bakeFrameCount(source.duration, framesPerSecond) > maxBakeFrames)
        return false;
    const std::vector<int32_t> order = hierarchyOrder(model);
    Pose scratch;
    AnimClip baked = bakeClip(
        model, source.name + "_Mirrored", source.duration, framesPerSecond,
        [&](float t, Pose& pose) {
            model.resetPose(scratch);
            model.sampleClip(clip, t, scratch, false);
            mirrorPose(model, order, scratch, pose);
        },
        false);
    out.name = std::move(baked.name);
    out.duration = baked.duration;
    out.channels = std::move(baked.channels);
    out.speed = source.speed;
    return true;
}

} // namespace Anim
