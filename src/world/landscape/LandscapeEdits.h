#pragma once
/// Direct edits of a landscape's grid: levelling a rectangle, cutting or filling holes in a rotated rectangle, one
/// circular brush dab of the five brush kinds, and the procedural terrain generator. Each edit raises the
/// landscape's change count when it changed something and flags the render chunks around the change for rebuild
/// (the chunk code rebuilds them; weight edits mark the weight textures instead).
///
/// Positions are landscape-local (relative to the landscape's centre) unless a function takes the landscape's
/// position. Ranges are worked out in double before they become indices, so huge or NaN inputs give empty ranges
/// instead of overflows. Main thread, with the landscape's scene; nothing here touches GL.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

struct LandscapeComponent;

namespace Landscape {

/// The kinds of brush dab.
enum class BrushKind : std::int32_t {
    Sculpt = 0, ///< raise (lower with invert) by 12 m at full strength
    Smooth = 1, ///< toward the mean of the 5 x 5 samples around
    Flatten = 2, ///< toward a target height
    Paint = 3, ///< one paint layer (erase with invert)
    Holes = 4, ///< cut holes (fill with invert)
};

/// One dab. Strength is `scale1` x `scale2` (each kind scales it further).
struct BrushDab {
    BrushKind kind = BrushKind::Sculpt;
    glm::vec3 centre{0.0f}; ///< world position; only x and z count
    float radius = 1.0f; ///< metres
    float scale1 = 1.0f;
    float scale2 = 1.0f;
    bool invert = false;
    int layer = 0; ///< paint layer 0..7 for Paint (clamped)
    float targetHeight = 0.0f; ///< metres, for Flatten
};

/// Flags the chunks over samples columns c0..c1, rows r0..r1 for rebuild, one sample of margin around (chunk
/// normals read the neighbours). Nothing when the chunk flags do not match the chunk layout.
void markSamplesDirty(LandscapeComponent& landscape, int c0, int r0, int c1, int r1);
/// The same for hole-mask cells c0..c1, r0..r1, without the margin.
void markCellsDirty(LandscapeComponent& landscape, int c0, int r0, int c1, int r1);

/// Levels the samples in [rectMin.x, rectMax.x] x [rectMin.y, rectMax.y] (x and z) to `targetHeight`, blending
/// over `falloff` metres around with a smooth step. Returns the number of samples changed by 1e-5 m or more.
int flattenRect(LandscapeComponent& landscape, const glm::vec2& rectMin, const glm::vec2& rectMax, float targetHeight,
                float falloff);

/// Sets (`hole` true) or clears the hole flag of the cells wholly inside the rectangle of half extents (x, z)
/// around `centre` (x, z) turned by `yawDegrees`; returns the number of cells changed. `bounds`, when given,
/// receives (min x, min z, max x, max z) of the cells inside that are holes afterwards ((1e9, 1e9, -1e9, -1e9) when
/// none). A mask left without holes is emptied.
int setHolesInRect(LandscapeComponent& landscape, const glm::vec2& centre, const glm::vec2& halfExtents,
                   float yawDegrees, bool hole, glm::vec4* bounds = nullptr);

/// Applies one dab to a landscape standing at `landscapePosition` (world). Does nothing when the grid the kind needs
/// is missing (heights for the height kinds and paint, weights for paint).
void applyBrush(LandscapeComponent& landscape, const glm::vec3& landscapePosition, const BrushDab& dab);

/// The terrain generator's height at (x, z) metres from the corner of a square of side `size`: six octaves of
/// noise offset by the seed, calm in the middle and ridged toward the rim.
float generateHeight(float x, float z, float size, std::uint32_t seed, float amplitude);

/// Replaces the grid by a generated terrain of `resolution` samples a side over `size` metres: six octaves of
/// noise and a ridge toward the rim, offset by the seed (seeds equal modulo 101 and 37 give the same terrain), the
/// middle at height 0, paint layer 1 everywhere, no holes (the chunk size is chosen anew when it does not divide
/// the new grid). False, changing nothing, for a resolution outside
/// 2..kMaxResolution or a size that is not a positive finite number.
bool generate(LandscapeComponent& landscape, int resolution, float size, std::uint32_t seed, float amplitude);

} // namespace Landscape
