// A small working model for the graph-run target, in place of the program's model code (which stands on GL): the
// rest pose, linear key sampling and the node matrices (the lookups are AnimModelLookups.cpp's).

#include "assets/model/Model.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <string>

int32_t ModelAsset::putClip(AnimClip clip) {
    const int32_t found = findClip(clip.name);
    if (found >= 0) {
        clips[size_t(found)] = std::move(clip);
        return found;
    }
    clips.push_back(std::move(clip));
    return int32_t(clips.size()) - 1;
}

Pose ModelAsset::restPose() const {
    Pose pose;
    resetPose(pose);
    return pose;
}

void ModelAsset::resetPose(Pose& pose) const {
    pose.translations.resize(nodes.size());
    pose.rotations.resize(nodes.size());
    pose.scales.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        pose.translations[i] = nodes[i].translation;
        pose.rotations[i] = nodes[i].rotation;
        pose.scales[i] = nodes[i].scale;
    }
}

void ModelAsset::sampleClip(int32_t clip, float time, Pose& pose, bool loop) const {
    if (clip < 0 || size_t(clip) >= clips.size())
        return;
    const AnimClip& c = clips[size_t(clip)];
    if (loop && c.duration > 0.0f)
        time = time - c.duration * std::floor(time / c.duration);
    for (const AnimChannel& channel : c.channels) {
        if (channel.times.empty() || channel.values.size() < channel.times.size() || channel.node < 0 ||
            size_t(channel.node) >= pose.translations.size() || channel.path > PathScale)
            continue;
        size_t k = 0;
        while (k + 1 < channel.times.size() && channel.times[k + 1] <= time)
            ++k;
        glm::vec4 v = channel.values[k];
        if (k + 1 < channel.times.size() && time > channel.times[k]) {
            const float f = (time - channel.times[k]) / (channel.times[k + 1] - channel.times[k]);
            v = v + (channel.values[k + 1] - v) * f;
        }
        if (channel.path == PathTranslation)
            pose.translations[size_t(channel.node)] = glm::vec3(v);
        else if (channel.path == PathRotation)
            pose.rotations[size_t(channel.node)] = quatNlerp(v, v, 0.0f);
        else
            pose.scales[size_t(channel.node)] = glm::vec3(v);
    }
}

void ModelAsset::globalMatrices(const Pose& pose, std::vector<glm::mat4>& out) const {
    out.assign(nodes.size(), glm::mat4(1.0f));
    for (size_t i = 0; i < nodes.size() && i < pose.translations.size(); ++i) {
        const glm::vec4 r = pose.rotations[i];
        const glm::mat4 local = glm::translate(glm::mat4(1.0f), pose.translations[i]) *
                                glm::mat4_cast(glm::quat(r.w, r.x, r.y, r.z)) *
                                glm::scale(glm::mat4(1.0f), pose.scales[i]);
        const int32_t parent = nodes[i].parent;
        out[i] = parent >= 0 && size_t(parent) < i ? out[size_t(parent)] * local : local; // parents come first here
    }
}

void Pose::blend(const Pose& b, float t, Pose& out) const {
    const size_t n = std::min(translations.size(), b.translations.size());
    out.translations.resize(n);
    out.rotations.resize(n);
    out.scales.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out.translations[i] = translations[i] * (1.0f - t) + b.translations[i] * t;
        out.scales[i] = scales[i] * (1.0f - t) + b.scales[i] * t;
        out.rotations[i] = quatNlerp(rotations[i], b.rotations[i], t);
    }
}

glm::vec4 quatNlerp(const glm::vec4& a, const glm::vec4& b, float t) {
    const glm::vec4 c = glm::dot(a, b) < 0.0f ? -b : b;
    const glm::vec4 r = a * (1.0f - t) + c * t;
    const float length = std::sqrt(glm::dot(r, r));
    return length > 0.0f ? r / length : glm::vec4(0, 0, 0, 1);
}
