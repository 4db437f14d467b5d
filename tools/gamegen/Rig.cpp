#include "gamegen/Rig.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace GameGen {

int Rig::bone(const std::string& name, int parent, const glm::vec3& offset) {
    Importers::Node node;
    node.name = name;
    node.translation = offset;
    node.parent = parent < 0 ? -1 : int32_t(parent) + 1; // node 0 is the mesh's
    b_.scene().nodes.push_back(node);
    parents_.push_back(parent);
    offsets_.push_back(offset);
    global_.push_back((parent < 0 ? glm::vec3(0) : global_[size_t(parent)]) + offset);
    int joint = int(global_.size()) - 1;
    b_.bindTo(joint);
    return joint;
}

void Rig::clip(const std::string& name, float seconds, const std::vector<Wave>& waves, float bob) {
    Importers::Animation animation;
    animation.name = name;
    const int keys = std::max(2, int(std::lround(seconds * 30.0f)) + 1);
    std::vector<int> moved;
    for (const Wave& w : waves)
        if (std::find(moved.begin(), moved.end(), w.bone) == moved.end())
            moved.push_back(w.bone);
    for (int bone : moved) {
        Importers::Channel channel;
        channel.node = bone + 1;
        channel.path = Importers::Rotation;
        for (int k = 0; k < keys; ++k) {
            float t = float(k) / float(keys - 1);
            glm::quat q(1, 0, 0, 0);
            for (const Wave& w : waves)
                if (w.bone == bone) {
                    float angle = w.base + w.amplitude * std::sin(2.0f * kPi * (w.cycles * t + w.phase));
                    q = q * glm::angleAxis(glm::radians(angle), glm::normalize(w.axis));
                }
            channel.times.push_back(seconds * t);
            channel.values.push_back({q.x, q.y, q.z, q.w});
        }
        animation.channels.push_back(channel);
    }
    if (bob != 0.0f && !offsets_.empty()) {
        Importers::Channel channel;
        channel.node = 1;
        channel.path = Importers::Translation;
        for (int k = 0; k < keys; ++k) {
            float t = float(k) / float(keys - 1);
            glm::vec3 p = offsets_[0] + glm::vec3(0, bob * 0.5f * (1.0f - std::cos(4.0f * kPi * t)), 0);
            channel.times.push_back(seconds * t);
            channel.values.push_back({p.x, p.y, p.z, 0});
        }
        animation.channels.push_back(channel);
    }
    b_.scene().animations.push_back(animation);
}

void Rig::finish() {
    b_.bindTo(-1);
    Importers::Skin skin;
    skin.name = b_.scene().nodes[0].name;
    for (size_t i = 0; i < global_.size(); ++i) {
        skin.joints.push_back(int32_t(i) + 1);
        skin.inverseBindMatrices.push_back(glm::translate(glm::mat4(1.0f), -global_[i]));
    }
    skin.skeleton = 1;
    b_.scene().skins.push_back(skin);
    b_.scene().nodes[0].skin = 0;
}

} // namespace GameGen
