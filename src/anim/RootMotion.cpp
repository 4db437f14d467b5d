// Root motion extraction and sync markers.
//
// A root-motion step measures the root node's model-space travel and its
// turn about +Y between two clip times, the travel expressed in the heading
// at the step's start, and composes steps in playback order (each step's
// travel turned by the yaw accumulated before it). Looping extraction splits
// a range at the clip's end; whole cycles in between are composed by
// repeated doubling, so a long step over a short clip costs a logarithmic
// number of compositions. The cycle count is saturated to 64 bits.

#include "anim/RootMotion.h"

#include "anim/QuatMath.h"

#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

using namespace AnimMath;

namespace {

constexpr float pi = 3.1415927f;

glm::vec3 turnY(const glm::vec3& v, float yaw) {
    float c = std::cos(yaw), s = std::sin(yaw);
    return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

float wrapPi(float a) {
    a = std::remainder(a, 2.0f * pi);
    return a;
}

// Twist about +Y of q relative to reference r, in [-pi, pi].
float yawOf(const glm::vec4& q, const glm::vec4& r) {
    glm::vec4 p = mul(q, inverse(r));
    if (std::sqrt(p.w * p.w + p.y * p.y) < 1e-6f)
        return 0.0f;
    return wrapPi(2.0f * std::atan2(p.y, p.w));
}

glm::mat4 localMatrix(const Pose& pose, size_t n) {
    const glm::vec3& t = pose.translations[n];
    const glm::vec4& q = pose.rotations[n];
    const glm::vec3& s = pose.scales[n];
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0) * s.x;
    m[1] = glm::vec4(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0) * s.y;
    m[2] = glm::vec4(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0) * s.z;
    m[3] = glm::vec4(t, 1.0f);
    return m;
}

struct Extraction {
    const ModelAsset& model;
    int32_t clip;
    int32_t root;
    const RootMotionSettings& settings;
    glm::vec4 reference;

    void segment(double a, double b, RootMotionDelta& out) const {
        if (std::fabs(b - a) < 1e-7)
            return;
        auto [p0, q0] = sampleRootTransform(model, clip, root, float(a));
        auto [p1, q1] = sampleRootTransform(model, clip, root, float(b));
        float yaw0 = 0.0f, d = 0.0f;
        if (settings.rotation) {
            yaw0 = yawOf(q0, reference);
            float yaw1 = yawOf(q1, reference);
            d = yaw1 - yaw0;
            if (d > pi)
                d -= 2.0f * pi;
            else if (d < -pi)
                d += 2.0f * pi;
        }
        glm::vec3 travel(p1.x - p0.x, settings.vertical ? p1.y - p0.y : 0.0f, p1.z - p0.z);
        RootMotionDelta step;
        step.translation = turnY(travel, -yaw0);
        step.yaw = d;
        out.add(step);
    }
};

// `cycle` composed n times (n >= 0) by repeated doubling.
RootMotionDelta repeat(const RootMotionDelta& cycle, int64_t n) {
    RootMotionDelta total;
    RootMotionDelta square = cycle;
    while (n > 0) {
        if (n & 1)
            total.add(square);
        RootMotionDelta doubled = square;
        doubled.add(square);
        square = doubled;
        n >>= 1;
    }
    return total;
}

int64_t saturatedFloor64(double v) {
    if (!(v == v))
        return 0;
    double f = std::floor(v);
    if (f >= 9.0e18)
        return int64_t(9.0e18);
    if (f <= -9.0e18)
        return -int64_t(9.0e18);
    return int64_t(f);
}

} // namespace

void RootMotionDelta::add(const RootMotionDelta& other) {
    translation += turnY(other.translation, yaw);
    yaw += other.yaw;
    valid = true;
}

void RootMotionDelta::addIfValid(const RootMotionDelta& other) {
    if (other.valid)
        add(other);
}

void RootMotionDelta::blend(const RootMotionDelta& other, float w) {
    w = std::clamp(w, 0.0f, 1.0f);
    translation = (1.0f - w) * translation + w * other.translation;
    yaw = yaw + (other.yaw - yaw) * w;
    valid = valid || other.valid;
}

glm::vec4 quatFromAxes(const glm::vec3& x, const glm::vec3& y, const glm::vec3& z) {
    auto axis = [](const glm::vec3& v, const glm::vec3& unitAxis) {
        float length = glm::length(v);
        return length <= 1e-12f ? unitAxis : v / length;
    };
    return fromMatrix(axis(x, {1, 0, 0}), axis(y, {0, 1, 0}), axis(z, {0, 0, 1}));
}

