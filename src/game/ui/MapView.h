#pragma once
/// The geometry of the island's two maps (the minimap in the HUD's corner and
/// the full-screen map): the frame of the map square, the projection of world
/// points onto it, the stacking of place names and the viewer's arrow.
/// World x grows to the right on the map and world z downward. Plain
/// functions of their arguments; any thread.

#include <glm/vec2.hpp>

#include <string_view>
#include <vector>

namespace tavrok {

/// The pixel of the world point (x, z) on a square map of `side` pixels whose
/// top-left corner is (left, top) and whose middle shows `centre` (x, z).
glm::vec2 mapToScreen(float left, float side, glm::vec2 centre, float pixelsPerMetre, float top, float x, float z);

/// One map square on the screen.
struct MapFrame {
    float left = 0;     ///< pixels
    float top = 0;      ///< pixels
    float side = 0;     ///< pixels
    glm::vec2 centre{}; ///< world (x, z) shown at the middle, metres
    float k = 1;        ///< pixels per metre

    glm::vec2 toScreen(glm::vec2 world) const { return mapToScreen(left, side, centre, k, top, world.x, world.y); }
};

/// Whether the map shows the arena platform: mode "arena" or "builder" outside warm-up.
bool mapShowsArena(std::string_view mode, bool warmUp);

/// The minimap: 276s wide, 16s from the top and right edges, 360 m across, centred on the viewer.
MapFrame minimapFrame(float width, float height, glm::vec2 viewer);

/// The full map: 0.86 of the shorter screen side, centred; the whole island
/// (2000 m), or in the arena modes outside warm-up the island's middle and the
/// platform (`arenaSpot` x, z) with 750 m to spare.
MapFrame fullMapFrame(float width, float height, std::string_view mode, bool warmUp, glm::vec2 arenaSpot);

/// Font size of a place name in reference pixels: radius x 0.055 + 13 within 15..23.
float placeNameSize(float radius);

/// Stacks the place names of one frame so that their boxes do not overlap.
class PlaceLabelStack {
public:
    /// The top y of a name of width w and height h (pixels) anchored with its
    /// left edge at X and top at Y: the first of the line offsets 0, +1, -1,
    /// +2, -2 (lines of h + 3) whose box, 3 px wider on each side, overlaps no
    /// taken box, which is then taken; Y when all overlap (nothing taken).
    float place(float X, float Y, float w, float h);

private:
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> taken_;
};

/// The viewer's arrow of size a (pixels) at P for the camera yaw in degrees:
/// tip, right, notch and left corners. At yaw 0 the tip points up (world -z),
/// at yaw 90 to the left (world -x).
void mapArrow(glm::vec2 P, float a, float viewYaw, glm::vec2 corners[4]);

} // namespace tavrok
