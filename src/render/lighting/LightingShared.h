#pragma once
/// The shared vocabulary of the lighting code: light mobility words, the GI
/// methods a project can choose and how they fold into the renderer's GI
/// level, the lighting environment overrides (KELMOR_GI, KELMOR_FAR_SHADOWS,
/// KELMOR_LIGHTMAPS, KELMOR_SHADOWS), the octahedral direction mapping and
/// the Chebyshev visibility weight of probe GI, the simple sky-and-sun model
/// the lighting bake uses for rays that leave the level, and the clamped
/// smooth step of light profiles and the night factor.
///
/// Mobility values are the scene's `LightMobility` (Static 0, Stationary 1,
/// Movable 2). Everything is a pure function except `environmentOverrides`
/// (reads the process environment) and `environmentOf` (reads, and may add,
/// the scene's sun and sky: the scene's thread).

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string_view>

class Scene;

namespace Lighting {

/// The project's choice of global illumination.
enum GIMethod : int { GIMethodNone = 0, GIMethodSSGI = 1, GIMethodProbesSSGI = 2, GIMethodVoxel = 3 };

/// The renderer's GI levels (`GraphicsSettings::giMethod`).
enum GILevel : int { GIOff = 0, GIProbes = 1, GIProbesSSGI = 2, GISSGI = 3, GIVoxels = 4 };

/// KELMOR_GI, KELMOR_FAR_SHADOWS, KELMOR_LIGHTMAPS, KELMOR_SHADOWS; -1 where
/// a variable is absent or holds a value outside its table.
struct EnvironmentOverrides {
    int giLevel = -1; ///< 0..4
    int farShadowsFlag = -1; ///< 0 or 1
    int lightmapsFlag = -1; ///< 0 or 1
    int shadowLevel = -1; ///< 0..3
};

/// The bake's sky and sun; colours linear RGB.
struct Environment {
    glm::vec3 zenith{0.0f};
    glm::vec3 horizon{0.0f};
    glm::vec3 ground{0.0f};
    glm::vec3 sunDirection{0.0f, 1.0f, 0.0f}; ///< unit, from the scene toward the sun
    glm::vec3 sunRadiance{0.0f};
    float skyScale = 0.0f;
    glm::vec3 skyTint{1.0f};
};

/// "Static", "Stationary", anything else "Movable".
const char* mobilityName(int mobility);
/// 0, 1 or 2 for the known words (any letter case, no trimming); -1 otherwise.
int parseMobility(std::string_view text);

/// "None", "SSGI", "Voxel GI", anything else "Probes+SSGI".
const char* giMethodName(int method);
/// True and sets `method` for a known word; false leaves `method` alone.
bool parseGIMethod(std::string_view text, int& method);
/// The GI level a preset's `level` becomes under the project's `method`.
int applyGIMethod(int level, int method);

/// Reads the four lighting variables now.
EnvironmentOverrides environmentOverrides();

/// A direction to the [-1, 1] square; up at the centre, down at the corners.
glm::vec2 octEncode(glm::vec3 direction);
/// A point of the square back to a unit direction.
glm::vec3 octDecode(glm::vec2 point);
/// 1 when `meanDistance` >= `distance`, else the cubed Chebyshev bound.
float chebyshevVisibility(float meanDistance, float meanSquaredDistance, float distance);

/// The bake's sky and sun from the scene's sun and sky actors (made when missing).
Environment environmentOf(Scene& scene);
/// The sky's radiance toward the unit direction `d`.
glm::vec3 skyRadiance(const Environment& environment, glm::vec3 d);
/// The smooth step of `t` clamped to 0..1: 0 at or below 0, 1 at or above 1, 3t^2 - 2t^3 between (NaN stays NaN).
float smoothUnit(float t);

} // namespace Lighting
