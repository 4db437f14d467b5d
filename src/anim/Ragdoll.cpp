// Ragdolls made from a model alone.
//
// Every skinned character can fall as a ragdoll, also when nobody made a
// physics asset for it. A model that carries the standard humanoid bone
// names gets the fixed 11-body humanoid ragdoll (hips, chest, head, thighs,
// shins, upper arms and forearms) with absolute sizes and masses. Any other
// model gets one generated from its rest pose: every skinned bone that is
// not a rig aid becomes a capsule from the bone to its tip (the child
// lying furthest along the bone's incoming direction, or a guess from the
// parent's distance for a leaf), heads become spheres, sizes follow the
// model's height measured against a 1.8 m person, masses follow volume.
// Bodies hang from the body of their nearest ancestor with limits chosen
// by body part, and bodies that overlap at rest never collide.
//
// All positions are taken in the model's world frame at rest: the import
// transform times each node's model-space matrix, rotations with the scale
// removed. Shapes are stored in each bone's own frame.
//
// The automatic asset of a model is made on its first request and kept in a
// cache keyed by the model's address but holding only a weak reference to
// it, so a model freed and another allocated at the same address gets its
// own asset, and the cache never keeps a model alive.

#include "anim/Ragdoll.h"

#include "anim/Animator.h"
#include "anim/BoneNames.h"
#include "anim/PoseOps.h"
#include "anim/QuatMath.h"
#include "anim/RootMotion.h"
#include "assets/model/Model.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace Anim {

using AnimMath::inverse;
using AnimMath::rotate;

namespace {

/// World position and scale-free world rotation of every node at rest.
struct RestFrames {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec4> rotations;
};

RestFrames restFrames(const ModelAsset& model) {
    std::vector<glm::mat4> matrices(model.nodes.size(), glm::mat4(1.0f));
    model.globalMatrices(model.restPose(), matrices);
    RestFrames frames;
    frames.positions.reserve(matrices.size());
    frames.rotations.reserve(matrices.size());
    for (const glm::mat4& local : matrices) {
        const glm::mat4 m = model.rootTransform * local;
        frames.positions.emplace_back(m[3]);
        frames.rotations.push_back(quatFromAxes(glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2])));
    }
    return frames;
}

/// Euler angles in degrees (pitch, yaw, roll) of a unit quaternion, the way
/// GLM extracts them; the body's rotationQuat turns them back.
glm::vec3 eulerDegrees(const glm::vec4& q) {
    const float epsilon = 1.1920929e-7f;
    const float py = 2.0f * (q.y * q.z + q.w * q.x);
    const float px = q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z;
    const float pitch =
        std::fabs(px) <= epsilon && std::fabs(py) <= epsilon ? 2.0f * std::atan2(q.x, q.w) : std::atan2(py, px);
    const float yaw = std::asin(std::clamp(2.0f * (q.w * q.y - q.x * q.z), -1.0f, 1.0f));
    const float ry = 2.0f * (q.x * q.y + q.w * q.z);
    const float rx = q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z;
    const float roll = std::fabs(rx) <= epsilon && std::fabs(ry) <= epsilon ? 0.0f : std::atan2(ry, rx);
    return glm::vec3(pitch, yaw, roll) * 57.29578f;
}

/// v / |v|, or the fallback for a vector too short to have a direction.
glm::vec3 unitOr(const glm::vec3& v, const glm::vec3& fallback, float shortest = 0.0f) {
    const float length = glm::length(v);
    return length > shortest && std::isfinite(length) ? v / length : fallback;
}