glm::mat4 nodeModelMatrix(const ModelAsset& model, const Pose& pose, int32_t node) {
    const size_t count = std::min(model.nodes.size(), pose.translations.size());
    if (node < 0 || size_t(node) >= count)
        return glm::mat4(1.0f);
    glm::mat4 m = localMatrix(pose, size_t(node));
    int32_t p = model.nodes[size_t(node)].parent;
    for (size_t guard = 0; p >= 0 && size_t(p) < count && guard < count; ++guard) {
        m = localMatrix(pose, size_t(p)) * m;
        p = model.nodes[size_t(p)].parent;
    }
    return m;
}

std::pair<glm::vec3, glm::vec4> sampleRootTransform(const ModelAsset& model, int32_t clip, int32_t root, float time) {
    thread_local Pose scratch;
    if (scratch.translations.size() != model.nodes.size())
        scratch = model.restPose();
    else
        model.resetPose(scratch);
    model.sampleClip(clip, time, scratch, false);
    glm::mat4 m = nodeModelMatrix(model, scratch, root);
    return {glm::vec3(m[3]), quatFromAxes(glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2]))};
}

std::pair<glm::vec3, glm::vec4> rootReference(const ModelAsset& model, int32_t clip, int32_t root, int32_t lock) {
    if (lock == int32_t(RootLock::RefPose)) {
        glm::mat4 m = nodeModelMatrix(model, model.restPose(), root);
        return {glm::vec3(m[3]), quatFromAxes(glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2]))};
    }
    if (lock == int32_t(RootLock::Zero))
        return {glm::vec3(0.0f), identityQuat};
    return sampleRootTransform(model, clip, root, 0.0f);
}

int32_t findRootMotionNode(const ModelAsset& model, int32_t clip, const RootMotionSettings& settings) {
    if (clip < 0 || size_t(clip) >= model.clips.size())
        return -1;
    if (!settings.bone.empty())
        return model.findNode(settings.bone);
    auto depthOf = [&](int32_t n) {
        int32_t depth = 0;
        for (int32_t p = model.nodes[size_t(n)].parent;
             p >= 0 && size_t(p) < model.nodes.size() && size_t(depth) <= model.nodes.size();
             p = model.nodes[size_t(p)].parent)
            ++depth;
        return depth;
    };
    auto fewest = [&](uint32_t path) {
        int32_t best = -1, bestDepth = 0;
        for (const AnimChannel& c : model.clips[size_t(clip)].channels) {
            if (c.path != path || c.node < 0 || size_t(c.node) >= model.nodes.size())
                continue;
            int32_t d = depthOf(c.node);
            if (best < 0 || d < bestDepth) {
                best = c.node;
                bestDepth = d;
            }
        }
        return best;
    };
    int32_t node = fewest(PathTranslation);
    if (node < 0 && settings.rotation)
        node = fewest(PathRotation);
    return node;
}

RootMotionDelta clipRootMotion(const ModelAsset& model, int32_t clip, const RootMotionSettings& settings, float from,
                               float to, bool looping) {
    RootMotionDelta result;
    if (!settings.enabled || clip < 0 || size_t(clip) >= model.clips.size())
        return result;
    if (!std::isfinite(from) || !std::isfinite(to)) // an infinite rate: nothing to extract
        return result;
    const int32_t root = findRootMotionNode(model, clip, settings);
    const float length = model.clips[size_t(clip)].duration;
    if (root < 0 || !(length > 0.0f))
        return result;
    const Extraction x{model, clip, root, settings, rootReference(model, clip, root, settings.lock).second};
    const double d = length;
    if (!looping) {
        double a = from, b = to;
        if (b < 0.0) {
            if (a < 0.0) {
                result.valid = true;
                return result;
            }
            b = 0.0;
        }
        b = std::min(b, d);
        a = a < 0.0 ? 0.0 : std::min(a, d);
        x.segment(a, b, result);
    } else if (from > to) {
        RootMotionDelta forward = clipRootMotion(model, clip, settings, to, from, true);
        result.translation = -turnY(forward.translation, -forward.yaw);
        result.yaw = -forward.yaw;
    } else {
        const double a = from, b = to;
        const double k = std::floor(a / d);
        const double f = std::clamp(a - k * d, 0.0, d);
        const double end = (k + 1.0) * d;
        if (b <= end) {
            x.segment(f, std::min(b - k * d, d), result);
        } else {
            x.segment(f, d, result);
            int64_t n = saturatedFloor64((b - end) / d);
            double rest = b - (end + double(n) * d);
            if (rest < 1e-7 && n >= 1) {
                --n;
                rest += d;
            }
            RootMotionDelta cycle;
            x.segment(0.0, d, cycle);
            if (n > 0)
                result.add(repeat(cycle, n));
            if (rest > 0.0)
                x.segment(0.0, std::min(rest, d), result);
        }
    }
    result.valid = true;
    return result;
}

