// The running animation graph of one entity: binding, the update driver, parameters, triggers, control overrides
// and the read-only queries.
//
// One update, in order: the tick grows (and the node states are rebuilt when the graph's node count changed under
// the instance); node weights are cleared; montages advance and the finished ones go; the output node is
// evaluated into a fresh pose (or the fallback pose serves, without a graph); montages that no slot node took are
// layered on top; the root motion is kept or cleared by the effective mode; each sync group's leader becomes the
// heaviest node of this update; translation retargeting is applied; the pose is kept; triggers fired for this
// update fall back to 0.
//
// The tick tells a node state whether it ran in this update (lastTick == tick), in the previous one (lastTick + 1
// == tick) or has been out of use (anything older: it restarts on its next evaluation). Rebuilding node states
// sets the tick to 2, so every fresh record counts as out of use.

#include "anim/AnimInstance.h"

#include "anim/PoseOps.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace Anim {

void Instance::bind(std::shared_ptr<ModelAsset> boundModel, std::shared_ptr<const Graph> boundGraph) {
    model = std::move(boundModel);
    graph = std::move(boundGraph);
    boneOrder = model ? hierarchyOrder(*model) : std::vector<int32_t>();
    parameters.clear();
    if (graph) {
        for (const Graph::Parameter& p : graph->parameters)
            parameters[p.name] = p.type == Graph::Trigger ? 0.0f : p.defaultValue;
    }
    montages.clear();
    events.clear();
    firedTriggers.clear();
    resetNodes();
    if (model)
        pose.pose = model->restPose();
}

void Instance::resetNodes() {
    nodeStates.clear();
    if (graph)
        nodeStates.resize(graph->nodes.size());
    syncGroups.clear();
    tick = 2;
    rootMotionDelta = RootMotionDelta();
    trajectory.reset();
    hasMotionMatching = false;
    if (graph) {
        for (const Graph::Node& node : graph->nodes)
            hasMotionMatching = hasMotionMatching || node.kind == Graph::MotionMatching;
    }
}

void Instance::update(float dt, const Pose* fallbackPose) {
    if (!model)
        return;
    ++tick;
    if (graph && nodeStates.size() != graph->nodes.size()) {
        resetNodes();
        ++tick;
    }
    for (NodeState& state : nodeStates)
        state.weight = 0.0f;
    lastDeltaTime = dt;
    for (MontagePlayback& montage : montages)
        montage.tick(*model, dt, events);
    montages.erase(std::remove_if(montages.begin(), montages.end(),
                                  [](const MontagePlayback& m) { return m.finished; }),
                   montages.end());
    montageApplied.assign(montages.size(), 0);

    EvaluatedPose& result = scratch(0);
    result.curves.clear();
    result.rootMotion = RootMotionDelta();
    const int32_t output = graph ? nodeIndexOf(graph->output) : -1;
    if (hasMotionMatching)
        updateTrajectory(dt);
    depth = 0;
    if (output >= 0) {
        evaluate(output, dt, 1.0f, result);
    } else if (fallbackPose && fallbackPose->translations.size() == model->nodes.size() &&
               fallbackPose->rotations.size() == model->nodes.size() &&
               fallbackPose->scales.size() == model->nodes.size()) {
        result.pose = *fallbackPose;
    } else {
        model->resetPose(result.pose);
    }
    applySlotMontages("", true, result);

    const int32_t mode = effectiveRootMotionMode();
    if (mode == RootMotionMontages || mode == RootMotionEverything)
        rootMotionDelta = result.rootMotion;
    else
        rootMotionDelta = RootMotionDelta();

    for (auto& [name, group] : syncGroups)
        group.leaderNode = group.candidateTick == tick ? group.candidateNode : -1;

    for (const auto& [node, mode2] : translationModes) {
        if (node < 0 || size_t(node) >= result.pose.translations.size())
            continue;
        const glm::vec3 rest = model->nodes[size_t(node)].translation;
        glm::vec3& t = result.pose.translations[size_t(node)];
        if (mode2 == 1) {
            t = rest;
        } else if (mode2 == 2) {
            const float length = glm::length(t);
            if (length > 1e-8f)
                t *= glm::length(rest) / length;
        }
    }
    std::swap(pose.pose, result.pose);
    std::swap(pose.curves, result.curves);
    pose.rootMotion = result.rootMotion;
    for (const std::string& name : firedTriggers)
        parameters[name] = 0.0f;
    firedTriggers.clear();
}

void Instance::setWorldContext(const glm::mat4& matrix, GroundProbe probe) {
    worldMatrix = matrix;
    hasWorld = true;
    groundProbe = std::move(probe);
}

std::vector<Event> Instance::takeEvents() {
    std::vector<Event> taken;
    taken.swap(events);
    return taken;
}

void Instance::readTranslationModes(const SkeletonAsset& asset) {
    translationModes.clear();
    for (const auto& [bone, mode] : asset.translationRetarget) {
        const int32_t value = mode == "skeleton" ? 1 : mode == "scaled" ? 2 : 0;
        const int32_t node = model ? model->findNode(bone) : -1;
        if (value != 0 && node >= 0)
            translationModes.emplace_back(node, value);
    }
}

// ---- Parameters, triggers and overrides ------------------------------------------------------------------------

void Instance::setParameter(const std::string& name, float value) {
    parameters[name] = value;
}

float Instance::floatParameter(const std::string& name, float fallback) const {
    if (name.empty())
        return fallback;
    auto found = parameters.find(name);
    return found != parameters.end() ? found->second : fallback;
}