PhysicsAsset::Joint jointBetween(const std::string& parent, const std::string& child, float swing, float twist,
                                 const glm::vec3& twistAxis) {
    PhysicsAsset::Joint joint;
    joint.parent = parent;
    joint.child = child;
    joint.swing1 = joint.swing2 = swing;
    joint.twistMin = -twist;
    joint.twistMax = twist;
    joint.twistAxis = twistAxis;
    joint.collide = false;
    return joint;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

/// Rig aids that get no body: twist, IK, control, socket and end bones.
bool isHelperBone(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (containsAny(lower, {"twist", "roll", "_ik", "ik_", "ctrl", "_end", "end_", "nub", "socket", "weapon", "prop",
                            "attach", "dummy", "helper", "corrective"}))
        return true;
    if (lower == "root" || lower == "armature" || lower == "skeleton")
        return true;
    return lower.size() > 2 && lower.compare(lower.size() - 3, 3, "end") == 0;
}

/// Fraction of the size scale a capsule's radius may reach, by body part.
float radiusFactor(int32_t part) {
    static const float factors[12] = {0.13f, 0.05f,  0.1f,  0.08f,  0.06f, 0.045f,
                                      0.03f, 0.045f, 0.05f, 0.045f, 0.04f, 0.05f};
    return part >= 0 && part < 12 ? factors[part] : 0.05f;
}

/// The model's height against a 1.8 m person, 1/18 for models under 10 cm,
/// at most 20.
float sizeScale(const ModelAsset& model) {
    const float h = (model.boundsMax.y - model.boundsMin.y) * model.scale;
    if (!(h >= 0.1f)) // also NaN
        return 1.0f / 18.0f;
    return std::min(20.0f, h / 1.8f);
}

struct AutomaticAsset {
    std::weak_ptr<const ModelAsset> model;
    std::shared_ptr<const PhysicsAsset> asset;
};

std::map<const ModelAsset*, AutomaticAsset>& automaticAssets() {
    static std::map<const ModelAsset*, AutomaticAsset> assets;
    return assets;
}

} // namespace

BodyPart boneBodyPart(const std::string& name) {
    std::string stem;
    boneSide(name, &stem);
    struct Rule {
        std::initializer_list<const char*> words;
        BodyPart part;
    };
    static const Rule rules[] = {
        {{"head"}, Head},
        {{"neck"}, Neck},
        {{"hips", "pelvis", "spine", "chest", "torso", "abdomen", "hip"}, Torso},
        {{"upleg", "thigh", "upperleg"}, UpperLeg},
        {{"calf", "shin", "lowerleg", "knee", "leg"}, LowerLeg},
        {{"toe", "ball"}, Toe},
        {{"foot", "ankle"}, Foot},
        {{"clavicle", "shoulder", "collar"}, Clavicle},
        {{"forearm", "lowerarm", "elbow"}, Forearm},
        {{"upperarm", "arm"}, UpperArm},
        {{"hand", "wrist", "palm"}, Hand},
    };
    for (const Rule& rule : rules)
        if (containsAny(stem, rule.words))
            return rule.part;
    return OtherPart;
}

// The humanoid ragdoll ------------------------------------------------------------

PhysicsAsset humanoidPhysicsAsset(const ModelAsset& model) {
    const std::vector<HumanoidBody>& table = Animator::humanoidBodies();
    for (const HumanoidBody& row : table)
        if (model.findNode(row.bone) < 0 || (!row.endBone.empty() && model.findNode(row.endBone) < 0))
            return PhysicsAsset();
    const RestFrames frames = restFrames(model);
    PhysicsAsset asset;
    asset.name = "Humanoid";
    asset.model = model.name;
    asset.selfCollision = true;
    const glm::vec3 chest = frames.positions[size_t(model.findNode("Spine1"))];
    for (const HumanoidBody& row : table) {
        const int32_t node = model.findNode(row.bone);
        const glm::vec3 p = frames.positions[size_t(node)];
        glm::vec3 tip;
        if (row.endBone.empty()) {
            const glm::vec3 d = p - chest;
            const float length = glm::length(d);
            tip = length > 0.001f ? p + 0.24f * d / length : p + glm::vec3(0.0f, 0.24f, 0.0f);
        } else {
            tip = frames.positions[size_t(model.findNode(row.endBone))];
        }
        const glm::vec3 d = tip - p;
        const float length = std::max(0.05f, glm::length(d));
        const glm::vec3 u = unitOr(rotate(inverse(frames.rotations[size_t(node)]), d), glm::vec3(0.0f, 1.0f, 0.0f));

        PhysicsAsset::Body body;
        body.bone = row.bone;
        body.shape = PhysicsAsset::Capsule;
        body.radius = std::min(row.radius, 0.45f * length);
        body.length = std::max(0.04f, length - 2.0f * body.radius);
        body.center = u * length * 0.5f;
        body.rotation = eulerDegrees(rotationFromUp(u));
        body.mass = row.mass;
        asset.bodies.push_back(body);
        if (row.parent >= 0 && size_t(row.parent) < table.size())
            asset.constraints.push_back(
                jointBetween(table[size_t(row.parent)].bone, row.bone, row.swing, row.twist, u));
    }
    return asset;
}

// The generated ragdoll --------------------------------------------------------

