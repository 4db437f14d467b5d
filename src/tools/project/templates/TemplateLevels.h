#pragma once
/// The first level of a project made from a built-in template, built in code
/// into a scene the creator then saves. Main thread (the scene's).

#include <string>

class Scene;

namespace TemplateLevels {

/// True when this build can make the level of the template `id` (every id
/// the catalogue does not list gets the blank level).
bool canBuild(const std::string& id);

/// Fills the scene with the template's level: the demo level for
/// "Showcase", else the cleared scene named after the template's map.
/// Throws std::runtime_error for a template whose level `canBuild` refuses,
/// leaving the scene cleared.
void build(Scene& scene, const std::string& id);

/// Floor 40 m square without walls and a Player Start for player 0.
void buildBlank(Scene& scene);
void buildFirstPerson(Scene& scene);
void buildThirdPerson(Scene& scene);
void buildTopDown(Scene& scene);
void buildUserInterface(Scene& scene);
void buildMultiplayer(Scene& scene);
void buildShooter(Scene& scene);
void buildBattleTavrok(Scene& scene);
void buildVR(Scene& scene);

} // namespace TemplateLevels
