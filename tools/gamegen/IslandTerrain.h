#pragma once
/// The island's height field: a pure function of a position and the island seed, so that the generator and its
/// tests (and anything else that needs the ground) agree bit for bit. Land rises within 300 m of the centre,
/// the sea floor lies below 0 everywhere else, and the ground is flat around each probe canopy.

#include <cstdint>

namespace GameGen {

inline constexpr uint32_t kIslandSeed = 0x4B54u; // "KT"

/// Ground height at world (x, z), metres; sea level is 0.
float islandHeight(float x, float z);

/// The colour of the ground at (x, z) for the island pictures, RGB 0..255; `sea` when the height is below 0.
void islandColour(float x, float z, uint8_t rgb[3]);

/// The minimap's sea blue, RGB.
inline constexpr uint8_t kSeaBlue[3] = {8, 66, 138};

} // namespace GameGen
