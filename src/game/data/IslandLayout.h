#pragma once
/// The island's fixed layout, shared by the game and by the generator that writes the island: the map's extent,
/// the ground-plane mesh's name (which the prop scan treats like a floor), the island level files, and the probe
/// canopies. Plain constants; any thread.

namespace tavrok::island {

/// Half the side of the square map, metres: the map spans -1000 to 1000 on x and z.
inline constexpr float kMapHalfSize = 1000.0f;
/// Land (height above 1 m) lies within this distance of the centre; the sea (height below 0) surrounds it.
inline constexpr float kLandRadius = 300.0f;
/// The ground-plane mesh of the island, as it appears in model paths.
inline constexpr char kGroundMeshName[] = "SM_KT_IslandGround";
/// The folder of the island's imported meshes, under the game folder.
inline constexpr char kMeshFolder[] = "Imports/KelmorTavrok_Art/Meshes/";
/// The island level of the game client and of the dedicated server, under the game folder.
inline constexpr char kClientLevel[] = "Levels/KelmorTavrok_QX.klevel";
inline constexpr char kServerLevel[] = "Levels/KelmorTavrok_Art.klevel";

/// A light-probe canopy: a coloured roof 2.5 m above flat ground, at (x, z) metres.
struct ProbeCanopy {
    const char* colour; ///< "red", "green" or "blue"
    float x;
    float z;
};
inline constexpr float kProbeCanopyHeight = 2.5f; ///< metres above the ground
inline constexpr ProbeCanopy kProbeCanopies[] = {{"red", -60.0f, 40.0f}, {"green", 0.0f, 70.0f}, {"blue", 60.0f, 40.0f}};
/// The ground within this distance of a canopy's point is flat, metres.
inline constexpr float kProbeFlatRadius = 14.0f;

} // namespace tavrok::island
