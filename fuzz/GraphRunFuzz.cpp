// Animation graphs from any bytes, run: a graph the reader accepts is bound to a small model with clips and
// updated ten frames with parameters, triggers and a montage; every pose stays finite.

#include "anim/AnimGraphRecords.h"
#include "anim/AnimInstance.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::shared_ptr<ModelAsset> runModel() {
    auto model = std::make_shared<ModelAsset>();
    const char* names[] = {"Hips", "Spine", "Head", "LeftUpLeg", "LeftLeg", "LeftFoot"};
    const int parents[] = {-1, 0, 1, 0, 3, 4};
    for (int i = 0; i < 6; ++i) {
        ModelNode node;
        node.name = names[i];
        node.parent = parents[i];
        node.translation = glm::vec3(0.0f, i == 0 ? 1.0f : 0.3f, 0.0f);
        if (node.parent >= 0)
            model->nodes[size_t(node.parent)].children.push_back(i);
        else
            model->roots.push_back(i);
        model->nodes.push_back(node);
    }
    for (const char* clipName : {"Idle", "Walk", "Run", "Jump"}) {
        AnimClip clip;
        clip.name = clipName;
        clip.duration = clip.name == "Run" ? 0.5f : 1.0f;
        AnimChannel channel;
        channel.node = 0;
        channel.path = PathTranslation;
        channel.times = {0.0f, clip.duration};
        channel.values = {glm::vec4(0, 1, 0, 0), glm::vec4(0, 1, 2, 0)};
        clip.channels.push_back(channel);
        channel.node = 1;
        channel.path = PathRotation;
        channel.values = {glm::vec4(0, 0, 0, 1), glm::vec4(0, 0.7071f, 0, 0.7071f)};
        clip.channels.push_back(channel);
        model->clips.push_back(clip);
    }
    return model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json value =
        nlohmann::json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr,
                              false);
    if (value.is_discarded())
        return 0;
    auto graph = std::make_shared<Anim::Graph>();
    try {
        if (!graph->fromJson(value))
            return 0;
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    static const std::shared_ptr<ModelAsset> model = runModel();
    Anim::Instance instance;
    instance.bind(model, graph);
    instance.playAnimation("Jump", 0.1f, 0.1f, 1.0f, false, "DefaultSlot");
    for (int frame = 0; frame < 10; ++frame) {
        for (const Anim::Graph::Parameter& p : graph->parameters) {
            if (p.type == Anim::Graph::Trigger)
                instance.fireTrigger(p.name);
            else
                instance.setParameter(p.name, float(frame % 3) * 0.75f);
        }
        instance.update(frame == 5 ? 0.0f : 1.0f / 30.0f, nullptr);
        for (const glm::vec3& t : instance.pose.pose.translations)
            if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z))
                std::abort();
    }
    (void)instance.takeEvents();
    return 0;
}
