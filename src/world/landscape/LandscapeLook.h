#pragma once
/// A landscape's look: the material and vegetation settings the renderers read (the eight paint layers' colour,
/// name, texture, tiling, roughness and texture colour; rock and snow thresholds; grass; wind; specular; the colour
/// map). Copying a look onto another landscape (onto a piece of a streamed landscape with the colour map narrowed
/// to the piece's tile), its "look" JSON object, and the look signature that tells when a look changed.
/// Main thread, with the landscape's scene.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

struct LandscapeComponent;
struct LandscapeLayersComponent;

namespace Landscape {

/// Where a piece of a streamed landscape sits in its stream's count x count grid of pieces.
struct LookTile {
    int column = 0; ///< the piece's grid x
    int row = 0; ///< the piece's grid z
    int count = 1; ///< pieces a side
};

/// Copies the look of `source` onto `target`. With a tile, the target's colour map becomes that tile of the
/// source's colour map image; without one, the source's colour map path. Marks the target's weight textures when
/// a texture path or the colour map changed, and raises its change count when the grass or snow settings changed.
void copyLookTo(const LandscapeComponent& source, LandscapeComponent& target, const LookTile* tile = nullptr);

/// The "look" object: the settings, the colour map's path (without a tile suffix), and the per-layer lists for the
/// layers in use (4 to 8, by the textures of layers 4..7).
nlohmann::json writeLook(const LandscapeComponent& landscape);
/// Reads a "look" object onto a landscape that holds the defaults: keys present replace the settings, layers 0..3
/// keep their names, per-layer lists fill the layers they hold (texture colours of the others become 0). A value of
/// the wrong type throws the JSON library's type error.
void readLook(const nlohmann::json& look, LandscapeComponent& landscape);

/// A 64-bit hash of the look and of the layers' settings (not their painted contents; `layers` may be null): equal
/// signatures mean nothing a piece takes from its template changed. Heights, weights, resolution and the active
/// layer are not part of it.
std::uint64_t lookSignature(const LandscapeComponent& landscape, const LandscapeLayersComponent* layers);

} // namespace Landscape
