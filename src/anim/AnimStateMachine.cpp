// State machines of a graph instance.
//
// A machine plays one state at a time. It enters its entry state the first time it is evaluated and again after
// sitting out an update; no transition is taken in that update, nor in an update with dt 0, and at most one in
// any update. Transitions are walked in file order: the passing one of the highest priority wins, the first among
// equals. Taking one consumes the triggers its conditions read, raises "state_left" then "state_entered", and
// blends from what was on screen: the state left, or, when a blend was still running, a snapshot of the last
// output; an inertial transition instead starts decaying offsets from the last two outputs.
//
// Automatic transitions fire when the state's pose has no more time left than the transition's "remaining" (its
// duration when negative); the time left follows the chain of nodes down to a player and uses the values of the
// previous update, since transitions are chosen before the state's nodes run.

#include "anim/AnimInstance.h"

#include "anim/Composite.h"
#include "anim/PoseOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Anim {

namespace {

const std::string kMachineName = "StateMachine";

bool conditionHolds(const std::string& op, float v, float value) {
    if (op == "true")
        return v > 0.5f;
    if (op == "false")
        return v <= 0.5f;
    if (op == ">")
        return v > value;
    if (op == "<")
        return v < value;
    if (op == ">=")
        return v >= value;
    if (op == "<=")
        return v <= value;
    if (op == "==")
        return std::fabs(v - value) < 1e-5f;
    if (op == "!=")
        return std::fabs(v - value) >= 1e-5f;
    return false;
}

} // namespace

bool Instance::transitionAllowed(const Graph::Transition& transition, int32_t nodeIndex) const {
    for (const Graph::Condition& condition : transition.conditions) {
        if (!conditionHolds(condition.op, floatParameter(condition.param, 0.0f), condition.value))
            return false;
    }
    if (!transition.automatic)
        return true;
    const float r = transition.remaining >= 0.0f ? transition.remaining : transition.duration;
    return r + 1e-5f >= timeRemaining(nodeIndex);
}

float Instance::timeRemaining(int32_t nodeIndex) const {
    constexpr float kEndless = std::numeric_limits<float>::infinity();
    for (int guard = 0; guard < 64; ++guard) {
        if (!graph || nodeIndex < 0 || size_t(nodeIndex) >= graph->nodes.size() ||
            size_t(nodeIndex) >= nodeStates.size())
            return kEndless;
        const Graph::Node& node = graph->nodes[size_t(nodeIndex)];
        const NodeState& state = nodeStates[size_t(nodeIndex)];
        switch (node.kind) {
        case Graph::Clip: {
            const float rate = effectiveRate(node);
            if (state.clip < 0 || !(std::fabs(rate) > 1e-4f))
                return kEndless;
            return std::max(0.0f, model->clips[size_t(state.clip)].duration - state.time) / std::fabs(rate);
        }
        case Graph::BlendSpaceNode: {
            if (!state.blendSpace)
                return kEndless;
            const float length = blendSpaceCycleLength(state.player, *model, *state.blendSpace);
            if (!(length > 0.0f))
                return kEndless;
            return length * (1.0f - state.player.time) / std::max(0.001f, state.player.rateScale);
        }
        case Graph::CompositeNode: {
            if (!state.composite)
                return kEndless;
            const float length = state.composite->duration(*model);
            return std::max(0.0f, length - state.time) / std::max(0.001f, std::fabs(node.rate));
        }
        case Graph::StateMachine:
            if (state.state < 0 || size_t(state.state) >= node.states.size())
                return kEndless;
            nodeIndex = nodeIndexOf(node.states[size_t(state.state)].node);
            break;
        case Graph::UsePose: {
            nodeIndex = -1;
            for (size_t i = 0; i < graph->nodes.size(); ++i) {
                if (graph->nodes[i].kind == Graph::SavePose && graph->nodes[i].cache == node.cache) {
                    nodeIndex = int32_t(i);
                    break;
                }
            }
            break;
        }
        default:
            if (node.inputs.empty() || node.inputs[0] == 0)
                return kEndless;
            nodeIndex = nodeIndexOf(node.inputs[0]);
            break;
        }
    }
    return kEndless;
}

