// The match record: construction, the generator's draws and the small queries every match system calls.
//
// The match is one plain record owned by one thread. Its only random source is `rng`; every system draws from it
// in a fixed order, so two matches started with the same seed on the same island repeat each other exactly. The
// draws have the game's own forms (below) rather than the standard library's distributions, whose results differ
// between library versions.

#include "game/match/Match.h"

#include "core/Log.h"

namespace tavrok {

const CarKind carKinds[2] = {
    {26.0f, 12.5f, 9.0f, 1.95f, 720.0f, 1, "SM_KT_V_Hyper_Body", "SM_KT_V_Hyper_WheelL", "SM_KT_V_Hyper_WheelR"},
    {17.0f, 7.5f, 7.0f, 1.65f, 950.0f, 0, "SM_KT_V_Police_Body", "SM_KT_V_Police_WheelL", "SM_KT_V_Police_WheelR"},
};

float drawUnit(std::mt19937& rng)
{
    // The game's float draw: one output rounded to the nearest float, times 2^-32, kept below 1.
    const float u = static_cast<float>(rng()) * 2.3283064365386963e-10f;
    return u >= 1.0f ? 0.99999994f : u;
}

float drawRange(std::mt19937& rng, float lo, float hi)
{
    const float u = drawUnit(rng);
    return (hi - lo) * u + lo;
}

std::uint32_t drawIndex(std::mt19937& rng, std::uint32_t n)
{
    if (n == 0)
        return 0;
    const std::uint32_t threshold = static_cast<std::uint32_t>((0x100000000ull - n) % n);
    for (;;) {
        const std::uint64_t product = static_cast<std::uint64_t>(rng()) * n;
        if (static_cast<std::uint32_t>(product) >= threshold)
            return static_cast<std::uint32_t>(product >> 32);
    }
}

int drawTopTwo(std::mt19937& rng)
{
    return static_cast<int>(rng() >> 30);
}

Match::Match(Scene* scene_, GameWorld* world_, Catalog* catalog_) : scene(scene_), world(world_), catalog(catalog_)
{
}

Match::~Match() = default;

} // namespace tavrok
