// Animator output for drawing and physics: skin matrices, imposed node
// transforms, the humanoid body table and the shadow capsules.
//
// Shadow capsules come from a per-model record cached process-wide (model
// address to node pairs), rebuilt when the model's node storage moves or its
// node count changes and dropped wholesale past 4096 models. A model with
// every humanoid body bone gets one capsule per body; any other model gets up
// to 12 capsules along its longest skinned bone segments.

#include "anim/Animator.h"
#include "anim/QuatMath.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

glm::vec4 matrixRotation(const glm::mat4& m) {
    auto column = [&](int i) {
        glm::vec3 c(m[i]);
        float length = glm::length(c);
        return length > 0.0f ? c / length : c;
    };
    return AnimMath::fromMatrix(column(0), column(1), column(2));
}

glm::vec4 quatMultiply(const glm::vec4& a, const glm::vec4& b) {
    return AnimMath::mul(a, b);
}

void Animator::computeSkinMatrices(int skin, std::vector<glm::mat4>& out) const {
    if (!model || skin < 0 || size_t(skin) >= model->skins.size())
        return;
    const ModelSkin& s = model->skins[size_t(skin)];
    out.resize(s.joints.size(), glm::mat4(0.0f));
    for (size_t j = 0; j < s.joints.size(); ++j) {
        int32_t joint = s.joints[j];
        // Joints past the matrices (a model changed under us) draw unskinned.
        glm::mat4 bone =
            joint >= 0 && size_t(joint) < boneMatrices.size() ? boneMatrices[size_t(joint)] : glm::mat4(1.0f);
        glm::mat4 inverseBind = j < s.inverseBindMatrices.size() ? s.inverseBindMatrices[j] : glm::mat4(1.0f);
        out[j] = bone * inverseBind;
    }
}

void Animator::applyOverrides(const std::vector<int>& nodes, const std::vector<glm::mat4>& matrices) {
    if (!model)
        return;
    const size_t count = model->nodes.size();
    std::vector<int32_t> lookup(count, -1);
    const size_t n = std::min(nodes.size(), matrices.size());
    for (size_t i = 0; i < n; ++i)
        if (nodes[i] >= 0 && size_t(nodes[i]) < count)
            lookup[size_t(nodes[i])] = int32_t(i);
    boneMatrices.resize(count, glm::mat4(0.0f));
    if (pose.translations.size() < count)
        model->resetPose(pose);

    struct Visit {
        int32_t node;
        glm::mat4 parent;
    };
    std::vector<Visit> stack;
    for (size_t i = count; i-- > 0;)
        if (model->nodes[i].parent == -1)
            stack.push_back({int32_t(i), glm::mat4(1.0f)});
    while (!stack.empty()) {
        Visit v = stack.back();
        stack.pop_back();
        const size_t node = size_t(v.node);
        if (lookup[node] >= 0) {
            glm::mat4 local = glm::inverse(v.parent) * matrices[size_t(lookup[node])];
            pose.translations[node] = glm::vec3(local[3]);
            pose.rotations[node] = matrixRotation(local);
        }
        const glm::vec3& t = pose.translations[node];
        const glm::vec4& q = pose.rotations[node];
        const glm::vec3& s = pose.scales[node];
        glm::mat4 local(1.0f);
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        local[0] = glm::vec4(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0) * s.x;
        local[1] = glm::vec4(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0) * s.y;
        local[2] = glm::vec4(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0) * s.z;
        local[3] = glm::vec4(t, 1.0f);
        glm::mat4 matrix = v.parent * local;
        boneMatrices[node] = matrix;
        const std::vector<int32_t>& children = model->nodes[node].children;
        for (size_t c = children.size(); c-- > 0;)
            if (children[c] >= 0 && size_t(children[c]) < count)
                stack.push_back({children[c], matrix});
    }
}

const std::vector<HumanoidBody>& Animator::humanoidBodies() {
    static const std::vector<HumanoidBody> table = {
        {"Hips", "Spine", 0.13f, 12.0f, -1, 0.0f, 0.0f},
        {"Spine1", "Neck1", 0.13f, 14.0f, 0, 25.0f, 20.0f},
        {"Head", "", 0.1f, 5.0f, 1, 35.0f, 40.0f},
        {"LeftUpLeg", "LeftLeg", 0.08f, 8.0f, 0, 60.0f, 20.0f},
        {"LeftLeg", "LeftFoot", 0.06f, 4.0f, 3, 50.0f, 5.0f},
        {"RightUpLeg", "RightLeg", 0.08f, 8.0f, 0, 60.0f, 20.0f},
        {"RightLeg", "RightFoot", 0.06f, 4.0f, 5, 50.0f, 5.0f},
        {"LeftArm", "LeftForeArm", 0.05f, 2.5f, 1, 75.0f, 40.0f},
        {"LeftForeArm", "LeftHand", 0.045f, 1.5f, 7, 60.0f, 30.0f},
        {"RightArm", "RightForeArm", 0.05f, 2.5f, 1, 75.0f, 40.0f},
        {"RightForeArm", "RightHand", 0.045f, 1.5f, 9, 60.0f, 30.0f},
    };
    return table;
}

