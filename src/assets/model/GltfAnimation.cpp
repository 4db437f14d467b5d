// The glTF loader's skin and animation step: skins become ModelSkin records,
// animations AnimClip records in the form clip sampling reads. Nothing here
// stops a load: an element that cannot be read keeps its start value, a
// channel whose output is too short is dropped, one whose key times are not
// finite and strictly rising (as glTF requires, and as key lookup assumes) is
// dropped with a warning naming it, broken extras leave the speed at 0. Lights of KHR_lights_punctual are not read.

#include "assets/model/GltfLoad.h"

#include "core/JsonParse.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace GltfImport {

namespace {

void readSkins(LoadState& state) {
    const cgltf_data* data = state.data;
    for (size_t s = 0; s < data->skins_count; ++s) {
        const cgltf_skin& source = data->skins[s];
        ModelSkin skin;
        skin.joints.reserve(source.joints_count);
        for (size_t j = 0; j < source.joints_count; ++j)
            skin.joints.push_back(int32_t(source.joints[j] - data->nodes));
        skin.inverseBindMatrices.assign(source.joints_count, glm::mat4(1.0f));
        if (source.inverse_bind_matrices)
            for (size_t j = 0; j < source.joints_count; ++j) {
                float m[16];
                if (cgltf_accessor_read_float(source.inverse_bind_matrices, j, m, 16))
                    std::copy(m, m + 16, &skin.inverseBindMatrices[j][0][0]);
            }
        state.model.skins.push_back(std::move(skin));
    }
}

float readSpeed(const char* extras) {
    if (!extras)
        return 0.0f;
    nlohmann::json value;
    std::string error;
    if (!Json::parse(extras, value, error) || !value.is_object())
        return 0.0f;
    auto it = value.find("speed");
    return it != value.end() && it->is_number() ? it->get<float>() : 0.0f;
}

// Key times as glTF requires them: readable, finite and strictly rising.
bool readTimes(const cgltf_accessor* input, size_t keys, AnimChannel& channel) {
    channel.times.assign(keys, 0.0f);
    for (size_t k = 0; k < keys; ++k) {
        float& time = channel.times[k];
        if (!cgltf_accessor_read_float(input, k, &time, 1) || !std::isfinite(time) ||
            (k > 0 && !(time > channel.times[k - 1])))
            return false;
    }
    return true;
}

// Reads one output element's leading components into v (the rest kept).
void readOutput(const cgltf_accessor* output, size_t index, size_t components, glm::vec4& v) {
    float values[16];
    if (cgltf_accessor_read_float(output, index, values, 16))
        for (size_t c = 0; c < std::min(components, cgltf_num_components(output->type)); ++c)
            v[int(c)] = values[c];
}

void readClips(LoadState& state) {
    ModelAsset& model = state.model;
    const cgltf_data* data = state.data;
    for (size_t a = 0; a < data->animations_count; ++a) {
        const cgltf_animation& source = data->animations[a];
        AnimClip clip;
        clip.name = source.name ? std::string(source.name) : "Clip" + std::to_string(a);
        clip.speed = readSpeed(source.extras.data);
        for (size_t c = 0; c < source.channels_count; ++c) {
            const cgltf_animation_channel& sc = source.channels[c];
            if (!sc.target_node || sc.target_path == cgltf_animation_path_type_invalid)
                continue;
            AnimChannel channel;
            channel.node = int32_t(sc.target_node - data->nodes);
            channel.path = uint32_t(sc.target_path - 1);
            channel.step = sc.sampler->interpolation == cgltf_interpolation_type_step;
            channel.cubic = sc.sampler->interpolation == cgltf_interpolation_type_cubic_spline;
            const cgltf_accessor* input = sc.sampler->input;
            const cgltf_accessor* output = sc.sampler->output;
            const size_t K = input->count;
            auto leaveOut = [&](const char* reason) {
                Log::print(1, "LogAsset", "%s: animation '%s' channel %zu %s; the channel is left out",
                           model.name.c_str(), clip.name.c_str(), c, reason);
            };
            if (channel.path <= PathScale) {
                const size_t needed = channel.cubic ? 3 * K : K;
                if (output->count < needed)
                    continue;
                if (!state.take(needed + K)) {
                    leaveOut("has more keys than a file of its size may hold");
                    continue;
                }
                if (!readTimes(input, K, channel)) {
                    leaveOut("has key times that are not finite and strictly rising");
                    continue;
                }
                const size_t components = channel.path == PathRotation ? 4 : 3;
                channel.values.assign(K, glm::vec4(0, 0, 0, 1));
                if (channel.cubic) {
                    channel.inTangents.assign(K, glm::vec4(0.0f));
                    channel.outTangents.assign(K, glm::vec4(0.0f));
                    for (size_t k = 0; k < K; ++k) {
                        readOutput(output, 3 * k, components, channel.inTangents[k]);
                        readOutput(output, 3 * k + 1, components, channel.values[k]);
                        readOutput(output, 3 * k + 2, components, channel.outTangents[k]);
                    }
                } else {
                    for (size_t k = 0; k < K; ++k)
                        readOutput(output, k, components, channel.values[k]);
                }
            } else {
                const int32_t meshIndex = model.nodes[size_t(channel.node)].mesh;
                if (meshIndex < 0 || size_t(meshIndex) >= model.meshes.size())
                    continue;
                const std::vector<std::string>& names = model.meshes[size_t(meshIndex)].morphNames;
                const size_t N = names.size();
                if (N == 0)
                    continue;
                const size_t needed = (channel.cubic ? 3 : 1) * K * N;
                if (output->count < needed)
                    continue;
                if (!state.take(needed + K)) {
                    leaveOut("has more keys than a file of its size may hold");
                    continue;
                }
                if (!readTimes(input, K, channel)) {
                    leaveOut("has key times that are not finite and strictly rising");
                    continue;
                }
                for (const std::string& morph : names)
                    channel.slots.push_back(
                        int32_t(std::find(model.morphTargetNames.begin(), model.morphTargetNames.end(), morph) -
                                model.morphTargetNames.begin()));
                channel.weights.assign(K * N, 0.0f);
                if (channel.cubic) {
                    channel.weightInTangents.assign(K * N, 0.0f);
                    channel.weightOutTangents.assign(K * N, 0.0f);
                }
                for (size_t k = 0; k < K; ++k)
                    for (size_t j = 0; j < N; ++j) {
                        if (channel.cubic) {
                            cgltf_accessor_read_float(output, 3 * k * N + j, &channel.weightInTangents[k * N + j], 1);
                            cgltf_accessor_read_float(output, 3 * k * N + N + j, &channel.weights[k * N + j], 1);
                            cgltf_accessor_read_float(output, 3 * k * N + 2 * N + j,
                                                      &channel.weightOutTangents[k * N + j], 1);
                        } else {
                            cgltf_accessor_read_float(output, k * N + j, &channel.weights[k * N + j], 1);
                        }
                    }
            }
            if (K > 0)
                clip.duration = std::max(clip.duration, channel.times[K - 1]);
            clip.channels.push_back(std::move(channel));
        }
        model.clips.push_back(std::move(clip));
    }
}

} // namespace

void readSkinsAndClips(LoadState& state) {
    readSkins(state);
    readClips(state);
}

} // namespace GltfImport
