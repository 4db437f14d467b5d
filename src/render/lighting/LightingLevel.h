#pragma once
/// What the lighting subsystem does for the scene's entity objects and level files: the lights' lighting settings
/// in the actor's "lighting" object, the level's built lighting, and the bookkeeping after a level was opened or
/// saved. Called by the scene on the thread that owns it.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

#include <string>

class Scene;
struct SceneHooks;

namespace Lighting {

/// Adds the actor's "lighting" object when it holds anything: for static meshes "mobility" (when not Static) and
/// "lightmapResolution" (not 0); for point, spot and rect lights "mobility" (when not Movable),
/// "contactShadowLength" (not 0), "lightFunction" (not empty), "lightFunctionScale" (not 1), "lightFunctionPan"
/// (either not 0); for the sun "mobility" (not Movable) and "farShadowDistance" (not 1500). Then "giVolume" when
/// the actor has a GI volume.
void writeLighting(Scene& scene, entt::entity entity, nlohmann::json& object);

/// Reads "lighting" back into the components the actor has (the first value that cannot be read ends it with a
/// warning under "LogLevel"; the actor is read on), then "giVolume" (errors swallowed: the volume keeps what was
/// read).
void readLighting(Scene& scene, entt::entity entity, const nlohmann::json& object);

/// Gives `target` a copy of the source's GI volume, when it has one.
void copyGIVolume(Scene& scene, entt::entity source, entt::entity target);

/// After a level was loaded: the scene's `levelPath` becomes the path and its `builtLighting` the built lighting
/// stored beside that level (or none), logged when there is some.
void loadBuiltLighting(Scene& scene, const std::string& levelPath);

/// After a level file was written: under another name (or on a first save) the built lighting goes with the level
/// into the new name's folder (an older one there is cleared when the scene has none; a backup's is written only
/// when it has none yet); then a ".klevel" path whose name holds no "-backup-" becomes the scene's `levelPath`.
void saveBuiltLightingAs(Scene& scene, const std::string& newPath);

/// Puts the functions above into the scene's entity and level hooks.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Lighting
