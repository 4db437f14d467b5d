// Baking poses into clips and reducing their keys.
//
// A bake samples the caller's pose function at c + 1 evenly spaced frames
// (c intervals over the duration, the last frame exactly at the duration)
// and writes, per node, a rotation, translation and scale channel only when
// the node ever leaves its rest transform. Rotations are kept in one
// hemisphere from key to key so interpolation takes the short way.
//
// Key reduction grows segments greedily: from the last kept key it extends
// the segment while every key inside is predicted, within the tolerance, by
// interpolating the segment's ends; the key where growth stops is kept.

#include "anim/ClipBake.h"

#include "anim/QuatMath.h"
#include "assets/model/Model.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

int64_t bakeFrameCount(float duration, float framesPerSecond) {
    const float d = duration > 0.0f ? duration : 0.0f;
    const float x = framesPerSecond < 1.0f ? d : d * framesPerSecond;
    if (!std::isfinite(x) || x > float(maxBakeFrames) * 2.0f)
        return maxBakeFrames + 1;
    int64_t intervals = int64_t(std::ceil(double(x) - 1e-4));
    if (intervals + 1 <= 2)
        return 2;
    return intervals + 1;
}

AnimClip bakeClip(const ModelAsset& model, const std::string& name, float duration, float framesPerSecond,
                  const std::function<void(float, Pose&)>& sampler, bool withScale) {
    AnimClip clip;
    clip.name = name;
    const float d = duration > 0.0f ? duration : 0.0f; // also drops NaN
    const int64_t frames = bakeFrameCount(d, framesPerSecond);
    if (frames > maxBakeFrames)
        return clip;
    clip.duration = d;
    const int64_t intervals = frames - 1;
    std::vector<float> times(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        times[size_t(i)] = float(i) * d / float(intervals);
    times.back() = d; // i * d / c can miss d by one unit in the last place

    std::vector<Pose> poses(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        model.resetPose(poses[size_t(i)]);
        sampler(times[size_t(i)], poses[size_t(i)]);
    }

    for (size_t j = 0; j < model.nodes.size(); ++j) {
        const ModelNode& node = model.nodes[j];
        const float u = glm::length(node.translation);
        const float translationLimit = u > 1.0f ? 1e-7f * u : 1e-7f;
        bool rotated = false, moved = false, scaled = false;
        for (const Pose& pose : poses) {
            if (j >= pose.rotations.size())
                continue;
            rotated = rotated || 1.0f - std::fabs(glm::dot(pose.rotations[j], node.rotation)) > 1e-9f;
            moved = moved || glm::length(pose.translations[j] - node.translation) > translationLimit;
            scaled = scaled || (withScale && glm::length(pose.scales[j] - node.scale) > 1e-6f);
        }
        auto channel = [&](uint32_t path) {
            AnimChannel c;
            c.node = int32_t(j);
            c.path = path;
            c.times = times;
            c.values.reserve(poses.size());
            return c;
        };
        auto valueAt = [&](const Pose& pose, uint32_t path) -> glm::vec4 {
            if (j >= pose.rotations.size())
                return path == PathRotation ? node.rotation
                                            : glm::vec4(path == PathScale ? node.scale : node.translation, 0.0f);
            if (path == PathRotation)
                return pose.rotations[j];
            return glm::vec4(path == PathScale ? pose.scales[j] : pose.translations[j], 0.0f);
        };
        if (rotated) {
            AnimChannel c = channel(PathRotation);
            for (const Pose& pose : poses) {
                glm::vec4 q = valueAt(pose, PathRotation);
                if (!c.values.empty() && glm::dot(q, c.values.back()) < 0.0f)
                    q = -q;
                c.values.push_back(q);
            }
            clip.channels.push_back(std::move(c));
        }
        for (uint32_t path : {PathTranslation, PathScale}) {
            if (!(path == PathTranslation ? moved : scaled))
                continue;
            AnimChannel c = channel(path);
            for (const Pose& pose : poses)
                c.values.push_back(valueAt(pose, path));
            clip.channels.push_back(std::move(c));
        }
    }
    return clip;
}

namespace {

float keyError(uint32_t path, const glm::vec4& predicted, const glm::vec4& key) {
    if (path == PathRotation)
        return std::min(glm::length(predicted - key), glm::length(predicted + key));
    return glm::length(glm::vec3(predicted) - glm::vec3(key));
}

glm::vec4 predict(const AnimChannel& c, size_t from, size_t to, size_t at) {
    const glm::vec4& a = c.values[from];
    if (c.step)
        return a;
    const float x = (c.times[at] - c.times[from]) / std::max(1e-9f, c.times[to] - c.times[from]);
    if (c.path != PathRotation)
        return a + (c.values[to] - a) * x;
    glm::vec4 b = c.values[to];
    if (glm::dot(a, b) < 0.0f)
        b = -b;
    const glm::vec4 mix = a + (b - a) * x;
    const float length = glm::length(mix);
    return length <= 1e-8f ? a : mix / length;
}

bool segmentFits(const AnimChannel& c, size_t from, size_t to, float tolerance) {
    for (size_t j = from + 1; j < to; ++j)
        if (!(keyError(c.path, predict(c, from, to, j), c.values[j]) <= tolerance))
            return false;
    return true;
}

void keepOnly(AnimChannel& c, const std::vector<size_t>& kept) {
    std::vector<float> times;
    std::vector<glm::vec4> values;
    times.reserve(kept.size());
    values.reserve(kept.size());
    for (size_t k : kept) {
        times.push_back(c.times[k]);
        values.push_back(c.values[k]);
    }
    c.times = std::move(times);
    c.values = std::move(values);
}

void reduceChannel(AnimChannel& c, const ClipCompressionSettings& settings) {
    if (c.path > PathScale || c.cubic || c.times.size() < 3 || c.values.size() < c.times.size())
        return;
    if (settings.frameStrip > 1 && c.times.size() > size_t(std::max(settings.stripAboveKeys, 0))) {
        std::vector<size_t> kept;
        const size_t strip = size_t(settings.frameStrip);
        for (size_t i = 0; i < c.times.size(); i += strip)
            kept.push_back(i);
        if (kept.back() != c.times.size() - 1)
            kept.push_back(c.times.size() - 1);
        keepOnly(c, kept);
        if (c.times.size() <= 2)
            return;
    }
    const float tolerance = c.path == PathRotation      ? settings.rotationTolerance
                            : c.path == PathTranslation ? settings.translationTolerance
                                                        : settings.scaleTolerance;
    if (!(tolerance > 0.0f))
        return;
    const size_t count = c.times.size();
    std::vector<size_t> kept = {0};
    size_t last = 0;
    while (last + 1 < count) {
        size_t next = last + 1;
        for (size_t end = last + 2; end < count && segmentFits(c, last, end, tolerance); ++end)
            next = end;
        kept.push_back(next);
        last = next;
    }
    if (kept.size() != count)
        keepOnly(c, kept);
    if (c.times.size() == 2 && keyError(c.path, c.values[0], c.values[1]) <= tolerance) {
        c.times.pop_back();
        c.values.pop_back();
    }
}

} // namespace

std::pair<int64_t, int64_t> reduceKeys(AnimClip& clip, const ClipCompressionSettings& settings) {
    const int64_t before = clipKeyCount(clip);
    for (AnimChannel& channel : clip.channels)
        reduceChannel(channel, settings);
    return {before, clipKeyCount(clip)};
}

int64_t clipKeyCount(const AnimClip& clip) {
    int64_t count = 0;
    for (const AnimChannel& channel : clip.channels)
        count += int64_t(channel.times.size());
    return count;
}

} // namespace Anim
