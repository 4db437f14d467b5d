// Graph evaluation: a recursive walk from the output node through each node's inputs.
//
// Only nodes that contribute are evaluated; a node read by several parents is evaluated each time, but its time
// advances once per update (a second evaluation in the same update runs with dt 0) and it keeps the largest
// weight it was asked for. A node that sat out an update restarts on its next evaluation. Assets are resolved
// into the node's state on its first evaluation and never again. Below 48 levels of nesting every node gives the
// rest pose (a valid graph has no cycles and never gets near).
//
// Intermediate poses come from a per-instance stack of scratch records, two per nesting level, so a steady graph
// allocates nothing once its poses have grown to the model's size.

#include "anim/AnimInstance.h"

#include "anim/AnimAssets.h"
#include "anim/BoneNames.h"
#include "anim/PoseAsset.h"
#include "anim/PoseOps.h"
#include "anim/RigAssets.h"
#include "assets/Assets.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace Anim {

namespace {

constexpr int32_t kMostDepth = 48;

/// Curve values of a mix by t; no work when both sides are empty.
void mixCurves(std::map<std::string, float>& a, const std::map<std::string, float>& b, float t) {
    if (a.empty() && b.empty())
        return;
    blendCurveValues(a, b, t, a);
}

/// `out` = blend(out, b, t) with curves and root motion.
void mixInto(EvaluatedPose& out, const EvaluatedPose& b, float t) {
    if (b.pose.translations.size() >= out.pose.translations.size())
        out.pose.blend(b.pose, t, out.pose);
    mixCurves(out.curves, b.curves, t);
    out.rootMotion.blend(b.rootMotion, t);
}

} // namespace

EvaluatedPose& Instance::scratch(int slot) {
    const size_t index = size_t(std::max(depth, 0)) * 2 + size_t(slot);
    while (scratch_.size() <= index)
        scratch_.emplace_back();
    return scratch_[index];
}

void Instance::restPose(EvaluatedPose& out) const {
    model->resetPose(out.pose);
    out.curves.clear();
    out.rootMotion = RootMotionDelta();
}

void Instance::evaluate(int32_t nodeIndex, float dt, float weight, EvaluatedPose& out) {
    out.curves.clear();
    out.rootMotion = RootMotionDelta();
    if (!graph || nodeIndex < 0 || size_t(nodeIndex) >= graph->nodes.size() ||
        size_t(nodeIndex) >= nodeStates.size() || depth > kMostDepth) {
        restPose(out);
        return;
    }
    const Graph::Node& node = graph->nodes[size_t(nodeIndex)];
    NodeState& state = nodeStates[size_t(nodeIndex)];
    if (state.lastTick == tick)
        dt = 0.0f;
    state.weight = std::max(state.weight, weight);
    const bool restarted = state.lastTick + 1 < tick;
    state.lastTick = tick;
    prepareNode(node, state);
    if (restarted) {
        state.time = 0.0f;
        state.player.time = 0.0f;
        state.player.sampleClock.clear();
        state.player.previousTime.clear();
        state.selectWeights.clear();
    }
    ++depth;
    evaluateKind(nodeIndex, node, state, dt, weight, out, restarted);
    --depth;
}

void Instance::evaluateInput(const Graph::Node& node, size_t inputIndex, float dt, float weight, EvaluatedPose& out) {
    const int32_t id = inputIndex < node.inputs.size() ? node.inputs[inputIndex] : 0;
    const int32_t index = id != 0 ? nodeIndexOf(id) : -1;
    if (index < 0) {
        restPose(out);
        return;
    }
    evaluate(index, dt, weight, out);
}

void Instance::prepareNode(const Graph::Node& node, NodeState& state) {
    if (state.prepared)
        return;
    state.prepared = true;
    switch (node.kind) {
    case Graph::BlendSpaceNode:
    case Graph::AimOffset:
        state.blendSpace = node.blendSpace ? std::shared_ptr<const BlendSpace>(node.blendSpace) : loadBlendSpace(node.asset);
        break;
    case Graph::Mirror:
        state.mirrorTable = loadMirrorTable(node.asset);
        if (!state.mirrorTable)
            state.mirrorTable = std::make_shared<const MirrorTable>(buildMirrorTable(*model));
        break;
    case Graph::PoseAssetNode:
        state.poseAsset = loadPoseAsset(node.asset);
        break;
    case Graph::CompositeNode:
        if (!node.asset.empty()) {
            auto composite = std::make_shared<Composite>();
            std::string resolved, error;
            if (Assets::resolveContained(node.asset, resolved, &error) &&
                readCompositeFile(*composite, resolved, &error))
                state.composite = std::move(composite);
            else
                Log::print(1, "LogAsset", "Composite %s: %s", node.asset.c_str(), error.c_str());
        }
        break;
    case Graph::Layered:
        state.boneWeights = boneMaskWeights(*model, model->findNode(node.bone), node.blendDepth);
        break;
    case Graph::Clip:
        state.clip = model->findClip(node.clip);
        break;
    case Graph::ControlRig:
        state.controlRig = loadControlRig(node.asset);
        break;
    default:
        break;
    }
}

