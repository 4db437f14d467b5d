// The shared game utilities: random floats, clock text and the credits.

#include "game/data/GameRandom.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tavrok {

float unitFloat(uint32_t x) {
    float u = float(x) * 0x1p-32f; // the conversion rounds to nearest, so the largest outputs reach 1
    if (u >= 1.0f)
        u = 0.99999994f;
    return u;
}

float random01(std::mt19937& generator) {
    return unitFloat(uint32_t(generator()));
}

float randomRange(std::mt19937& generator, float lo, float hi) {
    const float u = random01(generator);
    return (hi - lo) * u + lo;
}

std::string formatClock(float seconds) {
    const double up = std::ceil(double(seconds));
    // A NaN or a value past the int range is taken as 0 / the largest int: the text stays short.
    int whole = 0;
    if (up >= double(std::numeric_limits<int>::max()))
        whole = std::numeric_limits<int>::max();
    else if (up > 0.0)
        whole = int(up);
    char text[24];
    std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
    return text;
}

std::vector<std::string> creditsLines() {
    return {
        "#KELMOR TAVROK",
        "A game by Kelmor Studio",
        "Made with Kelmor Engine",
        "",
        "#THE ISLAND",
        "Trees and palms - Kelmor Studio (CC0)",
        "Cars and the battle bus - Kelmor Studio (CC0)",
        "Houses and the house kit - Kelmor Studio (CC0)",
        "Shrubs, flowers and grass - Kelmor Studio (CC0)",
        "Tree Pack V1, Plants Scene Free, Stylized Rocks (Sketchfab, CC-BY)",
        "Ground textures: grass, dirt and rock - Kelmor Studio (CC0)",
        "Cliffs and shore stones - Kelmor Studio (CC0)",
        "Beach sand scan 2 (Sketchfab) - the sand of the beaches",
        "Props, crates, chests and animals - Kelmor Studio (CC0)",
        "Interface sounds - Kelmor Studio (CC0)",
        "Build pieces: walls, floors, stairs and roofs - Kelmor Studio (CC0)",
        "",
        "#PLAYERS, WEAPONS AND ITEMS",
        "Outfits and pickaxes - Kelmor Studio (CC0)",
        "Skeleton and animation library - Kelmor Studio (CC0)",
        "Weapon models - Kelmor Studio (CC0)",
        "City and dungeon models - Kelmor Studio (CC0)",
        "Racing props and clouds - Kelmor Studio (CC0)",
        "Music and sound effects - Kelmor Studio (CC0)",
        "",
        "#FONTS",
        "Comfortaa - Johan Aakerlund (SIL Open Font License 1.1)",
        "Roboto - Google (Apache License 2.0)",
        "",
        "#KELMOR ENGINE",
        "Jolt Physics (MIT), GLFW (zlib), Dear ImGui (MIT), GLM (MIT), EnTT (MIT)",
        "cgltf (MIT), stb (public domain), miniaudio (public domain), ENet (MIT)",
        "Lua (MIT), meshoptimizer (MIT), nlohmann/json (MIT), glad (MIT)",
        "",
        "Full licence texts: LICENSES/THIRD_PARTY.md and Credits.md",
    };
}

} // namespace tavrok
