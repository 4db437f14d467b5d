// Fuzzes the fighter poses on models from any GLB or glTF bytes: the file is read with the glTF reader and made
// into a model (nodes with their names, rest transforms and parents, mesh positions, animation channels; sizes
// capped), which then serves as a fighter body, a glider and a weapon: the skeleton map, the clip table, the glider
// grip and hang height, and one animated frame of the pose chain (both clip layers sampled and mixed, every body
// pose, the lower-body twist, the weapon hold, a tool swing and carry, the hanging arms and the hold frames).
// Nothing may crash, hang or read out of bounds, whatever the hierarchy, the names or the numbers.

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "assets/model/gltf/Gltf.h"
#include "game/poses/BodyPoses.h"
#include "game/poses/ClipMixer.h"
#include "game/poses/FighterClips.h"
#include "game/poses/Locomotion.h"
#include "game/poses/PoseRig.h"
#include "game/poses/ToolPoses.h"
#include "game/poses/WeaponPose.h"

#include <algorithm>
#include <cstdint>
#include <memory>

Mesh::~Mesh() = default;

namespace {

constexpr cgltf_size kMaxNodes = 300;
constexpr cgltf_size kMaxKeys = 256;
constexpr cgltf_size kMaxVertices = 4096;

cgltf_result refuseFiles(const cgltf_memory_options*, const cgltf_file_options*, const char*, cgltf_size*, void**) {
    return cgltf_result_file_not_found;
}

void readModel(const cgltf_data& data, ModelAsset& model) {
    const cgltf_size count = std::min(data.nodes_count, kMaxNodes);
    model.nodes.resize(count);
    for (cgltf_size i = 0; i < count; ++i) {
        const cgltf_node& n = data.nodes[i];
        ModelNode& node = model.nodes[i];
        node.name = n.name != nullptr ? n.name : "";
        if (n.has_translation)
            node.translation = {n.translation[0], n.translation[1], n.translation[2]};
        if (n.has_rotation)
            node.rotation = {n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3]};
        if (n.has_scale)
            node.scale = {n.scale[0], n.scale[1], n.scale[2]};
        if (n.mesh != nullptr)
            node.mesh = int32_t(n.mesh - data.meshes);
    }
    for (cgltf_size i = 0; i < count; ++i)
        for (cgltf_size c = 0; c < data.nodes[i].children_count; ++c) {
            const cgltf_size child = cgltf_size(data.nodes[i].children[c] - data.nodes);
            if (child < count && child != i && model.nodes[child].parent < 0) {
                model.nodes[child].parent = int32_t(i);
                model.nodes[i].children.push_back(int32_t(child));
            }
        }
    for (cgltf_size i = 0; i < count; ++i)
        if (model.nodes[i].parent < 0)
            model.roots.push_back(int32_t(i));
    model.meshes.resize(data.meshes_count);
    cgltf_size vertices = 0;
    for (cgltf_size m = 0; m < data.meshes_count; ++m)
        for (cgltf_size p = 0; p < data.meshes[m].primitives_count; ++p) {
            const cgltf_primitive& primitive = data.meshes[m].primitives[p];
            auto mesh = std::make_shared<Mesh>();
            for (cgltf_size a = 0; a < primitive.attributes_count; ++a) {
                const cgltf_attribute& attribute = primitive.attributes[a];
                if (attribute.type != cgltf_attribute_type_position || attribute.data == nullptr)
                    continue;
                for (cgltf_size v = 0; v < attribute.data->count && vertices < kMaxVertices; ++v, ++vertices) {
                    float xyz[3] = {0, 0, 0};
                    if (cgltf_accessor_read_float(attribute.data, v, xyz, 3)) {
                        MeshVertex vertex;
                        vertex.position = {xyz[0], xyz[1], xyz[2]};
                        mesh->vertices.push_back(vertex);
                    }
                }
            }
            model.meshes[m].parts.push_back({mesh, 0});
        }
    for (cgltf_size a = 0; a < data.animations_count; ++a) {
        const cgltf_animation& source = data.animations[a];
        AnimClip clip;
        clip.name = source.name != nullptr ? source.name : "";
        for (cgltf_size c = 0; c < source.channels_count; ++c) {
            const cgltf_animation_channel& ch = source.channels[c];
            if (ch.sampler == nullptr || ch.target_node == nullptr || ch.sampler->input == nullptr ||
                ch.sampler->output == nullptr)
                continue;
            const cgltf_size node = cgltf_size(ch.target_node - data.nodes);
            const int width = ch.target_path == cgltf_animation_path_type_rotation ? 4 : 3;
            if (node >= count || (ch.target_path != cgltf_animation_path_type_translation &&
                                  ch.target_path != cgltf_animation_path_type_rotation &&
                                  ch.target_path != cgltf_animation_path_type_scale))
                continue;
            AnimChannel channel;
            channel.node = int32_t(node);
            channel.path = ch.target_path == cgltf_animation_path_type_translation ? PathTranslation
                           : width == 4                                           ? PathRotation
                                                                                  : PathScale;
            const cgltf_size keys = std::min({ch.sampler->input->count, ch.sampler->output->count, kMaxKeys});
            for (cgltf_size k = 0; k < keys; ++k) {
                float t = 0.0f, v[4] = {0, 0, 0, 1};
                cgltf_accessor_read_float(ch.sampler->input, k, &t, 1);
                cgltf_accessor_read_float(ch.sampler->output, k, v, cgltf_size(width));
                channel.times.push_back(t);
                channel.values.push_back({v[0], v[1], v[2], v[3]});
                clip.duration = std::max(clip.duration, t);
            }
            clip.channels.push_back(std::move(channel));
        }
        model.clips.push_back(std::move(clip));
    }
}

