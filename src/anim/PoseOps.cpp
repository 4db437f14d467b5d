// Pose arithmetic: masks, layered blends and additive poses.
//
// Local-space operations work node by node on the three transform lists.
// Mesh-space operations convert rotations to model space along the
// hierarchy order (parents first), act there, and convert back, so a
// weight of 1 on a child gives it the blend pose's model-space rotation
// whatever its parents did. Additive poses hold translation differences,
// rotation deltas and scale ratios; made in mesh space, their rotation
// deltas are model-space deltas applied on the left.

#include "anim/PoseOps.h"

#include "anim/QuatMath.h"

#include <algorithm>
#include <cmath>

namespace Anim {

using AnimMath::identityQuat;
using AnimMath::inverse;
using AnimMath::mul;
using AnimMath::normalize;

std::vector<float> boneMaskWeights(const ModelAsset& model, int32_t root, int32_t depth) {
    const size_t count = model.nodes.size();
    std::vector<float> weights(count, 0.0f);
    if (root < 0 || size_t(root) >= count)
        return weights;
    std::vector<std::pair<int32_t, int32_t>> stack{{root, 0}};
    size_t visits = 0;
    while (!stack.empty() && visits++ <= count) { // bounded: a broken child cycle cannot hang
        auto [n, level] = stack.back();
        stack.pop_back();
        float w = 1.0f;
        if (depth > 0) {
            float f = float(double(level + 1) / (double(depth) + 1.0));
            w = f < 1.0f ? f : 1.0f;
        }
        weights[size_t(n)] = std::max(weights[size_t(n)], w);
        const std::vector<int32_t>& children = model.nodes[size_t(n)].children;
        for (size_t c = children.size(); c-- > 0;)
            if (children[c] >= 0 && size_t(children[c]) < count)
                stack.push_back({children[c], level + 1});
    }
    return weights;
}

void blendCurveValues(const std::map<std::string, float>& a, const std::map<std::string, float>& b, float t,
                      std::map<std::string, float>& out) {
    std::map<std::string, float> fresh;
    for (const auto& [name, value] : a)
        fresh[name] = value * (1.0f - t);
    for (const auto& [name, value] : b)
        fresh[name] += value * t;
    out = std::move(fresh);
}

std::vector<int32_t> hierarchyOrder(const ModelAsset& model) {
    const size_t count = model.nodes.size();
    std::vector<int32_t> order;
    order.reserve(count);
    std::vector<int32_t> stack;
    if (!model.roots.empty()) {
        for (size_t i = model.roots.size(); i-- > 0;)
            stack.push_back(model.roots[i]);
    } else {
        for (size_t i = count; i-- > 0;)
            if (model.nodes[i].parent < 0)
                stack.push_back(int32_t(i));
    }
    std::vector<uint8_t> seen(count, 0);
    while (!stack.empty()) {
        int32_t n = stack.back();
        stack.pop_back();
        if (n < 0 || size_t(n) >= count || seen[size_t(n)])
            continue; // a node reached twice (a malformed model) is listed once
        seen[size_t(n)] = 1;
        order.push_back(n);
        const std::vector<int32_t>& children = model.nodes[size_t(n)].children;
        for (size_t c = children.size(); c-- > 0;)
            stack.push_back(children[c]);
    }
    return order;
}

namespace {

// Parent index when it names a node, else -1.
int32_t parentOf(const ModelAsset& model, int32_t n) {
    int32_t p = model.nodes[size_t(n)].parent;
    return p >= 0 && size_t(p) < model.nodes.size() ? p : -1;
}

// The pose grown to the node count with rest values (a copy only when short).
const Pose& fullPose(const ModelAsset& model, const Pose& pose, Pose& storage) {
    if (pose.translations.size() >= model.nodes.size() && pose.rotations.size() >= model.nodes.size() &&
        pose.scales.size() >= model.nodes.size())
        return pose;
    storage = model.restPose();
    for (size_t i = 0; i < pose.translations.size() && i < storage.translations.size(); ++i)
        storage.translations[i] = pose.translations[i];
    for (size_t i = 0; i < pose.rotations.size() && i < storage.rotations.size(); ++i)
        storage.rotations[i] = pose.rotations[i];
    for (size_t i = 0; i < pose.scales.size() && i < storage.scales.size(); ++i)
        storage.scales[i] = pose.scales[i];
    return storage;
}

void copyBase(const Pose& base, Pose& out) {
    if (&out != &base)
        out = base;
}

glm::vec3 scaleRatio(const glm::vec3& pose, const glm::vec3& reference) {
    glm::vec3 r;
    for (int a = 0; a < 3; ++a)
        r[a] = std::fabs(reference[a]) > 1e-8f ? pose[a] / reference[a] : 1.0f;
    return r;
}

} // namespace

void globalRotations(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& pose,
                     std::vector<glm::vec4>& out) {
    Pose storage;
    const Pose& p = fullPose(model, pose, storage);
    out.resize(model.nodes.size(), identityQuat);
    for (int32_t n : order) {
        if (n < 0 || size_t(n) >= model.nodes.size())
            continue;
        int32_t parent = parentOf(model, n);
        out[size_t(n)] =
            parent >= 0 ? normalize(mul(out[size_t(parent)], p.rotations[size_t(n)])) : p.rotations[size_t(n)];
    }
}

void localRotations(const ModelAsset& model, const std::vector<int32_t>& order, const std::vector<glm::vec4>& global,
                    Pose& pose) {
    if (pose.rotations.size() < model.nodes.size())
        pose.rotations.resize(model.nodes.size(), identityQuat);
    for (int32_t n : order) {
        if (n < 0 || size_t(n) >= model.nodes.size() || size_t(n) >= global.size())
            continue;
        int32_t parent = parentOf(model, n);
        pose.rotations[size_t(n)] = parent >= 0 && size_t(parent) < global.size()
                                        ? normalize(mul(inverse(global[size_t(parent)]), global[size_t(n)]))
                                        : global[size_t(n)];
    }
}

glm::vec4 nlerpRotation(const glm::vec4& a, const glm::vec4& b, float t) {
    glm::vec4 bb = glm::dot(a, b) < 0.0f ? -b : b;
    glm::vec4 c = a + t * (bb - a);
    float length = std::sqrt(glm::dot(c, c));
    return length > 1e-8f ? c / length : a;
}

glm::vec4 slerpFromIdentity(const glm::vec4& q, float w) {
    return AnimMath::slerpFromIdentity(q, w);
}

void blendPerBone(const Pose& base, const Pose& blend, const std::vector<float>& weights, float alpha, Pose& out) {
    copyBase(base, out);
    const size_t n = std::min({weights.size(), blend.translations.size(), blend.rotations.size(), blend.scales.size(),
                               out.translations.size(), out.rotations.size(), out.scales.size()});
    for (size_t i = 0; i < n; ++i) {
        float c = weights[i] * alpha;
        if (!(c > 0.0f))
            continue;
        out.translations[i] = out.translations[i] * (1.0f - c) + blend.translations[i] * c;
        out.scales[i] = out.scales[i] * (1.0f - c) + blend.scales[i] * c;
        out.rotations[i] = nlerpRotation(out.rotations[i], blend.rotations[i], c);
    }
}

void blendPerBoneMeshSpace(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& base,
                           const Pose& blend, const std::vector<float>& weights, float alpha, Pose& out) {
    Pose baseStorage, blendStorage;
    const Pose& b0 = fullPose(model, base, baseStorage);
    const Pose& b1 = fullPose(model, blend, blendStorage);
    std::vector<glm::vec4> blendGlobal;
    globalRotations(model, order, b1, blendGlobal);
    std::vector<glm::vec4> result(model.nodes.size(), identityQuat);
    Pose r = b0;
    for (int32_t d : order) {
        if (d < 0 || size_t(d) >= model.nodes.size())
            continue;
        const size_t i = size_t(d);
        int32_t parent = parentOf(model, d);
        glm::vec4 p = parent >= 0 ? result[size_t(parent)] : identityQuat;
        float f = i < weights.size() ? weights[i] * alpha : 0.0f;
        glm::vec4 g = normalize(mul(p, b0.rotations[i]));
        if (!(f > 0.0f)) {
            result[i] = g;
            continue;
        }
        result[i] = nlerpRotation(g, blendGlobal[i], f);
        r.rotations[i] = normalize(mul(inverse(p), result[i]));
        r.translations[i] = b0.translations[i] * (1.0f - f) + b1.translations[i] * f;
        r.scales[i] = b0.scales[i] * (1.0f - f) + b1.scales[i] * f;
    }
    r.curves = base.curves;
    r.hasCurves = base.hasCurves;
    out = std::move(r);
}

void makeAdditive(const Pose& pose, const Pose& reference, Pose& out) {
    const size_t n = std::min({pose.translations.size(), reference.translations.size(), pose.rotations.size(),
                               reference.rotations.size(), pose.scales.size(), reference.scales.size()});
    Pose result;
    result.translations.resize(n);
    result.rotations.resize(n);
    result.scales.resize(n);
    for (size_t i = 0; i < n; ++i) {
        result.translations[i] = pose.translations[i] - reference.translations[i];
        result.rotations[i] = normalize(mul(inverse(reference.rotations[i]), pose.rotations[i]));
        result.scales[i] = scaleRatio(pose.scales[i], reference.scales[i]);
    }
    out = std::move(result);
}

void applyAdditive(const Pose& base, const Pose& additive, float weight, Pose& out) {
    copyBase(base, out);
    const size_t n = std::min({additive.translations.size(), additive.rotations.size(), additive.scales.size(),
                               out.translations.size(), out.rotations.size(), out.scales.size()});
    if (!(weight > 0.0f) || n == 0)
        return;
    const float w = weight;
    for (size_t i = 0; i < n; ++i) {
        out.translations[i] += additive.translations[i] * w;
        out.rotations[i] = normalize(mul(out.rotations[i], slerpFromIdentity(additive.rotations[i], w)));
        out.scales[i] = out.scales[i] * (glm::vec3(1.0f - w) + additive.scales[i] * w);
    }
}

void makeAdditiveMeshSpace(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& pose,
                           const Pose& reference, Pose& out) {
    Pose poseStorage, referenceStorage;
    const Pose& p = fullPose(model, pose, poseStorage);
    const Pose& r = fullPose(model, reference, referenceStorage);
    std::vector<glm::vec4> gp, gr;
    globalRotations(model, order, p, gp);
    globalRotations(model, order, r, gr);
    const size_t count = model.nodes.size();
    Pose result;
    result.translations.resize(count);
    result.rotations.resize(count);
    result.scales.resize(count);
    for (size_t i = 0; i < count; ++i) {
        result.translations[i] = p.translations[i] - r.translations[i];
        result.rotations[i] = normalize(mul(gp[i], inverse(gr[i])));
        result.scales[i] = scaleRatio(p.scales[i], r.scales[i]);
    }
    out = std::move(result);
}

void applyAdditiveMeshSpace(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& base,
                            const Pose& additive, float weight, Pose& out) {
    copyBase(base, out);
    const size_t count = model.nodes.size();
    if (!(weight > 0.0f) || additive.rotations.size() < count || additive.translations.size() < count ||
        additive.scales.size() < count)
        return;
    if (out.translations.size() < count || out.rotations.size() < count || out.scales.size() < count) {
        Pose storage;
        out = fullPose(model, out, storage);
    }
    const float w = weight;
    std::vector<glm::vec4> g;
    globalRotations(model, order, out, g);
    for (size_t i = 0; i < count; ++i) {
        g[i] = normalize(mul(slerpFromIdentity(additive.rotations[i], w), g[i]));
        out.translations[i] += additive.translations[i] * w;
        out.scales[i] = out.scales[i] * (glm::vec3(1.0f - w) + additive.scales[i] * w);
    }
    localRotations(model, order, g, out);
}

} // namespace Anim
