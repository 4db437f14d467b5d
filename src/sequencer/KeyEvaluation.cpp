// Curves and event keys of the track model.
//
// `evaluate` is the sequencer's one curve evaluator: every transform, lens, light, property and fade curve goes
// through it. A key list is held in ascending time; before the first key and after the last the curve holds their
// values, and in between the segment found by bisection (the first key later than t and the one before it) takes
// the shape of its first key's interpolation. Cubic segments are Hermite curves whose tangents are limited
// (Fritsch-Carlson style): 0 at the ends and at any key that is a peak, a valley or flat beside a neighbour, else
// the central slope held within three times the gentler of the two sides. With that limit a curve through
// monotone keys never leaves the range of its keys. Spans shorter than a microsecond count as one microsecond, so
// nearly coincident keys never divide by zero.
//
// `events` lists the event keys the play head passes moving from one time to a later one: the interval is open at
// `from` and closed at `to`, so a key exactly at the end of one frame fires then and not again in the next. It
// follows the shot sections into the sequences they play, mapping each shot's part of the interval onto the inner
// time line (with a 0.1 ms margin so a key at the shot's offset fires as the shot begins, and a 10 us margin so a
// key at the shot's end does not fire when the play head lands on it). The walk follows shots 8 levels down at
// most and enters at most 4,096 nested sequences in all: depth alone does not bound the work when many shots
// overlap. The hits are then ordered by the time the top sequence's play head passes them, ties kept in the
// order found (the sequence's own tracks first, then its shots', each in list order).

#include "sequencer/SequencePlayback.h"
#include "sequencer/SequenceTracks.h"

#include <algorithm>
#include <cmath>