void Instance::updateStateMachine(int32_t index, const Graph::Node& node, NodeState& s, float dt, float w,
                                  EvaluatedPose& out, bool restarted) {
    (void)index;
    if (node.states.empty()) {
        restPose(out);
        return;
    }
    const std::string& machine = node.name.empty() ? kMachineName : node.name;
    if (restarted || s.state < 0 || size_t(s.state) >= node.states.size()) {
        s.state = std::max(0, node.stateIndex(node.entry));
        s.timeInState = 0.0f;
        s.previousState = -1;
        s.fromSnapshot = false;
        s.blending = false;
        s.inertial = false;
        s.blendCurve = 1;
        events.push_back({int32_t(EventType::StateEntered), node.states[size_t(s.state)].name, machine, w});
    } else if (dt > 0.0f) {
        const std::string current = node.states[size_t(s.state)].name;
        const int32_t currentNode = nodeIndexOf(node.states[size_t(s.state)].node);
        const Graph::Transition* chosen = nullptr;
        for (const Graph::Transition& t : node.transitions) {
            if ((t.from != "*" && t.from != current) || t.to == current)
                continue;
            if (chosen && t.priority <= chosen->priority)
                continue;
            if (transitionAllowed(t, currentNode))
                chosen = &t;
        }
        const int32_t target = chosen ? node.stateIndex(chosen->to) : -1;
        if (chosen && target >= 0) {
            for (const Graph::Condition& condition : chosen->conditions) {
                for (const Graph::Parameter& p : graph->parameters) {
                    if (p.name == condition.param && p.type == Graph::Trigger)
                        parameters[p.name] = 0.0f;
                }
            }
            const bool wasBlending = s.blending;
            s.blendElapsed = 0.0f;
            s.blendDuration = chosen->duration;
            s.blendCurve = chosen->curve;
            s.blending = chosen->duration > 0.0f;
            s.inertialStarted = false;
            s.inertial = false;
            s.previousState = -1;
            s.fromSnapshot = false;
            if (chosen->inertial && chosen->duration > 0.0f && !s.lastOutput.pose.translations.empty()) {
                s.inertial = true;
                s.inertialSource = s.lastOutput.pose;
                s.inertialPrevious = s.previousOutput.translations.size() == s.lastOutput.pose.translations.size()
                                         ? s.previousOutput
                                         : s.lastOutput.pose;
                s.inertialDeltaTime = s.previousDeltaTime;
            } else if (wasBlending) {
                s.fromSnapshot = true;
                s.snapshot = s.lastOutput;
            } else {
                s.previousState = s.state;
            }
            events.push_back({int32_t(EventType::StateLeft), current, machine, w});
            s.state = target;
            s.timeInState = 0.0f;
            events.push_back({int32_t(EventType::StateEntered), node.states[size_t(target)].name, machine, w});
        }
    }

    s.timeInState += dt;
    float m = 1.0f;
    if (s.blending) {
        s.blendElapsed += dt;
        m = blendCurveValue(s.blendCurve, s.blendDuration > 0.0f ? s.blendElapsed / s.blendDuration : 1.0f);
        if (s.blendElapsed >= s.blendDuration)
            s.blending = false;
    }
    const int32_t n = nodeIndexOf(node.states[size_t(s.state)].node);
    if (s.inertial && s.blending) {
        if (n >= 0)
            evaluate(n, dt, w, out);
        else
            restPose(out);
        if (!s.inertialStarted && out.pose.translations.size() == s.inertialSource.translations.size()) {
            s.inertialization.start(s.inertialSource, s.inertialPrevious, s.inertialDeltaTime, out.pose,
                                    s.blendDuration);
            s.inertialStarted = true;
        }
        if (s.inertialStarted)
            s.inertialization.apply(out.pose, s.blendElapsed);
    } else {
        if (n >= 0)
            evaluate(n, dt, m * w, out);
        else
            restPose(out);
        if (m < 1.0f) {
            EvaluatedPose& source = scratch(0);
            const int32_t previous = s.previousState >= 0 && size_t(s.previousState) < node.states.size()
                                         ? nodeIndexOf(node.states[size_t(s.previousState)].node)
                                         : -1;
            if (s.fromSnapshot)
                source = s.snapshot;
            else if (previous >= 0 && previous != n)
                evaluate(previous, dt, (1.0f - m) * w, source);
            else
                source = s.lastOutput.pose.translations.empty() ? out : s.lastOutput;
            if (source.pose.translations.size() == out.pose.translations.size()) {
                source.pose.blend(out.pose, m, out.pose);
                if (!source.curves.empty() || !out.curves.empty())
                    blendCurveValues(source.curves, out.curves, m, out.curves);
                RootMotionDelta motion = source.rootMotion;
                motion.blend(out.rootMotion, m);
                out.rootMotion = motion;
            }
        }
    }
    if (dt > 0.0f) {
        std::swap(s.previousOutput, s.lastOutput.pose);
        s.previousDeltaTime = dt;
    }
    s.lastOutput = out;
}

} // namespace Anim