void Instance::fireTrigger(const std::string& name) {
    parameters[name] = 1.0f;
    if (std::find(firedTriggers.begin(), firedTriggers.end(), name) == firedTriggers.end())
        firedTriggers.push_back(name);
}

float Instance::curveValue(const std::string& name, float fallback) const {
    auto found = pose.curves.find(name);
    return found != pose.curves.end() ? found->second : fallback;
}

void Instance::setControlOverride(const std::string& name, const ControlChange& change) {
    auto [entry, added] = controlOverrides.try_emplace(name);
    ControlOverride& o = entry->second;
    if (change.setTarget) {
        o.target = change.target;
        o.hasTarget = true;
        o.world = change.world;
    }
    if (change.setWeight) {
        o.weight = change.weight;
        o.hasWeight = true;
    }
}

void Instance::clearControlOverrides(const std::string& name) {
    if (name.empty())
        controlOverrides.clear();
    else
        controlOverrides.erase(name);
}

// ---- Queries ---------------------------------------------------------------------------------------------------

int32_t Instance::nodeIndexOf(int32_t id) const {
    return graph ? graph->nodeIndex(id) : -1;
}

int32_t Instance::stateMachineIndex(const std::string& name) const {
    if (!graph)
        return -1;
    for (size_t i = 0; i < graph->nodes.size(); ++i) {
        const Graph::Node& node = graph->nodes[i];
        if (node.kind == Graph::StateMachine && (name.empty() || node.name == name))
            return int32_t(i);
    }
    return -1;
}

std::string Instance::currentStateName(const std::string& machine) const {
    const int32_t i = stateMachineIndex(machine);
    if (i < 0 || size_t(i) >= nodeStates.size())
        return {};
    const int32_t state = nodeStates[size_t(i)].state;
    const auto& states = graph->nodes[size_t(i)].states;
    return state >= 0 && size_t(state) < states.size() ? states[size_t(state)].name : std::string();
}

float Instance::timeInState(const std::string& machine) const {
    const int32_t i = stateMachineIndex(machine);
    if (i < 0 || size_t(i) >= nodeStates.size() || nodeStates[size_t(i)].state < 0)
        return 0.0f;
    return nodeStates[size_t(i)].timeInState;
}

bool Instance::isTransitioning(const std::string& machine) const {
    const int32_t i = stateMachineIndex(machine);
    return i >= 0 && size_t(i) < nodeStates.size() && nodeStates[size_t(i)].blending;
}

float Instance::nodeWeight(int32_t id) const {
    const int32_t i = nodeIndexOf(id);
    if (i < 0 || size_t(i) >= nodeStates.size() || nodeStates[size_t(i)].lastTick != tick)
        return 0.0f;
    return nodeStates[size_t(i)].weight;
}

float Instance::nodeTime(int32_t id) const {
    const int32_t i = nodeIndexOf(id);
    return i >= 0 && size_t(i) < nodeStates.size() ? nodeStates[size_t(i)].time : 0.0f;
}

std::pair<float, float> Instance::blendSpacePosition(int32_t id) const {
    const int32_t i = nodeIndexOf(id);
    if (i < 0 || size_t(i) >= nodeStates.size())
        return {0.0f, 0.0f};
    return {nodeStates[size_t(i)].axisValues[0], nodeStates[size_t(i)].axisValues[1]};
}

MotionMatchingState* Instance::motionMatchingState(int32_t id) const {
    if (!graph)
        return nullptr;
    for (size_t i = 0; i < graph->nodes.size() && i < nodeStates.size(); ++i) {
        const Graph::Node& node = graph->nodes[i];
        if (node.kind != Graph::MotionMatching)
            continue;
        if (id == 0 && nodeStates[i].motionState)
            return nodeStates[i].motionState.get();
        if (id != 0 && node.id == id)
            return nodeStates[i].motionState.get();
    }
    return nullptr;
}

const std::vector<ClipMarker>* Instance::syncMarkers(const std::string& clip) const {
    const ClipSettings* entry = clipSettings ? findByName(*clipSettings, clip) : nullptr;
    return entry && !entry->markers.empty() ? &entry->markers : nullptr;
}

const RootMotionSettings* Instance::rootMotionSettings(const std::string& clip) const {
    const ClipSettings* entry = clipSettings ? findByName(*clipSettings, clip) : nullptr;
    return entry && entry->rootMotion.enabled ? &entry->rootMotion : nullptr;
}

SyncPosition Instance::syncGroupPosition(const std::string& group) const {
    auto found = syncGroups.find(group);
    return found != syncGroups.end() ? found->second.leaderPosition : SyncPosition();
}

std::string Instance::syncGroupLeader(const std::string& group) const {
    auto found = syncGroups.find(group);
    if (!graph || found == syncGroups.end())
        return {};
    const int32_t leader = found->second.leaderNode;
    if (leader < 0 || size_t(leader) >= graph->nodes.size())
        return {};
    const Graph::Node& node = graph->nodes[size_t(leader)];
    return node.name.empty() ? std::to_string(node.id) : node.name;
}

// ---- Motion matching, least form -------------------------------------------------------------------------------

void Instance::updateTrajectory(float dt) {
    (void)dt; // the trajectory is kept but not advanced until motion matching runs
}

void Instance::setMotionInput(const MotionInput& input) {
    if (!motionInput)
        motionInput = std::make_shared<MotionInput>();
    *motionInput = input;
    hasMotionInput = true;
}

void Instance::evaluateMotionMatching(const Graph::Node& node, NodeState& state, float dt, EvaluatedPose& out,
                                      bool restarted) {
    (void)node;
    (void)state;
    (void)dt;
    (void)restarted;
    restPose(out); // no pose search database is played yet
}

} // namespace Anim
