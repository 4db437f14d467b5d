// The time-driven nodes of a graph instance (clip, composite and blend-space players), their sync groups and the
// root-motion modes.
//
// A player's time persists in its node state while the node is in use; notifies fire over the stretch the time
// moved (from just before 0 when the node restarted, so a notify at 0 fires on entry). Root motion is taken or
// removed by the effective mode: "none" leaves it in the pose, "ignore" locks the root, "montages" leaves graph
// clips alone, "everything" locks the root and hands the motion on.
//
// Sync groups keep nodes of one group in step: the node that carried the largest weight in the previous update
// leads, and the others take their time from its marker position (or its phase when a clip has no markers). A
// follower evaluated before its clip leader advances the leader ahead by its own dt; the leader's own evaluation
// later in the update then uses exactly those times. A looping follower moves to its synced time the shorter way
// round the cycle.
//
// A play time that leaves the finite range (a rate parameter of 1e38 times dt) restarts the node at 0; no clip is
// ever sampled at NaN.

#include "anim/AnimInstance.h"

#include "anim/Composite.h"

#include <algorithm>
#include <cmath>

namespace Anim {

namespace {

float wrapTime(float t, float length) {
    if (!(length > 0.0f))
        return t;
    const float r = std::fmod(t, length);
    return r < 0.0f ? r + length : r;
}

const std::vector<ClipMarker> kNoMarkers;

} // namespace

int32_t Instance::effectiveRootMotionMode() const {
    if (rootMotionOverride || !graph)
        return rootMotionMode;
    return graph->rootMotion;
}

bool Instance::extractsAllRootMotion() const {
    return effectiveRootMotionMode() == RootMotionEverything;
}

bool Instance::removesRootMotion() const {
    const int32_t mode = effectiveRootMotionMode();
    return mode == RootMotionIgnore || mode == RootMotionEverything;
}

float Instance::effectiveRate(const Graph::Node& node) const {
    float rate = node.rate;
    if (!node.rateParam.empty()) {
        auto found = parameters.find(node.rateParam);
        if (found != parameters.end())
            rate *= found->second;
    }
    return rate;
}

void Instance::evaluateClip(int32_t index, const Graph::Node& node, NodeState& state, float dt, float weight,
                            EvaluatedPose& out, bool restarted) {
    restPose(out);
    if (state.clip < 0)
        return;
    const float length = model->clips[size_t(state.clip)].duration;
    float o = std::isfinite(state.time) ? state.time : 0.0f;
    float m;
    if (state.syncTick == tick) {
        o = state.syncPrevious;
        m = state.syncTime;
    } else {
        m = o + effectiveRate(node) * dt;
        SyncPosition leader;
        if (!node.syncGroup.empty() && syncLeaderPosition(index, node, dt, leader)) {
            const std::vector<ClipMarker>* markers = syncMarkers(node.clip);
            if (markers)
                m = syncTimeFromMarkers(*markers, length, leader, wrapTime(m, length), node.loop);
            else
                m = leader.phase * length;
            if (node.loop && length > 0.0f) {
                float d = m - wrapTime(o, length);
                if (d < -length * 0.5f)
                    d += length;
                else if (d > length * 0.5f)
                    d -= length;
                m = o + d;
            }
        }
    }
    if (!std::isfinite(m) || !std::isfinite(o)) {
        o = m = 0.0f;
        restarted = true;
    }
    if (!node.loop)
        m = std::clamp(m, 0.0f, length);
    const float p = restarted ? o - 1e-5f : o;
    const ClipSettings* entry = clipSettings ? findByName(*clipSettings, node.clip) : nullptr;
    if (m != p) {
        collectNotifies(node.notifies, p, m, length, node.loop, node.clip, weight, events);
        if (entry)
            collectNotifies(entry->notifies, p, m, length, node.loop, node.clip, weight, events);
    }
    state.time = node.loop && length > 0.0f ? wrapTime(m, length) : m;
    model->sampleClip(state.clip, state.time, out.pose, node.loop);
    if (entry) {
        for (const Curve& curve : entry->curves)
            out.curves[curve.name] = evaluateCurve(curve, state.time);
    }
    if (entry && entry->rootMotion.enabled) {
        const int32_t mode = effectiveRootMotionMode();
        if (mode == RootMotionEverything && m != o)
            out.rootMotion = clipRootMotion(*model, state.clip, entry->rootMotion, o, m, node.loop);
        if (mode == RootMotionIgnore || mode == RootMotionEverything)
            removeRootMotion(*model, state.clip, entry->rootMotion, out.pose);
    }
    if (!node.syncGroup.empty()) {
        const std::vector<ClipMarker>* markers = syncMarkers(node.clip);
        registerSyncNode(index, node, weight, syncPositionAt(markers ? *markers : kNoMarkers, state.time, length, true));
    }
}

void Instance::evaluateComposite(const Graph::Node& node, NodeState& state, float dt, float weight,
                                 EvaluatedPose& out, bool restarted) {
    restPose(out);
    if (!state.composite)
        return;
    const Composite& c = *state.composite;
    const float length = c.duration(*model);
    float o = std::isfinite(state.time) ? state.time : 0.0f;
    float m = o + dt * node.rate;
    if (!std::isfinite(m)) {
        o = m = 0.0f;
        restarted = true;
    }
    if (!node.loop)
        m = std::clamp(m, 0.0f, length);
    const float p = restarted ? o - 1e-5f : o;
    if (m != p)
        collectNotifies(c.notifies, p, m, length, node.loop, c.name, weight, events);
    state.time = node.loop && length > 0.0f ? wrapTime(m, length) : m;
    const int32_t mode = effectiveRootMotionMode();
    if (clipSettings && (mode == RootMotionIgnore || mode == RootMotionEverything))
        compositeRemoveRootMotion(c, *model, *clipSettings, state.time, out.pose);
    else
        c.sample(*model, state.time, out.pose);
    for (const Curve& curve : c.curves)
        out.curves[curve.name] = evaluateCurve(curve, state.time);
    if (clipSettings && mode == RootMotionEverything && o < m && length > 0.0f) {
        if (m <= length) {
            out.rootMotion = compositeRootMotion(c, *model, *clipSettings, o, m);
        } else {
            RootMotionDelta joined = compositeRootMotion(c, *model, *clipSettings, o, length);
            joined.addIfValid(compositeRootMotion(c, *model, *clipSettings, 0.0f, m - length));
            out.rootMotion = joined;
        }
    }
}

void Instance::evaluateBlendSpaceNode(int32_t index, const Graph::Node& node, NodeState& state, float dt,
                                      float weight, EvaluatedPose& out) {
    restPose(out);
    if (!state.blendSpace)
        return;
    const int32_t mode = effectiveRootMotionMode();
    SyncPosition leader, reported;
    BlendSpaceContext context;
    context.clipSettings = clipSettings.get();
    context.extractRootMotion = mode == RootMotionEverything;
    context.lockRootMotion = mode == RootMotionIgnore || mode == RootMotionEverything;
    context.rootMotionOut = &out.rootMotion;
    context.events = &events;
    context.curves = &out.curves;
    context.weight = weight;
    context.syncOut = &reported;
    if (!node.syncGroup.empty() && syncLeaderPosition(index, node, dt, leader))
        context.syncIn = &leader;
    state.axisValues[0] = floatParameter(node.paramX, 0.0f);
    state.axisValues[1] = floatParameter(node.paramY, 0.0f);
    if (!std::isfinite(state.player.time))
        state.player.time = 0.0f;
    evaluateBlendSpace(state.player, *model, *state.blendSpace, {state.axisValues[0], state.axisValues[1]}, dt,
                       out.pose, context);
    state.time = state.player.time;
    if (!node.syncGroup.empty())
        registerSyncNode(index, node, weight, reported);
}

void Instance::registerSyncNode(int32_t index, const Graph::Node& node, float weight, const SyncPosition& position) {
    auto [entry, added] = syncGroups.try_emplace(node.syncGroup);
    SyncGroup& group = entry->second;
    if (group.candidateTick == tick) {
        if (weight > group.candidateWeight) {
            group.candidateNode = index;
            group.candidateWeight = weight;
        }
    } else {
        group.candidateTick = tick;
        group.candidateNode = index;
        group.candidateWeight = weight;
    }
    const int32_t leader = group.leaderNode;
    if (leader >= 0 && size_t(leader) < nodeStates.size() && leader != index &&
        nodeStates[size_t(leader)].lastTick + 1 >= tick)
        return;
    group.leaderPosition = position;
    group.leaderTick = tick;
}

bool Instance::syncLeaderPosition(int32_t index, const Graph::Node& node, float dt, SyncPosition& position) {
    auto found = syncGroups.find(node.syncGroup);
    if (found == syncGroups.end())
        return false;
    SyncGroup& group = found->second;
    const int32_t leader = group.leaderNode;
    if (leader == index || leader < 0 || size_t(leader) >= nodeStates.size() || size_t(leader) >= graph->nodes.size())
        return false;
    NodeState& ls = nodeStates[size_t(leader)];
    if (ls.lastTick + 1 < tick)
        return false;
    const Graph::Node& leaderNode = graph->nodes[size_t(leader)];
    if (group.leaderTick != tick && leaderNode.kind == Graph::Clip && ls.clip >= 0 && ls.syncTick != tick &&
        ls.lastTick != tick) {
        const float length = model->clips[size_t(ls.clip)].duration;
        ls.syncPrevious = ls.time;
        ls.syncTime = ls.time + dt * effectiveRate(leaderNode);
        if (!leaderNode.loop)
            ls.syncTime = std::clamp(ls.syncTime, 0.0f, length);
        ls.syncTick = tick;
        const std::vector<ClipMarker>* markers = syncMarkers(leaderNode.clip);
        const float at = leaderNode.loop ? wrapTime(ls.syncTime, length) : ls.syncTime;
        group.leaderPosition = syncPositionAt(markers ? *markers : kNoMarkers, at, length, true);
        group.leaderTick = tick;
    }
    if (group.leaderTick + 1 < tick)
        return false;
    position = group.leaderPosition;
    return true;
}

} // namespace Anim
