#pragma once
/// The level building kit: the few calls from which the template levels are
/// put together (the environment, coloured built-in meshes, a floor with
/// walls). Sizes are metres; for the built-in meshes the scale is the size.
/// Every call works on the scene it is given, on that scene's thread.

#include "ecs/Registry.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>

class Scene;

namespace LevelKit {

/// The kit's named colours (linear RGBA).
inline constexpr glm::vec4 kGrey{0.56f, 0.57f, 0.59f, 1.0f};
inline constexpr glm::vec4 kFloorGrey{0.3f, 0.3f, 0.31f, 1.0f};
inline constexpr glm::vec4 kBlue{0.2f, 0.38f, 0.75f, 1.0f};
inline constexpr glm::vec4 kOrange{0.85f, 0.45f, 0.12f, 1.0f};

/// Makes the environment actors the scene lacks and sets every sun to
/// elevation 44 and azimuth 135 degrees.
void prepareEnvironment(Scene& scene);
/// An actor with a built-in static mesh, sized by `scale`.
entt::entity addMeshActor(Scene& scene, const std::string& name, const std::string& mesh, const glm::vec3& position,
                          const glm::vec3& scale, const glm::vec4& colour, float roughness, bool worldGrid);
/// addMeshActor with the "Cube" mesh.
entt::entity addCube(Scene& scene, const std::string& name, const glm::vec3& position, const glm::vec3& scale,
                     const glm::vec4& colour, float roughness, bool worldGrid);
/// A floor 2·halfSize square ("Floor", casting no shadow) and, when
/// `wallHeight` > 0, four walls around it (north and south 2 m longer).
void addFloorAndWalls(Scene& scene, float halfSize, float wallHeight);
/// A grey slab rising exactly 1 m over the run from depth z1 to depth z2 at x.
void addRamp(Scene& scene, const std::string& name, float x, float z1, float z2);
/// Six grey steps at x = -3 climbing north, named prefix + "_0" .. "_5".
void addStairs(Scene& scene, const std::string& prefix);
/// A pyramid of loose physics crates, `rows` at the bottom, centred on
/// `origin`, named prefix + "_" + k from 0 (bottom row first).
void addCrateStack(Scene& scene, const std::string& prefix, const glm::vec3& origin, int rows, float size);
/// The player character facing yaw 180: view 0 third person, 1 first
/// person, 2 top-down.
entt::entity addCharacter(Scene& scene, const glm::vec3& position, int view);

} // namespace LevelKit