void removeRootMotion(const ModelAsset& model, int32_t clip, const RootMotionSettings& settings, Pose& pose) {
    if (!settings.enabled || pose.translations.size() != model.nodes.size() ||
        pose.rotations.size() != model.nodes.size() || pose.scales.size() != model.nodes.size())
        return;
    const int32_t root = findRootMotionNode(model, clip, settings);
    if (root < 0)
        return;
    auto [refPosition, refRotation] = rootReference(model, clip, root, settings.lock);
    const glm::mat4 m = nodeModelMatrix(model, pose, root);
    glm::vec4 q = quatFromAxes(glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2]));
    const glm::vec3 scale(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
    if (settings.rotation) {
        float a = yawOf(q, refRotation);
        q = normalize(mul(axisAngle({0, 1, 0}, -a), q));
    }
    const glm::vec3 position(refPosition.x, settings.vertical ? refPosition.y : m[3].y, refPosition.z);
    Pose single;
    single.translations = {position};
    single.rotations = {q};
    single.scales = {scale};
    glm::mat4 target = localMatrix(single, 0);
    const int32_t parent = model.nodes[size_t(root)].parent;
    if (parent >= 0 && size_t(parent) < model.nodes.size())
        target = glm::inverse(nodeModelMatrix(model, pose, parent)) * target;
    pose.translations[size_t(root)] = glm::vec3(target[3]);
    pose.rotations[size_t(root)] = quatFromAxes(glm::vec3(target[0]), glm::vec3(target[1]), glm::vec3(target[2]));
}

// ---- Sync markers ----------------------------------------------------------------------------

SyncPosition syncPositionAt(const std::vector<ClipMarker>& markers, float time, float length, bool looping) {
    SyncPosition result;
    if (!(length > 0.0f))
        return result;
    float t;
    if (looping) {
        t = std::fmod(time, length);
        if (t < 0.0f)
            t += length;
    } else {
        t = std::clamp(time, 0.0f, length);
    }
    result.phase = t / length;
    if (markers.empty())
        return result;
    const size_t count = markers.size();
    size_t prev = count;
    for (size_t i = 0; i < count; ++i)
        if (markers[i].time <= t + 1e-6f)
            prev = i;
    size_t next;
    float prevTime;
    if (prev == count) {
        prev = count - 1;
        prevTime = markers[prev].time - length;
        next = 0;
    } else {
        prevTime = markers[prev].time;
        next = (prev + 1) % count;
    }
    float nextTime;
    if (count == 1)
        nextTime = prevTime + length;
    else if (markers[next].time <= prevTime + 1e-6f)
        nextTime = markers[next].time + length;
    else
        nextTime = markers[next].time;
    result.marker = markers[prev].name;
    result.nextMarker = markers[next].name;
    result.valid = true;
    result.markerPhase = std::clamp((t - prevTime) / std::max(1e-6f, nextTime - prevTime), 0.0f, 1.0f);
    return result;
}

float syncTimeFromMarkers(const std::vector<ClipMarker>& markers, float length, const SyncPosition& leader,
                          float currentTime, bool looping) {
    if (!(length > 0.0f))
        return 0.0f;
    if (leader.valid && !markers.empty()) {
        if (!looping && leader.phase >= 0.999999f)
            return length;
        float g = std::fmod(currentTime, length);
        if (g < 0.0f)
            g += length;
        const size_t count = markers.size();
        bool found = false;
        float best = 0.0f, bestDistance = 0.0f;
        for (size_t i = 0; i < count; ++i) {
            const size_t j = (i + 1) % count;
            if (markers[i].name != leader.marker || markers[j].name != leader.nextMarker)
                continue;
            const float m = markers[i].time;
            float o;
            if (count == 1)
                o = m + length;
            else if (markers[j].time <= m + 1e-6f)
                o = markers[j].time + length;
            else
                o = markers[j].time;
            float candidate = m + (o - m) * leader.markerPhase;
            if (looping) {
                candidate = std::fmod(candidate, length);
                if (candidate < 0.0f)
                    candidate += length;
            } else if (candidate >= length) {
                candidate = length;
            }
            float gap = std::fabs(candidate - g);
            float distance = std::min(gap, length - gap);
            if (!found || distance < bestDistance) {
                found = true;
                best = candidate;
                bestDistance = distance;
            }
        }
        if (found)
            return best;
    }
    return leader.phase * length;
}

} // namespace Anim
