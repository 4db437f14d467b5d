#include "world/ActorKeys.h"

#include "world/landscape/LandscapeLayers.h"

namespace World {

void writeActorKeys(Scene& scene, entt::entity entity, nlohmann::json& object) {
    Landscape::writeLayersKey(scene, entity, object);
}

void readActorKeys(Scene& scene, entt::entity entity, const nlohmann::json& object) {
    Landscape::readLayersKey(scene, entity, object);
}

void copyActorKeys(Scene& scene, entt::entity source, entt::entity copy) {
    Landscape::copyLayersKey(scene, source, copy);
}

} // namespace World