PhysicsAsset generatePhysicsAsset(const ModelAsset& model, const RagdollOptions& options) {
    PhysicsAsset asset;
    asset.name = model.name.empty() ? std::string("PhysicsAsset") : model.name + "_Physics";
    asset.model = model.name;
    asset.selfCollision = true;
    const size_t count = model.nodes.size();
    if (count == 0)
        return asset;

    std::vector<uint8_t> skinned(count, model.skins.empty() ? 1 : 0);
    for (const ModelSkin& skin : model.skins)
        for (int32_t joint : skin.joints)
            if (joint >= 0 && size_t(joint) < count)
                skinned[size_t(joint)] = 1;
    const RestFrames frames = restFrames(model);
    const float s = sizeScale(model);
    const float near = 0.001f * s;
    std::unordered_map<std::string, int32_t> bodyOfBone;
    std::vector<int32_t> bodyNodes;

    for (int32_t b : hierarchyOrder(model)) {
        if (b < 0 || size_t(b) >= count || !skinned[size_t(b)])
            continue;
        const ModelNode& node = model.nodes[size_t(b)];
        if (node.name.empty() || (options.skipHelperBones && isHelperBone(node.name)))
            continue;
        if (bodyOfBone.count(node.name)) // one body per bone name: a repeated name keeps the first
            continue;
        const BodyPart part = boneBodyPart(node.name);
        const glm::vec3 p = frames.positions[size_t(b)];

        int32_t ancestor = node.parent;
        for (size_t steps = 0;
             ancestor >= 0 && size_t(ancestor) < count && !skinned[size_t(ancestor)] && steps <= count; ++steps)
            ancestor = model.nodes[size_t(ancestor)].parent;
        const bool hasAncestor = ancestor >= 0 && size_t(ancestor) < count && skinned[size_t(ancestor)];
        float a = 0.0f;
        glm::vec3 dir(0.0f, 1.0f, 0.0f);
        if (hasAncestor) {
            a = glm::distance(p, frames.positions[size_t(ancestor)]);
            if (a >= near)
                dir = (p - frames.positions[size_t(ancestor)]) / a;
        }

        bool hasTip = false;
        glm::vec3 tip(0.0f);
        float best = 0.0f;
        for (int32_t child : node.children) {
            if (child < 0 || size_t(child) >= count || !skinned[size_t(child)])
                continue;
            const glm::vec3 to = frames.positions[size_t(child)] - p;
            const float distance = glm::length(to);
            if (!(distance >= near))
                continue;
            const float along = glm::dot(to / distance, dir);
            if (!hasTip || along > best) {
                hasTip = true;
                best = along;
                tip = frames.positions[size_t(child)];
            }
        }
        if (!hasTip) {
            float base = hasAncestor ? a : 0.2f * s;
            base *= part == Head ? 0.9f : 0.5f;
            tip = p + dir * std::min(0.3f * s, std::max(0.05f * s, base));
        }

        const glm::vec3 d = tip - p;
        const float t = glm::length(d);
        if (!(t >= 0.0001f) || (t < options.minLength * s && part != Head))
            continue;
        const glm::vec3 u = unitOr(rotate(inverse(frames.rotations[size_t(b)]), d / t), glm::vec3(0.0f, 1.0f, 0.0f));

        PhysicsAsset::Body body;
        body.bone = node.name;
        float volume = 0.0f;
        const float pi = 3.14159265f;
        if (part == Head) {
            const float reach = std::min(0.25f * s, t);
            body.shape = PhysicsAsset::Sphere;
            body.radius = std::min(0.13f * s, std::max(0.07f * s, 0.6f * reach));
            body.center = u * std::min(body.radius, reach * 0.5f);
            volume = 4.0f / 3.0f * pi * body.radius * body.radius * body.radius;
        } else {
            const float m = 0.01f * s;
            const float r0 = part == Torso ? std::max(t, m) : std::max(m, 0.45f * t);
            const float factor = part == Torso ? 0.13f : radiusFactor(part);
            body.shape = PhysicsAsset::Capsule;
            body.radius = std::min(r0, factor * s);
            body.length = std::max(m, t - 2.0f * body.radius);
            body.center = u * t * 0.5f;
            body.rotation = eulerDegrees(rotationFromUp(u));
            volume = pi * body.radius * body.radius * body.length +
                     4.0f / 3.0f * pi * body.radius * body.radius * body.radius;
        }
        body.mass = std::max(0.3f, volume * options.density);
        if (!std::isfinite(body.mass)) // a density of infinity or NaN
            body.mass = 0.3f;
        bodyOfBone[node.name] = int32_t(asset.bodies.size());
        bodyNodes.push_back(b);
        asset.bodies.push_back(body);
    }

    double sum = 0.0;
    for (const PhysicsAsset::Body& body : asset.bodies)
        sum += body.mass;
    if (options.totalMass > 0.0f && sum > 0.0)
        for (PhysicsAsset::Body& body : asset.bodies)
            body.mass = float(double(body.mass) * double(options.totalMass) / sum);

    // Joints: each body hangs from the body of its nearest ancestor bone.
    std::vector<int32_t> parentOf(asset.bodies.size(), -1);
    for (size_t i = 0; i < asset.bodies.size(); ++i) {
        const PhysicsAsset::Body& body = asset.bodies[i];
        const int32_t start = model.findNode(body.bone);
        size_t steps = 0;
        for (int32_t n = start >= 0 ? model.nodes[size_t(start)].parent : -1; n >= 0 && steps <= count;
             n = model.nodes[size_t(n)].parent, ++steps) {
            auto found = bodyOfBone.find(model.nodes[size_t(n)].name);
            if (found != bodyOfBone.end()) {
                parentOf[i] = found->second;
                break;
            }
        }
        if (parentOf[i] < 0)
            continue;
        const auto [swing, twist] = defaultJointLimits(boneBodyPart(body.bone));
        const glm::vec3 axis =
            body.shape == PhysicsAsset::Sphere ? body.center : rotate(body.rotationQuat(), glm::vec3(0.0f, 1.0f, 0.0f));
        asset.constraints.push_back(jointBetween(asset.bodies[size_t(parentOf[i])].bone, body.bone, swing, twist,
                                                 unitOr(axis, glm::vec3(0.0f, 1.0f, 0.0f), 0.00001f)));
    }

    // Bodies that overlap at rest never collide (joined ones already do not).
    struct WorldSegment {
        glm::vec3 a, b;
        float radius;
    };
    std::vector<WorldSegment> segments;
    segments.reserve(asset.bodies.size());
    for (size_t i = 0; i < asset.bodies.size(); ++i) {
        const PhysicsAsset::Body::Segment local = asset.bodies[i].segment();
        const size_t node = size_t(bodyNodes[i]);
        segments.push_back({frames.positions[node] + rotate(frames.rotations[node], local.a),
                            frames.positions[node] + rotate(frames.rotations[node], local.b), local.radius});
    }
    for (size_t i = 0; i < segments.size(); ++i)
        for (size_t j = i + 1; j < segments.size(); ++j) {
            if (parentOf[j] == int32_t(i) || parentOf[i] == int32_t(j))
                continue;
            const float gap = segmentDistance(segments[i].a, segments[i].b, segments[j].a, segments[j].b);
            if (gap < segments[i].radius + segments[j].radius + 0.01f * s)
                asset.noCollide.push_back({asset.bodies[i].bone, asset.bodies[j].bone});
        }
    return asset;
}

