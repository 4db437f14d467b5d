#include "game/poses/FighterSkeleton.h"

#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <string>

namespace tavrok {

namespace {

const char* const kSide[2] = {"_l", "_r"};
const char* const kFingers[5] = {"index", "middle", "ring", "pinky", "thumb"};
const char* const kSegments[3] = {"_01", "_02", "_03"};

int32_t sided(const ModelAsset& model, const std::string& base, int side) {
    return model.findNode(base + kSide[side]);
}

void computeHand(const ModelAsset& model, const std::vector<glm::mat4>& globals, FighterSkeleton& s, int side) {
    const int32_t index = sided(model, "index_01", side), pinky = sided(model, "pinky_01", side);
    const int32_t middle = sided(model, "middle_01", side), hand = s.hand[side];
    if (index < 0 || pinky < 0 || middle < 0 || hand < 0) {
        s.handsValid = false;
        return;
    }
    const glm::mat3 h = orthonormalBasis(globals[size_t(hand)]);
    const glm::vec3 origin(globals[size_t(hand)][3]);
    auto local = [&](int32_t node) { return glm::transpose(h) * (glm::vec3(globals[size_t(node)][3]) - origin); };
    const glm::vec3 m = local(middle);
    const float span = glm::length(m);
    if (!(span >= 1e-5f)) {
        s.handsValid = false;
        return;
    }
    const glm::vec3 f = m / span;
    glm::vec3 across = local(pinky) - local(index);
    across = glm::normalize(across - glm::dot(across, f) * f);
    const glm::vec3 u = side == 0 ? glm::cross(f, across) : glm::cross(across, f);
    s.handFrame[side] = glm::mat3(f, across, u);
    s.grip[side] = (local(index) + local(pinky)) * 0.5f + 0.32f * span * f - 0.42f * span * u;

    glm::vec3 knuckleLine = h * across;
    if (side == 1)
        knuckleLine = -knuckleLine;
    for (int finger = 0; finger < 5; ++finger)
        for (int segment = 0; segment < 2; ++segment) {
            const bool thumb = finger == 4;
            if (thumb && segment == 0)
                continue;
            const int32_t node = sided(model, std::string(kFingers[finger]) + kSegments[segment], side);
            if (node < 0)
                continue;
            const glm::mat3 b = orthonormalBasis(globals[size_t(node)]);
            FingerCurl curl;
            curl.node = node;
            curl.rest = model.nodes[size_t(node)].rotation;
            curl.axis = glm::normalize(glm::transpose(b) * knuckleLine);
            curl.angle = thumb ? 0.35f : (segment == 0 ? 0.55f : 0.75f);
            s.fingerCurl[side].push_back(curl);
        }
}

} // namespace

FighterSkeleton buildFighterSkeleton(const ModelAsset& model) {
    FighterSkeleton s;
    s.pelvis = model.findNode("pelvis");
    s.spine[0] = model.findNode("spine_01");
    s.spine[1] = model.findNode("spine_02");
    s.spine[2] = model.findNode("spine_03");
    s.neck = model.findNode("neck_01");
    s.head = model.findNode("head");
    for (int side = 0; side < 2; ++side) {
        s.thigh[side] = sided(model, "thigh", side);
        s.calf[side] = sided(model, "calf", side);
        s.foot[side] = sided(model, "foot", side);
        s.ball[side] = sided(model, "ball", side);
        s.upperarm[side] = sided(model, "upperarm", side);
        s.clavicle[side] = sided(model, "clavicle", side);
        for (int finger = 0; finger < 5; ++finger)
            for (const char* segment : kSegments) {
                const int32_t node = sided(model, std::string(kFingers[finger]) + segment, side);
                if (node >= 0)
                    s.fingers.push_back({node, finger == 4 ? 0.8f : 1.0f});
            }
        s.lowerarm[side] = sided(model, "lowerarm", side);
        s.hand[side] = sided(model, "hand", side);
    }
    const Pose rest = model.restPose();
    std::vector<glm::mat4> globals;
    model.globalMatrices(rest, globals);
    s.handsValid = true;
    for (int side = 0; side < 2; ++side)
        computeHand(model, globals, s, side);
    bool valid = s.pelvis >= 0 && s.spine[0] >= 0;
    for (int side = 0; side < 2; ++side)
        valid = valid && s.thigh[side] >= 0 && s.calf[side] >= 0 && s.foot[side] >= 0 && s.upperarm[side] >= 0 &&
                s.lowerarm[side] >= 0 && s.hand[side] >= 0;
    s.valid = valid;
    return s;
}

} // namespace tavrok
