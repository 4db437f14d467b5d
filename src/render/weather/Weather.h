#pragma once
/// The weather services of a level: the named presets that set time of day, clouds, wind, fog and precipitation in
/// one step, the falling rain or snow that follows the camera, the surface wetness and snow the renderers feed their
/// shaders, and the least cloud cover precipitation demands. Everything works on the level's `Scene` and keeps no
/// state of its own; used on the thread that owns the scene (game-world tick, renderers, script calls).

#include <glm/vec3.hpp>

class Scene;
namespace entt {
class registry;
}
struct WeatherComponent;

namespace Weather {

/// What the renderers' shaders get of the weather; all 0 without a weather component.
struct SurfaceWeather {
    float wetness = 0.0f; ///< 0..1
    float snowCover = 0.0f; ///< 0..1
    float active = 0.0f; ///< 1 when wetness or snow cover exceeds 0.001
    float puddles = 0.0f; ///< 0..1
};

/// The eight preset names in table order, then a null entry.
const char* const* presetNames();
/// "__WeatherFX": the transient particle actor of the precipitation.
const char* effectActorName();
/// Letter by letter, case-blind, with "_", "-" and a blank alike; both names end together.
bool namesMatch(const char* a, const char* b);
/// Applies the preset the name matches ("day" and "clear" also name "Clear Day"); false, nothing changed, for a
/// null or unknown name.
bool applyPreset(Scene& scene, const char* name);
/// The weather component that comes last in the storage's packed order, or null.
WeatherComponent* find(Scene& scene);
SurfaceWeather surfaceParams(Scene& scene);
/// The least cloud coverage the weather of every component demands; 0 when none does.
float cloudFloor(const entt::registry& registry);
/// Creates, updates or removes the precipitation actor (once per game-world tick).
void updateEffects(Scene& scene, glm::vec3 cameraPosition);

} // namespace Weather
