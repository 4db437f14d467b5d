#include "AnimTestModels.h"

#include "anim/Animator.h"

#include <cmath>

namespace AnimTest {

glm::vec3 at(const Animator& animator, int node) {
    return glm::vec3(animator.boneMatrices[size_t(node)][3]);
}

ModelNode node(const std::string& name, int parent, glm::vec3 translation) {
    ModelNode n;
    n.name = name;
    n.parent = parent;
    n.translation = translation;
    return n;
}

AnimChannel channel(int node, uint32_t path, std::vector<float> times, std::vector<glm::vec4> values) {
    AnimChannel c;
    c.node = node;
    c.path = path;
    c.times = std::move(times);
    c.values = std::move(values);
    return c;
}

void link(ModelAsset& model) {
    model.roots.clear();
    for (auto& n : model.nodes)
        n.children.clear();
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        int p = model.nodes[i].parent;
        if (p < 0)
            model.roots.push_back(int32_t(i));
        else
            model.nodes[size_t(p)].children.push_back(int32_t(i));
    }
}

namespace {

AnimClip clip(const char* name, float duration, std::vector<AnimChannel> channels) {
    AnimClip c;
    c.name = name;
    c.duration = duration;
    c.channels = std::move(channels);
    return c;
}

} // namespace

std::shared_ptr<ModelAsset> threeBones() {
    auto model = std::make_shared<ModelAsset>();
    model->nodes = {node("Root", -1), node("Mid", 0, {0, 1, 0}), node("Tip", 1, {0, 1, 0})};
    link(*model);
    const float h = std::sqrt(0.5f);
    model->clips = {
        clip("Slide", 1, {channel(0, PathTranslation, {0, 1}, {{0, 0, 0, 0}, {1, 0, 0, 0}})}),
        clip("Idle", 2, {channel(1, PathTranslation, {0, 2}, {{0, 1, 0, 0}, {0, 2, 0, 0}})}),
        clip("Walk", 1, {channel(0, PathTranslation, {0, 1}, {{0, 0, 0, 0}, {0, 0, 2, 0}})}),
        clip("Run", 0.5f, {channel(0, PathTranslation, {0, 0.5f}, {{0, 0, 0, 0}, {0, 0, 4, 0}})}),
        clip("Turn", 1, {channel(1, PathRotation, {0, 1}, {{0, 0, 0, 1}, {0, 0, h, h}})}),
    };
    ModelSkin skin;
    skin.joints = {0, 1, 2};
    skin.inverseBindMatrices.assign(3, glm::mat4(1.0f));
    model->skins.push_back(skin);
    return model;
}

std::shared_ptr<ModelAsset> humanoid() {
    auto model = std::make_shared<ModelAsset>();
    auto& n = model->nodes;
    n.push_back(node("Hips", -1, {0, 1, 0})); // 0
    n.push_back(node("Spine", 0, {0, 0.1f, 0})); // 1
    n.push_back(node("LowerBack", 1, {0, 0.1f, 0})); // 2
    n.push_back(node("Spine1", 2, {0, 0.1f, 0})); // 3
    n.push_back(node("Neck1", 3, {0, 0.3f, 0})); // 4
    n.push_back(node("Head", 4, {0, 0.1f, 0})); // 5
    n.push_back(node("LeftUpLeg", 0, {0.1f, -0.05f, 0})); // 6
    n.push_back(node("LeftLeg", 6, {0, -0.45f, 0.02f})); // 7
    n.push_back(node("LeftFoot", 7, {0, -0.45f, -0.02f})); // 8
    n.push_back(node("RightUpLeg", 0, {-0.1f, -0.05f, 0})); // 9
    n.push_back(node("RightLeg", 9, {0, -0.45f, 0.02f})); // 10
    n.push_back(node("RightFoot", 10, {0, -0.45f, -0.02f})); // 11
    n.push_back(node("LeftArm", 3, {0.2f, 0.25f, 0})); // 12
    n.push_back(node("LeftForeArm", 12, {0.3f, 0, 0})); // 13
    n.push_back(node("LeftHand", 13, {0.25f, 0, 0})); // 14
    n.push_back(node("RightArm", 3, {-0.2f, 0.25f, 0})); // 15
    n.push_back(node("RightForeArm", 15, {-0.3f, 0, 0})); // 16
    n.push_back(node("RightHand", 16, {-0.25f, 0, 0})); // 17
    link(*model);
    ModelSkin skin;
    for (int i = 0; i < int(n.size()); ++i)
        skin.joints.push_back(i);
    skin.inverseBindMatrices.assign(n.size(), glm::mat4(1.0f));
    model->skins.push_back(skin);
    return model;
}

std::shared_ptr<ModelAsset> humanoidApart() {
    std::shared_ptr<ModelAsset> model(new ModelAsset()); // first, so it may take a just-freed model's place
    auto made = humanoid();
    model->nodes = made->nodes;
    model->roots = made->roots;
    model->skins = made->skins;
    return model;
}

std::shared_ptr<ModelAsset> humanoidAt(const ModelAsset* address) {
    std::vector<std::shared_ptr<ModelAsset>> elsewhere; // kept alive so every try takes a new place
    for (int i = 0; i < 16; ++i) {
        auto model = humanoidApart();
        if (model.get() == address)
            return model;
        elsewhere.push_back(std::move(model));
    }
    return humanoidApart();
}

std::shared_ptr<ModelAsset> sixtyFiveBones() {
    auto model = std::make_shared<ModelAsset>();
    model->nodes.push_back(node("Root", -1, {0, 1, 0}));
    for (int i = 1; i < 5; ++i)
        model->nodes.push_back(node("Spine" + std::to_string(i), i - 1, {0, 0.1f, 0}));
    for (int chain = 0; chain < 6; ++chain) {
        int parent = chain % 5;
        for (int j = 0; j < 10; ++j) {
            model->nodes.push_back(node("C" + std::to_string(chain) + "_" + std::to_string(j), parent,
                                        {0.05f * float(chain - 3), -0.08f, 0.01f}));
            parent = int(model->nodes.size()) - 1;
        }
    }
    link(*model);
    const char* names[] = {"Idle", "Walk", "Run"};
    const float durations[] = {2.0f, 1.0f, 0.7f};
    for (int c = 0; c < 3; ++c) {
        AnimClip clipRecord;
        clipRecord.name = names[c];
        clipRecord.duration = durations[c];
        for (int i = 0; i < 65; ++i) {
            std::vector<float> times;
            std::vector<glm::vec4> rotations, moves;
            for (int k = 0; k <= 8; ++k) {
                float t = durations[c] * float(k) / 8.0f;
                float a = 0.3f * std::sin(float(k + i + c) * 0.7f);
                times.push_back(t);
                rotations.push_back(glm::vec4(std::sin(a / 2) * 0.6f, std::sin(a / 2) * 0.8f, 0, std::cos(a / 2)));
                moves.push_back(glm::vec4(model->nodes[size_t(i)].translation, 0) +
                                glm::vec4(0, 0.01f * float(k % 3), 0, 0));
            }
            clipRecord.channels.push_back(channel(i, PathRotation, times, rotations));
            clipRecord.channels.push_back(channel(i, PathTranslation, times, moves));
        }
        model->clips.push_back(clipRecord);
    }
    return model;
}

} // namespace AnimTest
