#pragma once
/// A landscape's look: the material and vegetation settings the renderers read (the eight paint layers' colour,
/// name, texture, tiling, roughness and texture colour; rock and snow thresholds; grass; wind; specular; the colour
/// map). Copying a look onto another landscape (onto a piece of a streamed landscape with the colour map narrowed
/// to the piece's tile), its "look" JSON object, and the look signature that tells when a look changed.
/// Main thread, with the landscape's scene.

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <cstdint>
#include <cstring>
#include <string>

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

/// The 64-bit FNV-1a hash of the landscape's signatures, from the engine's own start value
/// (0x14650FB0739D0383); values go in as their little-endian bytes.
struct SignatureHash {
    std::uint64_t value = 0x14650fb0739d0383ull;

    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value = (value ^ p[i]) * 0x100000001b3ull;
        }
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            const std::uint8_t b = std::uint8_t(v >> (8 * i));
            bytes(&b, 1);
        }
    }
    void u32(std::uint32_t v) {
        const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void f32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void flag(bool v) {
        const std::uint8_t b = v ? 1 : 0;
        bytes(&b, 1);
    }
    void text(const std::string& s) {
        u64(s.size());
        bytes(s.data(), s.size());
    }
    void vector(const glm::vec3& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
};

/// A 64-bit hash of the look and of the layers' settings (not their painted contents; `layers` may be null): equal
/// signatures mean nothing a piece takes from its template changed. Heights, weights, resolution and the active
/// layer are not part of it.
std::uint64_t lookSignature(const LandscapeComponent& landscape, const LandscapeLayersComponent* layers);

} // namespace Landscape