void animateOneFrame(const ModelAsset& model) {
    using namespace tavrok;
    const FighterSkeleton skeleton = buildFighterSkeleton(model);
    const FighterClips clips = buildFighterClips(model, {"emote_dance", "emote_wave"});
    const GliderGrip grip = measureGliderGrip(model);
    gliderHangHeight(model, skeleton, 0.8f * grip.w, 0.15f);

    ClipMixer base, upper;
    for (size_t c = 0; c < model.clips.size() && c < 8; ++c)
        base.targets[int32_t(c)] += 1.0f + float(c);
    base.targets[clips.idle] += 1.0f; // -1 when missing: a clip index that names nothing
    base.update(1.0f / 60.0f, 9.0f);
    upper.targets[clips.idleRifle] += 1.0f;
    upper.update(1.0f, 14.0f);
    Pose pose, scratch, top;
    sampleMixer(model, base, {clips.jog, clips.sprint}, 0.4f, pose, scratch, true);
    sampleMixer(model, upper, {}, 0.0f, top, scratch, false);

    applyRelaxedStance(model, skeleton, pose, 1.0f, 0.5f, 0.7f);
    applyCrouchPose(model, skeleton, pose, 0.6f);
    applySlidePose(model, skeleton, pose, 0.5f);
    applyAirborneArms(model, skeleton, pose, 0.4f);
    applySkydivePose(model, skeleton, pose, 0.9f, 0.3f, 2.0f);
    applyBank(model, skeleton, pose, 0.2f);
    LocomotionState state;
    const LocomotionBlend blend =
        computeLocomotionBlend(state, LocomotionSpeeds{}, {1.0f, -3.0f}, true, false, 1.0f / 60.0f);
    const int spine[3] = {clips.spine[0], clips.spine[1], clips.spine[2]};
    twistLowerBody(model, pose, clips.pelvis, spine, blend.legYaw + 0.3f, 0.1f);

    float arm[3] = {0.5f, 0.3f, 0.2f};
    WeaponAim aim;
    aim.aimYaw = 0.4f;
    aim.aimPitch = -0.3f;
    aim.recoil = 0.5f;
    aim.holdRange = {0.5f, 0.02f, 0.2f, -0.01f};
    aim.rearLength = 0.2f;
    const glm::mat4 frame = applyWeaponHold(model, skeleton, pose, arm, aim, 0.8f);
    applyToolSwing(model, skeleton, pose, arm, 0.3f, 0.5f, 1, true, 0.7f);
    applyToolCarry(model, skeleton, pose, 0.5f);
    applyHangingArms(model, skeleton, pose, {0.3f, 1.9f, 0.15f}, {-0.3f, 1.9f, 0.15f}, 0.9f);
    curlFingers(model, skeleton, pose, 1, 0.6f);
    std::vector<glm::mat4> globals;
    model.globalMatrices(pose, globals);
    if (skeleton.hand[1] >= 0 && size_t(skeleton.hand[1]) < globals.size()) {
        weaponHoldFrame(skeleton, globals[size_t(skeleton.hand[1])]);
        itemHoldFrame(model, skeleton, globals[size_t(skeleton.hand[1])] * frame, 1, 0.9599311f, 0.015f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    cgltf_options options;
    options.file.read = refuseFiles;
    cgltf_data* data = nullptr;
    if (cgltf_parse(&options, bytes, size, &data) != cgltf_result_success)
        return 0;
    if (cgltf_load_buffers(&options, data, "model.glb") == cgltf_result_success) {
        ModelAsset model;
        readModel(*data, model);
        animateOneFrame(model);
    }
    cgltf_free(data);
    return 0;
}
