// The float survey of the island: props that hang in the air, found for the automated map check and for putting
// them down. The groups come from the placement tools' survey; the per-instance list measures each placed
// feature and nature mesh against what lies under it.

#include "game/match/Match.h"

#include "assets/model/Model.h"
#include "core/Log.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/breakables/FloatSurvey.h"
#include "world/breakables/GroundProbes.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string_view>

namespace tavrok {

namespace {

bool nameHasAny(std::string_view name, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (name.find(w) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

void Match::floatSurvey() {
    if (!scene)
        return;
    const FloatSurvey::Options options{0.05f, 0.3f, 0.5f, true, 0.05f, 0.04f, 0.05f};
    const std::vector<FloatSurvey::FloatingGroup> groups = FloatSurvey::run(*scene, options);
    std::size_t instances = 0;
    for (const auto& g : groups)
        instances += g.parts.size();
    Log::print(0, "LogAutomation", "Float survey (Map Check): %zu floating groups, %zu instances", groups.size(),
               instances);
    for (std::size_t i = 0; i < groups.size() && i < 60; ++i)
        Log::print(0, "LogAutomation", "  %s (%zu instances)", FloatSurvey::describe(groups[i]).c_str(),
                   groups[i].parts.size());
}

std::vector<FloatingInstance> surveyFloatingInstances(Match& match) {
    std::vector<FloatingInstance> found;
    Physics* phys = match.physics();
    if (!match.scene || !phys)
        return found;
    Scene& scene = *match.scene;
    auto view = scene.registry.view<TransformComponent, InstancedMeshComponent>();
    for (auto entity : view) {
        const auto* nameComponent = scene.registry.try_get<NameComponent>(entity);
        const std::string name = nameComponent ? nameComponent->name : std::string();
        const bool prefixed = name.rfind("Feat_", 0) == 0 || name.rfind("Nature_", 0) == 0;
        if (name.size() <= 4 || !prefixed || nameHasAny(name, {"Boat", "Boardwalk", "Zip", "Bridge", "Dock", "Pier"}))
            continue;
        const bool small =
            nameHasAny(name, {"Grass", "Chest", "Ammo", "Slurp", "Flower", "Bush", "Rock", "Tree", "tree", "Cactus"});
        const auto& mesh = view.get<InstancedMeshComponent>(entity);
        const std::shared_ptr<ModelAsset> model = Scene::loadModel(mesh.model);
        if (!model)
            continue;
        const glm::mat4 entityMatrix = view.get<TransformComponent>(entity).matrix();
        for (std::size_t i = 0; i < mesh.instances.size(); ++i) {
            const MeshInstance& inst = mesh.instances[i];
            if (inst.scale.x == 0.0f)
                continue;
            const glm::mat4 m = entityMatrix * glm::translate(glm::mat4(1.0f), inst.position) *
                                glm::mat4_cast(inst.rotation) * glm::scale(glm::mat4(1.0f), inst.scale);
            float up = 1.0f;
            const float gap = Breakables::heightAboveGround(scene, *phys, m, model->boundsMin, model->boundsMax, &up);
            if (gap > 0.0f && gap <= 45.0f)
                found.push_back({name, int(i), gap + 0.03f, !small && gap > 3.0f && up < 0.8f});
        }
    }
    return found;
}

} // namespace tavrok