void Instance::evaluateKind(int32_t index, const Graph::Node& node, NodeState& state, float dt, float w,
                            EvaluatedPose& out, bool restarted) {
    auto alphaOf = [&]() {
        return node.alphaParam.empty() ? node.alpha : floatParameter(node.alphaParam, node.alpha);
    };
    switch (node.kind) {
    case Graph::Rest:
        restPose(out);
        break;
    case Graph::Clip:
        evaluateClip(index, node, state, dt, w, out, restarted);
        break;
    case Graph::CompositeNode:
        evaluateComposite(node, state, dt, w, out, restarted);
        break;
    case Graph::BlendSpaceNode:
        evaluateBlendSpaceNode(index, node, state, dt, w, out);
        break;
    case Graph::Blend: {
        const float a = alphaOf();
        if (!(a > 0.0f)) {
            evaluateInput(node, 0, dt, w, out);
        } else if (a >= 1.0f) {
            evaluateInput(node, 1, dt, w, out);
        } else {
            evaluateInput(node, 0, dt, (1.0f - a) * w, out);
            EvaluatedPose& b = scratch(0);
            evaluateInput(node, 1, dt, a * w, b);
            mixInto(out, b, a);
        }
        break;
    }
    case Graph::Select: {
        const size_t n = node.inputs.size();
        if (n == 0) {
            restPose(out);
            break;
        }
        const float v = std::round(floatParameter(node.param, 0.0f));
        const size_t chosen = v > 0.0f ? size_t(std::min(v, float(n - 1))) : 0; // NaN and negatives pick 0
        std::vector<float>& weights = state.selectWeights;
        if (weights.size() != n) {
            weights.assign(n, 0.0f);
            weights[chosen] = 1.0f;
        }
        const float step = node.blendTime > 0.0f ? dt / node.blendTime : 1.0f;
        float sum = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            weights[i] = i == chosen ? std::min(1.0f, weights[i] + step) : std::max(0.0f, weights[i] - step);
            sum += weights[i];
        }
        if (sum <= 1e-6f) {
            weights[chosen] = 1.0f;
            sum = 1.0f;
        }
        float total = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            const float p = weights[i] / sum;
            if (!(p > 0.0f))
                continue;
            if (total <= 0.0f) {
                evaluateInput(node, i, dt, p * w, out);
                total = p;
                continue;
            }
            EvaluatedPose& second = scratch(0);
            evaluateInput(node, i, dt, p * w, second);
            total += p;
            mixInto(out, second, p / total);
        }
        break;
    }
    case Graph::Additive: {
        evaluateInput(node, 0, dt, w, out);
        float a = alphaOf();
        if (!(a > 0.0f))
            break;
        a = std::min(a, 1.0f);
        EvaluatedPose& additive = scratch(0);
        evaluateInput(node, 1, dt, a * w, additive);
        EvaluatedPose& reference = scratch(1);
        model->resetPose(reference.pose);
        const int32_t refClip = node.refClip.empty() ? -1 : model->findClip(node.refClip);
        if (refClip >= 0)
            model->sampleClip(refClip, node.refTime, reference.pose, false);
        if (node.meshSpace) {
            makeAdditiveMeshSpace(*model, boneOrder, additive.pose, reference.pose, reference.pose);
            applyAdditiveMeshSpace(*model, boneOrder, out.pose, reference.pose, a, out.pose);
        } else {
            makeAdditive(additive.pose, reference.pose, reference.pose);
            applyAdditive(out.pose, reference.pose, a, out.pose);
        }
        for (const auto& [name, value] : additive.curves)
            out.curves[name] += value * a;
        break;
    }
    case Graph::Layered: {
        evaluateInput(node, 0, dt, w, out);
        float a = alphaOf();
        if (!(a > 0.0f) || state.boneWeights.empty())
            break;
        a = std::min(a, 1.0f);
        EvaluatedPose& layer = scratch(0);
        evaluateInput(node, 1, dt, a * w, layer);
        if (node.meshSpace)
            blendPerBoneMeshSpace(*model, boneOrder, out.pose, layer.pose, state.boneWeights, a, out.pose);
        else
            blendPerBone(out.pose, layer.pose, state.boneWeights, a, out.pose);
        for (const auto& [name, value] : layer.curves) {
            float& current = out.curves[name];
            current += (value - current) * a;
        }
        break;
    }
    case Graph::AimOffset: {
        evaluateInput(node, 0, dt, w, out);
        float a = alphaOf();
        if (a < 0.0f || !state.blendSpace || !(a != 0.0f))
            break;
        a = std::min(a, 1.0f);
        state.axisValues[0] = floatParameter(node.paramX, 0.0f);
        state.axisValues[1] = floatParameter(node.paramY, 0.0f);
        EvaluatedPose& offset = scratch(0);
        model->resetPose(offset.pose);
        evaluateAimOffset(*model, boneOrder, *state.blendSpace, {state.axisValues[0], state.axisValues[1]}, 0.0f,
                          offset.pose);
        if (state.blendSpace->meshSpace)
            applyAdditiveMeshSpace(*model, boneOrder, out.pose, offset.pose, a, out.pose);
        else
            applyAdditive(out.pose, offset.pose, a, out.pose);
        break;
    }
    case Graph::Slot:
        evaluateInput(node, 0, dt, w, out);
        applySlotMontages(node.slot, false, out);
        break;
    case Graph::StateMachine:
        updateStateMachine(index, node, state, dt, w, out, restarted);
        break;
    case Graph::SavePose:
        if (state.cachedTick != tick) {
            evaluateInput(node, 0, dt, w, state.lastOutput);
            state.cachedTick = tick;
        }
        out = state.lastOutput;
        break;
    case Graph::UsePose: {
        int32_t source = -1;
        for (size_t i = 0; i < graph->nodes.size(); ++i) {
            if (graph->nodes[i].kind == Graph::SavePose && graph->nodes[i].cache == node.cache) {
                source = int32_t(i);
                break;
            }
        }
        if (source < 0)
            restPose(out);
        else
            evaluate(source, dt, w, out);
        break;
    }
    case Graph::Mirror: {
        evaluateInput(node, 0, dt, w, out);
        if (!state.mirrorTable)
            break;
        const bool mirrored = node.param.empty() || floatParameter(node.param, 0.0f) > 0.5f;
        if (!mirrored)
            break;
        state.mirrorTable->mirrorPose(*model, boneOrder, out.pose, out.pose);
        out.rootMotion.translation.x = -out.rootMotion.translation.x;
        out.rootMotion.yaw = -out.rootMotion.yaw;
        break;
    }
    case Graph::PoseAssetNode: {
        evaluateInput(node, 0, dt, w, out);
        if (!state.poseAsset)
            break;
        for (size_t i = 0; i < state.poseAsset->poses.size(); ++i) {
            const std::string& name = state.poseAsset->poses[i].name;
            float value;
            if (auto p = parameters.find(name); p != parameters.end())
                value = p->second;
            else if (auto c = out.curves.find(name); c != out.curves.end())
                value = c->second;
            else
                continue;
            if (value != 0.0f)
                state.poseAsset->applyPose(*model, int32_t(i), value, out.pose);
        }
        break;
    }
    case Graph::ControlRig: {
        evaluateInput(node, 0, dt, w, out);
        if (!state.controlRig)
            break;
        if (!state.rigState)
            state.rigState = std::make_shared<ControlRigState>();
        const std::shared_ptr<const IKRig> ikRig = ikRigFor(model, state.controlRig->ikRig);
        if (!ikRig)
            break;
        std::shared_ptr<const SkeletonAsset> rigSkeleton = skeleton;
        if (!rigSkeleton && !state.controlRig->skeleton.empty())
            rigSkeleton = loadSkeletonAsset(state.controlRig->skeleton);
        ControlRigContext context;
        context.worldMatrix = worldMatrix;
        context.hasWorld = hasWorld;
        context.groundProbe = groundProbe;
        context.skeleton = rigSkeleton.get();
        context.overrides = &controlOverrides;
        context.deltaTime = dt;
        evaluateControlRig(*model, *ikRig, state.controlRig->controls, context, *state.rigState, out.pose);
        break;
    }
    case Graph::MotionMatching:
        evaluateMotionMatching(node, state, dt, out, restarted);
        break;
    default:
        break; // a kind outside the table leaves the pose as it is
    }
}

std::vector<std::string> nodeInputLabels(int32_t kind) {
    switch (kind) {
    case Graph::Blend:
        return {"A", "B"};
    case Graph::Select:
        return {"0 / False", "1 / True"};
    case Graph::Additive:
        return {"Base", "Additive"};
    case Graph::Layered:
        return {"Base", "Layer"};
    case Graph::AimOffset:
    case Graph::PoseAssetNode:
        return {"Base"};
    case Graph::Slot:
    case Graph::SavePose:
    case Graph::Mirror:
    case Graph::ControlRig:
        return {"Source"};
    default:
        return {};
    }
}

bool parseNodeKind(const std::string& text, int32_t& kind) {
    const int32_t found = Graph::nodeKindFromName(text);
    if (found < 0)
        return false;
    kind = found;
    return true;
}

} // namespace Anim