// The asset of a model -------------------------------------------------------

std::shared_ptr<const PhysicsAsset> physicsAssetFor(const std::shared_ptr<const ModelAsset>& model,
                                                    const std::string& path) {
    if (!path.empty())
        if (auto loaded = loadPhysicsAsset(path))
            return loaded;
    if (!model)
        return nullptr;
    auto& assets = automaticAssets();
    auto found = assets.find(model.get());
    if (found != assets.end()) {
        auto live = found->second.model.lock();
        if (live && live.get() == model.get())
            return found->second.asset;
    }
    PhysicsAsset made = humanoidPhysicsAsset(*model);
    if (made.bodies.empty())
        made = generatePhysicsAsset(*model, RagdollOptions());
    auto asset = std::make_shared<const PhysicsAsset>(std::move(made));
    assets[model.get()] = {model, asset};
    return asset;
}

void clearAutomaticPhysicsAssets() {
    automaticAssets().clear();
}

float segmentDistance(const glm::vec3& a0, const glm::vec3& a1, const glm::vec3& b0, const glm::vec3& b1) {
    const float epsilon = 1e-9f;
    const glm::vec3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
    const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    float s = 0.0f, t = 0.0f;
    if (a <= epsilon && e <= epsilon) {
        s = t = 0.0f;
    } else if (a <= epsilon) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= epsilon) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = glm::dot(d1, d2);
            const float denominator = a * e - b * b;
            s = denominator > epsilon ? std::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    return glm::distance(a0 + d1 * s, b0 + d2 * t);
}

} // namespace Anim
