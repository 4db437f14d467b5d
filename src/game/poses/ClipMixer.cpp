#include "game/poses/ClipMixer.h"

#include "assets/model/Model.h"

#include <algorithm>

namespace tavrok {

void ClipMixer::update(float dt, float rate) {
    for (const auto& [clip, target] : targets)
        weights.emplace(clip, 0.0f);
    const float k = dt * rate;
    const float factor = k < 1.0f ? k : 1.0f;
    for (auto it = weights.begin(); it != weights.end();) {
        const auto target = targets.find(it->first);
        const float goal = target == targets.end() ? 0.0f : target->second;
        it->second += (goal - it->second) * factor;
        if (goal <= 0.0f && it->second < 0.01f) {
            times.erase(it->first);
            it = weights.erase(it);
        } else {
            ++it;
        }
    }
    targets.clear();
}

void sampleMixer(const ModelAsset& model, ClipMixer& mixer, const std::vector<int32_t>& lockedClips, float phase,
                 Pose& out, Pose& scratch, bool loop) {
    float sum = 0.0f;
    bool sampled = false;
    for (const auto& [clip, weight] : mixer.weights) {
        if (!(weight > 0.001f))
            continue;
        float t = mixer.times[clip];
        const bool locked = std::find(lockedClips.begin(), lockedClips.end(), clip) != lockedClips.end();
        if (locked && clip >= 0 && size_t(clip) < model.clips.size())
            t = phase * model.clips[size_t(clip)].duration;
        sum += weight;
        if (!sampled) {
            model.resetPose(out);
            model.sampleClip(clip, t, out, loop);
            sampled = true;
        } else {
            model.resetPose(scratch);
            model.sampleClip(clip, t, scratch, loop);
            out.blend(scratch, weight / sum, out);
        }
    }
    if (!sampled)
        model.resetPose(out);
}

} // namespace tavrok