// ---- Shadow capsules ---------------------------------------------------------------------

namespace {

struct CapsuleRig {
    const ModelNode* nodeData = nullptr; ///< identity of the node list when built
    size_t nodeCount = 0;
    bool humanoid = false;
    int32_t spine1 = -1;
    std::vector<std::pair<int32_t, int32_t>> pairs; ///< bone, end bone (-1 none) per table row
};

struct CapsuleCache {
    std::mutex mutex;
    std::unordered_map<const ModelAsset*, CapsuleRig> rigs;
};

CapsuleCache& capsuleCache() {
    static CapsuleCache cache;
    return cache;
}

void rebuildRig(const ModelAsset& model, CapsuleRig& rig) {
    rig.nodeData = model.nodes.data();
    rig.nodeCount = model.nodes.size();
    rig.humanoid = true;
    rig.pairs.clear();
    auto fail = [&] {
        rig.humanoid = false;
        rig.pairs.clear();
    };
    for (const HumanoidBody& body : Animator::humanoidBodies()) {
        int32_t bone = model.findNode(body.bone);
        int32_t end = -1;
        if (!body.endBone.empty())
            end = model.findNode(body.endBone);
        if (bone < 0 || (!body.endBone.empty() && end < 0))
            return fail();
        rig.pairs.push_back({bone, end});
    }
    rig.spine1 = model.findNode("Spine1");
    if (rig.spine1 < 0)
        fail();
}

glm::vec3 position(const glm::mat4& world, const glm::mat4& bone) {
    return glm::vec3(world * glm::vec4(glm::vec3(bone[3]), 1.0f));
}

} // namespace

void gatherShadowCapsules(const ModelAsset& model, const std::vector<glm::mat4>& boneMatrices, const glm::mat4& world,
                          float scale, std::vector<glm::vec4>& starts, std::vector<glm::vec4>& ends) {
    CapsuleCache& cache = capsuleCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = cache.rigs.find(&model);
    if (found == cache.rigs.end()) {
        if (cache.rigs.size() > 4096)
            cache.rigs.clear();
        found = cache.rigs.emplace(&model, CapsuleRig()).first;
    }
    CapsuleRig& rig = found->second;
    if (rig.nodeData != model.nodes.data() || rig.nodeCount != model.nodes.size())
        rebuildRig(model, rig);

    const size_t matrixCount = boneMatrices.size();
    bool usable = rig.humanoid && matrixCount > 0 && rig.spine1 >= 0 && size_t(rig.spine1) < matrixCount;
    for (const auto& [bone, end] : rig.pairs)
        usable = usable && bone >= 0 && size_t(bone) < matrixCount && (end < 0 || size_t(end) < matrixCount);
    if (usable) {
        const std::vector<HumanoidBody>& table = Animator::humanoidBodies();
        const glm::vec3 spine = position(world, boneMatrices[size_t(rig.spine1)]);
        for (size_t row = 0; row < rig.pairs.size(); ++row) {
            const auto& [bone, end] = rig.pairs[row];
            glm::vec3 start = position(world, boneMatrices[size_t(bone)]);
            glm::vec3 finish;
            if (end >= 0) {
                finish = position(world, boneMatrices[size_t(end)]);
            } else {
                glm::vec3 away = start - spine;
                float length = glm::length(away);
                glm::vec3 d = length < 0.0001f ? glm::vec3(0.0f, 0.2f, 0.0f) : away / length * 0.2f;
                finish = start + scale * d;
            }
            starts.push_back(glm::vec4(start, scale * table[row].radius));
            ends.push_back(glm::vec4(finish, 0.0f));
        }
        return;
    }

    struct Segment {
        glm::vec3 from, to;
        float length;
    };
    std::vector<Segment> segments;
    for (const ModelSkin& skin : model.skins) {
        for (int32_t n : skin.joints) {
            if (n < 0 || size_t(n) >= model.nodes.size())
                continue;
            int32_t p = model.nodes[size_t(n)].parent;
            if (p == -1 || p < 0 || size_t(p) >= matrixCount || size_t(n) >= matrixCount)
                continue;
            glm::vec3 a = position(world, boneMatrices[size_t(p)]);
            glm::vec3 b = position(world, boneMatrices[size_t(n)]);
            float length = glm::length(b - a);
            if (length > 0.05f)
                segments.push_back({a, b, length});
        }
    }
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& x, const Segment& y) { return x.length > y.length; });
    const size_t used = std::min<size_t>(segments.size(), 12);
    for (size_t i = 0; i < used; ++i) {
        float radius = std::clamp(0.22f * segments[i].length, 0.02f, 0.14f);
        starts.push_back(glm::vec4(segments[i].from, radius));
        ends.push_back(glm::vec4(segments[i].to, 0.0f));
    }
}
