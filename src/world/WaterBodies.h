#pragma once
/// Water bodies: the water surfaces (parts) a river, lake or ocean makes, the flow of the water at a point, and the
/// bed a river or lake carves into the landscapes as its own edit layer ("water:" and the body's uid). Parts are
/// transient actors made again after every level read (`buildAllWaterParts`). Main thread, with the scene.

#include "ecs/Entity.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

class Scene;

namespace WorldGen {

struct WaterBodyComponent;

/// Removes the body's parts and makes them again; the number made.
int buildWaterParts(Scene& scene, entt::entity entity);
/// `buildWaterParts` for every body, last added first.
void buildAllWaterParts(Scene& scene);
/// Rebuilds the bodies whose inputs changed and removes parts whose body is gone; bodies rebuilt plus parts removed.
int updateWaterBodies(Scene& scene);
/// Makes one part actor (yaw in degrees; size x and z in metres).
entt::entity makeWaterPart(Scene& scene, const WaterBodyComponent& body, std::uint64_t bodyUid, const std::string& name,
                           const glm::vec3& position, const glm::vec2& size, float yaw, const glm::vec2& flow);
/// A hash of the body's transform, water settings and spline (never 0).
std::uint64_t waterBodyHash(Scene& scene, entt::entity entity);
/// The flow (x, z) of the highest part over the point; (0, 0) when none.
glm::vec2 waterFlowAt(Scene& scene, float x, float z);
/// Carves a river's or lake's bed into the landscapes as the body's edit layer; the height samples changed.
int carveWaterBody(Scene& scene, entt::entity entity);

} // namespace WorldGen
