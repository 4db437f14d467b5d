// Blend space and aim offset evaluation, once per frame and graph node.
//
// Order of one evaluation: smooth the parameters, weigh the samples, put
// the synchronised samples on one normalised clock (advanced by the weighted
// cycle length, or following a sync group through named clip markers),
// optionally scale the rate to match the movement speed, report the
// asset's own notifies, then sample every weighted clip and blend the poses
// incrementally, folding in root motion and weighted curve values. Samples
// that are not synchronised run on clocks of their own. Remainders keep the
// sign of the dividend (fmod).

#include "anim/BlendSpace.h"

#include "anim/PoseOps.h"

#include <algorithm>
#include <cmath>

namespace Anim {

namespace {

const AnimClip* findClip(const ModelAsset& model, const std::string& name, int32_t* index = nullptr) {
    int32_t i = model.findClip(name);
    if (index)
        *index = i;
    return i >= 0 ? &model.clips[size_t(i)] : nullptr;
}

float referenceSpeed(const BlendSample& s) {
    return s.speed >= 0.0f ? s.speed : s.x;
}

bool synchronised(const BlendSpace& asset, const BlendSample& s) {
    return asset.sync && s.sync;
}

float wrap(float t, float length) {
    return std::fmod(std::fmod(t, length) + length, length);
}

} // namespace

float blendSpaceCycleLength(const BlendSpaceState& state, const ModelAsset& model, const BlendSpace& asset) {
    double sum = 0.0, total = 0.0;
    for (const SampleWeight& w : state.weights) {
        if (w.index < 0 || size_t(w.index) >= asset.samples.size())
            continue;
        const BlendSample& s = asset.samples[size_t(w.index)];
        const AnimClip* clip = findClip(model, s.clip);
        if (!s.sync || !clip)
            continue;
        sum += double(w.weight) * clip->duration / std::max(0.001f, std::fabs(s.rate));
        total += w.weight;
    }
    return total > 1e-6 ? float(sum / total) : 0.0f;
}

void evaluateBlendSpace(BlendSpaceState& state, const ModelAsset& model, const BlendSpace& asset,
                        const glm::vec2& params, float dt, Pose& pose, std::vector<Event>* events, float weight,
                        std::map<std::string, float>* curves, const ClipSettingsFile* clipSettings) {
    BlendSpaceContext context;
    context.events = events;
    context.weight = weight;
    context.curves = curves;
    context.clipSettings = clipSettings;
    evaluateBlendSpace(state, model, asset, params, dt, pose, context);
}

void evaluateBlendSpace(BlendSpaceState& state, const ModelAsset& model, const BlendSpace& asset,
                        const glm::vec2& params, float dt, Pose& pose, const BlendSpaceContext& context) {
    // 1. Smoothing.
    if (!state.hasParams || asset.smoothing <= 0.0f) {
        state.params = params;
    } else {
        const float a = std::exp(-dt / asset.smoothing);
        state.params += (params - state.params) * (1.0f - a);
    }
    state.hasParams = true;
    // 2-3. Weights and per-sample arrays.
    asset.sampleWeights(state.params, state.weights);
    const size_t count = asset.samples.size();
    if (state.sampleClock.size() != count)
        state.sampleClock.assign(count, 0.0f);
    if (state.previousTime.size() != count)
        state.previousTime.assign(count, -1.0f);
    auto entryOf = [&](const BlendSample& s) -> const ClipSettings* {
        return context.clipSettings ? findByName(*context.clipSettings, s.clip) : nullptr;
    };

    // 4. Reference speed and cycle length.
    float speed = 0.0f, cycle = 0.0f, syncWeight = 0.0f;
    if (asset.sync) {
        float s = 0.0f;
        for (const SampleWeight& w : state.weights) {
            const BlendSample& sample = asset.samples[size_t(w.index)];
            if (!synchronised(asset, sample))
                continue;
            syncWeight += w.weight;
            s += w.weight * referenceSpeed(sample);
        }
        cycle = blendSpaceCycleLength(state, model, asset);
        if (syncWeight > 1e-4f) {
            speed = s / syncWeight;
        } else {
            const BlendSample* lowest = nullptr;
            const AnimClip* lowestClip = nullptr;
            for (const BlendSample& sample : asset.samples) {
                const AnimClip* clip = findClip(model, sample.clip);
                if (synchronised(asset, sample) && clip && (!lowest || sample.x < lowest->x)) {
                    lowest = &sample;
                    lowestClip = clip;
                }
            }
            speed = s;
            if (lowest) {
                speed = referenceSpeed(*lowest);
                cycle = lowestClip->duration / std::max(0.001f, std::fabs(lowest->rate));
            }
        }
    }
    // 5. Speed matching.
    state.rateScale = 1.0f;
    if (asset.matchAxisSpeed && std::fabs(speed) > 1e-4f)
        state.rateScale = std::min(asset.matchSpeedMax, std::max(asset.matchSpeedMin, state.params.x / speed));
    // 6. Leader.
    int32_t leader = -1;
    float leaderLength = 0.0f;
    if (asset.sync) {
        float best = -1.0f;
        for (const SampleWeight& w : state.weights) {
            const BlendSample& sample = asset.samples[size_t(w.index)];
            const AnimClip* clip = findClip(model, sample.clip);
            if (w.weight > best && synchronised(asset, sample) && clip) {
                best = w.weight;
                leader = w.index;
                leaderLength = clip->duration;
            }
        }
    }
    // 7. Normalised time.
    const float old = state.time;
    float delta = 0.0f;
    if (leader < 0 || !context.syncIn || leaderLength <= 0.0f) {
        if (cycle > 1e-5f) {
            delta = state.rateScale * dt / cycle;
            float next = old + delta;
            state.time = asset.loop ? next - std::floor(next) : std::clamp(next, 0.0f, 1.0f);
        }
    } else {
        const ClipSettings* entry = entryOf(asset.samples[size_t(leader)]);
        float t = entry && !entry->markers.empty() ? syncTimeFromMarkers(entry->markers, leaderLength, *context.syncIn,
                                                                         leaderLength * old, asset.loop)
                                                   : context.syncIn->phase * leaderLength;
        float next = t / leaderLength;
        delta = next - old;
        if (asset.loop) {
            if (delta < -0.5f)
                delta += 1.0f;
            else if (delta > 0.5f)
                delta -= 1.0f;
            next = next - std::floor(next);
        } else {
            next = std::clamp(next, 0.0f, 1.0f);
        }
        state.time = next;
    }
    // 8. The asset's notifies.
    if (context.events && syncWeight > 1e-4f && delta != 0.0f)
        collectNotifies(asset.notifies, old, old + delta, 1.0f, asset.loop, asset.name, syncWeight * context.weight,
                        *context.events);
    // 9. Own sync record.
    SyncPosition own;
    own.phase = state.time;
    std::vector<ClipMarker> leaderMarkers;
    if (leader >= 0 && leaderLength > 0.0f) {
        if (const ClipSettings* entry = entryOf(asset.samples[size_t(leader)]))
            leaderMarkers = entry->markers;
        own = syncPositionAt(leaderMarkers, state.time * leaderLength, leaderLength, asset.loop);
    }
    if (context.syncOut)
        *context.syncOut = own;

    // 10. Samples.
    std::vector<float> stored(count, -1.0f);
    float total = 0.0f, rootTotal = 0.0f;
    RootMotionDelta accumulated;
    Pose scratch;
    for (const SampleWeight& entry : state.weights) {
        const size_t i = size_t(entry.index);
        const float w = entry.weight;
        const BlendSample& sample = asset.samples[i];
        int32_t clipIndex = -1;
        const AnimClip* clip = findClip(model, sample.clip, &clipIndex);
        if (!clip) {
            if (w > 0.0f) {
                if (total <= 0.0f) {
                    model.resetPose(pose);
                } else {
                    scratch = model.restPose();
                    pose.blend(scratch, w / (total + w), pose);
                }
                total += w;
            }
            continue;
        }
        const float length = clip->duration;
        const ClipSettings* settingsEntry = entryOf(sample);
        float t;
        const bool isSync = synchronised(asset, sample);
        if (isSync) {
            t = state.time * length;
            if (entry.index != leader && own.valid && settingsEntry && !settingsEntry->markers.empty())
                t = syncTimeFromMarkers(settingsEntry->markers, length, own, t, asset.loop);
        } else {
            state.sampleClock[i] += sample.rate * dt;
            t = state.sampleClock[i];
        }
        const RootMotionSettings* rootSettings =
            settingsEntry && settingsEntry->rootMotion.enabled && (context.extractRootMotion || context.lockRootMotion)
                ? &settingsEntry->rootMotion
                : nullptr;
        if (w > 0.0f) {
            Pose& target = total <= 0.0f ? pose : scratch;
            model.resetPose(target);
            model.sampleClip(clipIndex, t, target, asset.loop);
            if (rootSettings)
                removeRootMotion(model, clipIndex, *rootSettings, target);
            if (total > 0.0f)
                pose.blend(scratch, w / (total + w), pose);
            total += w;
        }
        if (context.extractRootMotion && rootSettings && context.rootMotionOut && length > 0.0f) {
            float previous;
            if (!isSync) {
                previous = t - sample.rate * dt;
            } else {
                previous = state.previousTime[i];
                if (previous < 0.0f)
                    previous = t - length * delta;
            }
            float current = t;
            if (isSync && asset.loop) {
                previous = wrap(previous, length);
                const float expected = previous + length * delta;
                float d = std::fmod(t - expected, length);
                if (d > length / 2.0f)
                    d -= length;
                if (d < -length / 2.0f)
                    d += length;
                current = expected + d;
            }
            RootMotionDelta step = clipRootMotion(model, clipIndex, *rootSettings, previous, current, asset.loop);
            accumulated.blend(step, w / (w + rootTotal));
            rootTotal += w;
        }
        if (length > 0.0f)
            stored[i] = asset.loop ? wrap(t, length) : std::clamp(t, 0.0f, length);
        if (context.curves && context.clipSettings && settingsEntry) {
            const float tc = length <= 0.0f ? 0.0f : asset.loop ? std::fmod(t, length) : std::min(t, length);
            for (const Curve& curve : settingsEntry->curves)
                (*context.curves)[curve.name] += evaluateCurve(curve, tc) * w;
        }
    }
    // 11. Stored times, root motion, an empty blend.
    state.previousTime = std::move(stored);
    if (context.rootMotionOut)
        *context.rootMotionOut = accumulated;
    if (total <= 0.0f)
        model.resetPose(pose);
}

void evaluateAimOffset(const ModelAsset& model, const std::vector<int32_t>& nodeOrder, const BlendSpace& asset,
                       const glm::vec2& params, float time, Pose& additive) {
    std::vector<SampleWeight> weights;
    asset.sampleWeights(params, weights);
    Pose blended, scratch;
    float total = 0.0f;
    for (const SampleWeight& entry : weights) {
        if (!(entry.weight > 0.0f))
            continue;
        const float w = entry.weight;
        int32_t clipIndex = model.findClip(asset.samples[size_t(entry.index)].clip);
        Pose& target = total <= 0.0f ? blended : scratch;
        model.resetPose(target);
        if (clipIndex >= 0)
            model.sampleClip(clipIndex, time, target, asset.loop);
        if (total > 0.0f)
            blended.blend(scratch, w / (total + w), blended);
        total += w;
    }
    if (total <= 0.0f)
        blended = model.restPose();
    Pose reference = model.restPose();
    int32_t referenceClip = model.findClip(asset.referenceClip);
    if (referenceClip >= 0)
        model.sampleClip(referenceClip, asset.referenceTime, reference, false);
    if (asset.meshSpace)
        makeAdditiveMeshSpace(model, nodeOrder, blended, reference, additive);
    else
        makeAdditive(blended, reference, additive);
}

} // namespace Anim
