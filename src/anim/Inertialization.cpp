// Inertialization and root motion of composites.
//
// Inertialization shows the new pose at once and adds the old pose's offset
// from it on top, decaying along a quintic whose start matches the offset's
// velocity (a curve that would overshoot is shortened, one moving away from
// zero starts at rest). Offsets are kept per bone as an angle about a fixed
// axis and a distance along a fixed direction, so each decays on one curve.
//
// A composite's root motion walks its segments in composite time, turns the
// overlap into clip time by the segment's rate, and composes whole
// repetitions of a looping span by repeated doubling.

#include "anim/RootMotion.h"

#include "anim/Montage.h"
#include "anim/QuatMath.h"
#include "assets/model/Model.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

using namespace AnimMath;

InertialCurve InertialCurve::make(float x, float v, float t) {
    InertialCurve curve;
    curve.offset = x;
    curve.velocity = v;
    if (!(x >= 1e-6f) || !(t > 1e-4f))
        return curve;
    if (v > 0.0f)
        curve.velocity = v = 0.0f;
    if (v < 0.0f && -5.0f * x / v < t) {
        t = -5.0f * x / v;
        if (t < 1e-4f)
            return curve;
    }
    curve.duration = t;
    const float t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    const float acc = std::max(0.0f, (-8.0f * v * t - 20.0f * x) / t2);
    curve.acceleration = acc;
    curve.c5 = -(acc * t2 + 6.0f * v * t + 12.0f * x) / (2.0f * t5);
    curve.c4 = (3.0f * acc * t2 + 16.0f * v * t + 30.0f * x) / (2.0f * t4);
    curve.c3 = -(3.0f * acc * t2 + 12.0f * v * t + 20.0f * x) / (2.0f * t3);
    return curve;
}

float InertialCurve::evaluate(float t) const {
    if (!(duration > 0.0f) || t >= duration)
        return 0.0f;
    t = std::max(t, 0.0f);
    const float t2 = t * t, t3 = t2 * t;
    const float value = c5 * t3 * t2 + c4 * t2 * t2 + c3 * t3 + acceleration * t2 * 0.5f + velocity * t + offset;
    return value > 0.0f ? value : 0.0f;
}

namespace {

glm::vec4 hemisphere(glm::vec4 q) {
    return q.w < 0.0f ? -q : q;
}

} // namespace

void Inertialization::start(const Pose& source, const Pose& previous, float dt, const Pose& target, float blendTime) {
    const size_t count = std::min(
        {target.rotations.size(), target.translations.size(), source.rotations.size(), source.translations.size()});
    bones.assign(count, InertialBone());
    const bool withVelocity = previous.rotations.size() == source.rotations.size() &&
                              previous.translations.size() == source.translations.size() && dt > 1e-5f;
    for (size_t i = 0; i < count; ++i) {
        InertialBone& bone = bones[i];
        const glm::vec4 raw = mul(source.rotations[i], inverse(target.rotations[i]));
        const float rawLength = glm::length(raw);
        const glm::vec4 o = hemisphere(normalize(raw));
        const glm::vec3 xyz(o.x, o.y, o.z);
        const float angle = 2.0f * std::atan2(glm::length(xyz), o.w);
        if (rawLength > 0.0f && angle > 1e-5f) {
            bone.axis = xyz / glm::length(xyz);
            float velocity = 0.0f;
            if (withVelocity) {
                const glm::vec4 p = hemisphere(normalize(mul(previous.rotations[i], inverse(target.rotations[i]))));
                const float before = 2.0f * std::atan2(glm::dot(bone.axis, glm::vec3(p.x, p.y, p.z)), p.w);
                velocity = (angle - before) / dt;
            }
            bone.rotationCurve = InertialCurve::make(angle, velocity, blendTime);
        }
        const glm::vec3 d = source.translations[i] - target.translations[i];
        const float distance = glm::length(d);
        if (distance > 1e-7f) {
            bone.direction = d / distance;
            float velocity = 0.0f;
            if (withVelocity)
                velocity =
                    (distance - glm::dot(bone.direction, previous.translations[i] - target.translations[i])) / dt;
            bone.translationCurve = InertialCurve::make(distance, velocity, blendTime);
        }
    }
}

