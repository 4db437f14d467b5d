#include "PoseTestModels.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PoseTest {

namespace {

struct Bone {
    std::string name, parent;
    glm::vec3 offset;
};

std::vector<Bone> bones() {
    std::vector<Bone> b = {{"root", "", {0, 0, 0}},           {"pelvis", "root", {0, 0.95f, 0}},
                           {"spine_01", "pelvis", {0, 0.1f, 0}}, {"spine_02", "spine_01", {0, 0.15f, 0}},
                           {"spine_03", "spine_02", {0, 0.15f, 0}}, {"neck_01", "spine_03", {0, 0.17f, 0}},
                           {"head", "neck_01", {0, 0.1f, 0}}};
    for (int side = 0; side < 2; ++side) {
        const std::string s = side == 0 ? "_l" : "_r";
        const float x = side == 0 ? 1.0f : -1.0f;
        b.push_back({"thigh" + s, "pelvis", {0.1f * x, -0.05f, 0}});
        b.push_back({"calf" + s, "thigh" + s, {0, -0.43f, 0}});
        b.push_back({"foot" + s, "calf" + s, {0, -0.42f, 0}});
        b.push_back({"ball" + s, "foot" + s, {0, -0.06f, 0.12f}});
        b.push_back({"clavicle" + s, "spine_03", {0.05f * x, 0.12f, 0}});
        b.push_back({"upperarm" + s, "clavicle" + s, {0.14f * x, 0, 0}});
        b.push_back({"lowerarm" + s, "upperarm" + s, {0.28f * x, 0, 0}});
        b.push_back({"hand" + s, "lowerarm" + s, {0.26f * x, 0, 0}});
        const struct {
            const char* name;
            float along, across;
        } fingers[] = {{"index", 0.09f, 0.03f}, {"middle", 0.095f, 0.01f}, {"ring", 0.09f, -0.01f},
                       {"pinky", 0.08f, -0.03f}, {"thumb", 0.03f, 0.045f}};
        for (const auto& f : fingers) {
            const std::string base = f.name;
            b.push_back({base + "_01" + s, "hand" + s, {f.along * x, -0.01f, f.across}});
            b.push_back({base + "_02" + s, base + "_01" + s, {0.035f * x, 0, 0}});
            b.push_back({base + "_03" + s, base + "_02" + s, {0.025f * x, 0, 0}});
        }
    }
    return b;
}

} // namespace

std::shared_ptr<ModelAsset> fighter(const std::vector<std::string>& without) {
    auto model = std::make_shared<ModelAsset>();
    model->name = "fighter";
    for (const Bone& bone : bones()) {
        ModelNode node;
        const bool gone = std::find(without.begin(), without.end(), bone.name) != without.end();
        node.name = gone ? bone.name + "_gone" : bone.name;
        node.parent = bone.parent.empty() ? -1 : int32_t(model->nodes.size()) - 1;
        for (size_t i = 0; i < model->nodes.size(); ++i)
            if (model->nodes[i].name == bone.parent || model->nodes[i].name == bone.parent + "_gone")
                node.parent = int32_t(i);
        node.translation = bone.offset;
        model->nodes.push_back(node);
    }
    for (size_t i = 0; i < model->nodes.size(); ++i) {
        const int32_t parent = model->nodes[i].parent;
        if (parent < 0)
            model->roots.push_back(int32_t(i));
        else
            model->nodes[size_t(parent)].children.push_back(int32_t(i));
    }
    return model;
}

int addTurnClip(ModelAsset& model, const std::string& name, const std::string& node, float degrees, float duration) {
    AnimClip clip;
    clip.name = name;
    clip.duration = duration;
    AnimChannel channel;
    channel.node = model.findNode(node);
    channel.path = PathRotation;
    channel.times = {0.0f, duration};
    const float h = glm::radians(degrees) * 0.5f;
    channel.values = {glm::vec4(0, 0, 0, 1), glm::vec4(0, 0, std::sin(h), std::cos(h))};
    clip.channels.push_back(channel);
    model.clips.push_back(clip);
    return int(model.clips.size()) - 1;
}

glm::vec3 positionOf(const ModelAsset& model, const Pose& pose, const std::string& node) {
    std::vector<glm::mat4> globals;
    model.globalMatrices(pose, globals);
    return glm::vec3(globals[size_t(model.findNode(node))][3]);
}

float poseDifference(const Pose& a, const Pose& b) {
    float d = 0.0f;
    for (size_t i = 0; i < a.rotations.size() && i < b.rotations.size(); ++i) {
        d = std::max(d, glm::length(a.rotations[i] - b.rotations[i]));
        d = std::max(d, glm::length(a.translations[i] - b.translations[i]));
        d = std::max(d, glm::length(a.scales[i] - b.scales[i]));
    }
    return d;
}

bool sameBits(const Pose& a, const Pose& b) {
    auto same = [](const auto& x, const auto& y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0;
    };
    return same(a.rotations, b.rotations) && same(a.translations, b.translations) && same(a.scales, b.scales);
}

} // namespace PoseTest