namespace Sequencer {
namespace {

constexpr float kShortestSpan = 0.000001f;
constexpr int kDeepestShotLevel = 7; ///< a sequence at this depth or deeper follows no shots

/// The tangent of one component at an inner key, from its neighbours.
float limitedSlope(float prev, float cur, float next, float t0, float t1, float t2) {
    if ((cur >= prev && cur >= next) || (cur <= prev && cur <= next)) {
        return 0.0f;
    }
    const float h0 = t1 - t0;
    const float h1 = t2 - t1;
    if (h0 <= kShortestSpan || h1 <= kShortestSpan) {
        return 0.0f;
    }
    const float limit = 3.0f * std::min(std::fabs((cur - prev) / h0), std::fabs((next - cur) / h1));
    const float slope = (next - prev) / (h0 + h1);
    return std::clamp(slope, -limit, limit);
}

/// The three tangents of key i.
glm::vec3 tangents(const std::vector<Sequence::Key>& keys, std::size_t i) {
    if (i == 0 || i + 1 >= keys.size()) {
        return glm::vec3(0.0f);
    }
    const Sequence::Key& a = keys[i - 1];
    const Sequence::Key& b = keys[i];
    const Sequence::Key& c = keys[i + 1];
    glm::vec3 result;
    for (int k = 0; k < 3; ++k) {
        result[k] = limitedSlope(a.value[k], b.value[k], c.value[k], a.time, b.time, c.time);
    }
    return result;
}

struct Hit {
    float time = 0.0f; ///< on the time line of the sequence asked
    entt::entity entity = entt::null;
    const std::string* name = nullptr;
};

struct EventWalk {
    Scene& scene;
    std::vector<Hit> hits;
    int visits = 0; ///< nested sequences entered so far
};

void collectEvents(EventWalk& walk, const SequenceComponent& sequence, float from, float to, float base, float scale,
                   int depth) {
    for (const Sequence::Track& track : sequence.tracks) {
        entt::entity actor = entt::null;
        bool looked = false;
        for (const Sequence::EventKey& key : track.events) {
            if (!(from < key.time && key.time <= to)) {
                continue;
            }
            if (!looked) {
                actor = track.actor == 0 ? entt::entity(entt::null) : walk.scene.findByUid(track.actor);
                looked = true;
            }
            if (actor == entt::null) {
                break;
            }
            walk.hits.push_back({(key.time - from) / scale + base, actor, &key.name});
        }
    }
    if (depth > kDeepestShotLevel) {
        return;
    }
    for (const Shot& shot : sequence.shots) {
        if (!(shot.start <= to && from < shot.end) || shot.sequence == 0) {
            continue;
        }
        const entt::entity inner = walk.scene.findByUid(shot.sequence);
        const SequenceComponent* played =
            inner == entt::null ? nullptr : walk.scene.registry.try_get<SequenceComponent>(inner);
        if (!played || played == &sequence) {
            continue;
        }
        const float localFrom =
            shot.start > from ? shot.offset - earlyStartMargin : (from - shot.start) * shot.timeScale + shot.offset;
        const float localTo = (std::min(shot.end - shotEndMargin, to) - shot.start) * shot.timeScale + shot.offset;
        if (!(localTo > localFrom)) {
            continue;
        }
        if (walk.visits >= shotVisitLimit) {
            return;
        }
        ++walk.visits;
        collectEvents(walk, *played, localFrom, localTo, (std::max(shot.start, from) - from) / scale + base,
                      std::max(0.001f, shot.timeScale) * scale, depth + 1);
    }
}

} // namespace

float tangent(const std::vector<Sequence::Key>& keys, std::size_t index, int component) {
    if (index == 0 || index + 1 >= keys.size()) {
        return 0.0f;
    }
    const int c = component >= 0 && component <= 2 ? component : 0;
    const Sequence::Key& a = keys[index - 1];
    const Sequence::Key& b = keys[index];
    const Sequence::Key& n = keys[index + 1];
    return limitedSlope(a.value[c], b.value[c], n.value[c], a.time, b.time, n.time);
}

glm::vec3 evaluate(const std::vector<Sequence::Key>& keys, float time) {
    if (keys.empty()) {
        return glm::vec3(0.0f);
    }
    if (time <= keys.front().time) {
        return keys.front().value;
    }
    if (time >= keys.back().time) {
        return keys.back().value;
    }
    // Between the ends (a NaN time lands here too and takes some segment's value, never reading past the list).
    const auto upper = std::upper_bound(keys.begin() + 1, keys.end() - 1, time,
                                        [](float t, const Sequence::Key& key) { return t < key.time; });
    const std::size_t b = std::size_t(upper - keys.begin());
    const Sequence::Key& ka = keys[b - 1];
    const Sequence::Key& kb = keys[b];
    const float span = std::max(kShortestSpan, kb.time - ka.time);
    const float s = (time - ka.time) / span;
    switch (ka.interpolation) {
    case Sequence::Interpolation::Constant:
        return ka.value;
    case Sequence::Interpolation::Linear:
        return (1.0f - s) * ka.value + s * kb.value;
    default:
        break;
    }
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = 3.0f * s2 - 2.0f * s3;
    const float h11 = s3 - s2;
    const glm::vec3 ma = tangents(keys, b - 1);
    const glm::vec3 mb = tangents(keys, b);
    return h00 * ka.value + h10 * span * ma + h01 * kb.value + h11 * span * mb;
}

std::vector<FiredEvent> events(Scene& scene, const SequenceComponent& sequence, float from, float to) {
    EventWalk walk{scene, {}, 0};
    collectEvents(walk, sequence, from, to, from, 1.0f, 0);
    // Times that are not numbers sort last, keeping the order a strict weak one.
    std::stable_sort(walk.hits.begin(), walk.hits.end(), [](const Hit& a, const Hit& b) {
        return a.time < b.time || (!std::isnan(a.time) && std::isnan(b.time));
    });
    std::vector<FiredEvent> fired;
    fired.reserve(walk.hits.size());
    for (const Hit& hit : walk.hits) {
        fired.push_back({hit.entity, *hit.name});
    }
    return fired;
}

} // namespace Sequencer
