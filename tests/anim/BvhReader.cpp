#include "BvhReader.h"

#include "AnimTestModels.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace AnimTest {

namespace {

struct Joint {
    int node;
    std::vector<std::string> channels;
};

glm::vec4 axisRotation(char axis, float degrees) {
    float half = degrees * 0.017453292f * 0.5f;
    float s = std::sin(half), c = std::cos(half);
    return axis == 'X' ? glm::vec4(s, 0, 0, c) : axis == 'Y' ? glm::vec4(0, s, 0, c) : glm::vec4(0, 0, s, c);
}

glm::vec4 product(const glm::vec4& a, const glm::vec4& b) {
    glm::quat q = glm::quat(a.w, a.x, a.y, a.z) * glm::quat(b.w, b.x, b.y, b.z);
    return {q.x, q.y, q.z, q.w};
}

} // namespace

std::shared_ptr<ModelAsset> readBvh(const std::string& path, int maxFrames, float scale) {
    std::ifstream file(path);
    if (!file)
        return nullptr;
    auto model = std::make_shared<ModelAsset>();
    model->name = "bvh";
    std::vector<Joint> joints;
    std::vector<int> stack; // node per open brace, -1 for an End Site
    std::string word;
    int pending = -1;
    bool endSite = false;
    while (file >> word) {
        if (word == "ROOT" || word == "JOINT") {
            std::string name;
            file >> name;
            int parent = -1;
            for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                if (*it >= 0) {
                    parent = *it;
                    break;
                }
            model->nodes.push_back(node(name, parent));
            pending = int(model->nodes.size()) - 1;
            joints.push_back({pending, {}});
        } else if (word == "End") {
            file >> word; // Site
            endSite = true;
        } else if (word == "{") {
            stack.push_back(endSite ? -1 : pending);
            endSite = false;
        } else if (word == "}") {
            if (stack.empty())
                return nullptr;
            stack.pop_back();
        } else if (word == "OFFSET") {
            glm::vec3 offset;
            file >> offset.x >> offset.y >> offset.z;
            if (!stack.empty() && stack.back() >= 0)
                model->nodes[size_t(stack.back())].translation = offset * scale;
        } else if (word == "CHANNELS") {
            int count = 0;
            file >> count;
            for (int i = 0; i < count; ++i) {
                file >> word;
                joints.back().channels.push_back(word);
            }
        } else if (word == "MOTION") {
            break;
        }
    }
    int frames = 0;
    float frameTime = 0.0f;
    file >> word >> frames >> word >> word >> frameTime; // Frames: n Frame Time: t
    if (!file || frames <= 0 || frameTime <= 0.0f)
        return nullptr;
    frames = std::min(frames, maxFrames);
    link(*model);
    AnimClip clip;
    clip.name = "Take";
    clip.duration = float(frames - 1) * frameTime;
    std::vector<AnimChannel> rotations(joints.size()), translations(joints.size());
    for (int f = 0; f < frames; ++f) {
        const float t = float(f) * frameTime;
        for (size_t j = 0; j < joints.size(); ++j) {
            glm::vec3 position(0.0f);
            glm::vec4 rotation(0, 0, 0, 1);
            bool moved = false;
            for (const std::string& channel : joints[j].channels) {
                float v = 0.0f;
                file >> v;
                if (channel.find("position") != std::string::npos) {
                    position[channel[0] - 'X'] = v * scale;
                    moved = true;
                } else {
                    rotation = product(rotation, axisRotation(channel[0], v));
                }
            }
            rotations[j].node = joints[j].node;
            rotations[j].path = PathRotation;
            rotations[j].times.push_back(t);
            rotations[j].values.push_back(rotation);
            if (moved) {
                translations[j].node = joints[j].node;
                translations[j].path = PathTranslation;
                translations[j].times.push_back(t);
                translations[j].values.push_back(glm::vec4(position, 0.0f));
            }
        }
        if (!file)
            return nullptr;
    }
    for (size_t j = 0; j < joints.size(); ++j) {
        clip.channels.push_back(std::move(rotations[j]));
        if (!translations[j].times.empty())
            clip.channels.push_back(std::move(translations[j]));
    }
    model->clips.push_back(std::move(clip));
    return model;
}

} // namespace AnimTest