void Inertialization::apply(Pose& pose, float t) const {
    const size_t count = std::min({bones.size(), pose.rotations.size(), pose.translations.size()});
    for (size_t i = 0; i < count; ++i) {
        const InertialBone& bone = bones[i];
        const float angle = bone.rotationCurve.evaluate(t);
        if (angle > 0.0f)
            pose.rotations[i] = normalize(mul(axisAngle(bone.axis, angle), pose.rotations[i]));
        const float distance = bone.translationCurve.evaluate(t);
        if (distance > 0.0f)
            pose.translations[i] += bone.direction * distance;
    }
}

float Inertialization::remaining(float t) const {
    t = std::max(t, 0.0f);
    float most = 0.0f;
    for (const InertialBone& bone : bones)
        most = std::max({most, bone.rotationCurve.evaluate(t), bone.translationCurve.evaluate(t)});
    return most;
}

namespace {

RootMotionDelta repeated(const RootMotionDelta& once, int64_t n) {
    RootMotionDelta total, square = once;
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

int64_t saturatedCount(double v) {
    if (!(v > 0.0))
        return 0;
    return v >= 9.0e18 ? int64_t(9.0e18) : int64_t(std::floor(v));
}

const RootMotionSettings* enabledSettings(const ClipSettingsFile& file, const std::string& clip) {
    const ClipSettings* settings = findByName(file, clip);
    return settings && settings->rootMotion.enabled ? &settings->rootMotion : nullptr;
}

} // namespace

RootMotionDelta compositeRootMotion(const Composite& composite, const ModelAsset& model,
                                    const ClipSettingsFile& clipSettings, float from, float to) {
    RootMotionDelta result;
    if (!(from < to) || !std::isfinite(from) || !std::isfinite(to))
        return result;
    float c = 0.0f;
    for (const Segment& segment : composite.segments) {
        const float length = segmentLength(model, segment);
        const float end = c + length;
        const int32_t clip = model.findClip(segment.clip);
        const RootMotionSettings* settings = clip >= 0 ? enabledSettings(clipSettings, segment.clip) : nullptr;
        if (settings && end > from && c < to) {
            const float duration = model.clips[size_t(clip)].duration;
            const float g = segment.end < 0.0f ? duration : std::min(segment.end, duration);
            const float l = segment.start;
            const double m = double(g) - double(l);
            const float rate = std::max(0.001f, std::fabs(segment.rate));
            const bool backward = segment.rate < 0.0f;
            const double u = (double(std::min(to, end)) - c) * rate, e = (double(std::max(from, c)) - c) * rate;
            if (m > 0.0 && u - e > 1e-6) {
                auto piece = [&](double a, double b) { // span-relative times
                    return backward ? clipRootMotion(model, clip, *settings, float(g - a), float(g - b), false)
                                    : clipRootMotion(model, clip, *settings, float(l + a), float(l + b), false);
                };
                const double v = std::floor(e / m + 1e-6) * m;
                const double firstEnd = std::min(v + m, u);
                result.addIfValid(piece(e - v, firstEnd - v));
                double w = u - firstEnd;
                int64_t n = saturatedCount(w / m + 1e-6);
                if (n > 0 && u - (double(n) * m + firstEnd) < -1e-5)
                    --n;
                if (n > 0) {
                    RootMotionDelta whole = piece(0.0, m);
                    if (whole.valid)
                        result.add(repeated(whole, n));
                }
                w = u - (double(n) * m + firstEnd);
                if (w > 1e-6)
                    result.addIfValid(piece(0.0, std::min(m, w)));
            }
        }
        if (end >= to)
            break;
        c = end;
    }
    return result;
}

void compositeRemoveRootMotion(const Composite& composite, const ModelAsset& model,
                               const ClipSettingsFile& clipSettings, float time, Pose& pose) {
    composite.sample(model, time, pose);
    if (composite.segments.empty())
        return;
    size_t chosen = composite.segments.size() - 1;
    float c = 0.0f;
    for (size_t i = 0; i < composite.segments.size(); ++i) {
        c += segmentLength(model, composite.segments[i]);
        if (c > time) {
            chosen = i;
            break;
        }
    }
    const Segment& segment = composite.segments[chosen];
    const int32_t clip = model.findClip(segment.clip);
    const RootMotionSettings* settings = clip >= 0 ? enabledSettings(clipSettings, segment.clip) : nullptr;
    if (settings)
        removeRootMotion(model, clip, *settings, pose);
}

} // namespace Anim
