#pragma once
/// The procedural paint that a static or skeletal mesh component lays over its model: a kind, three colours and a
/// scale, all in the model's own space. Plain data held by value in the mesh components (JSON key "pattern");
/// the renderer draws it, the scene stores it (`Scene::patternToJson`, `Scene::readPattern`) and the script API
/// names its kinds through `kindName` and `kindFromName`. Any thread.

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

struct MeshPattern {
    /// The looks; any other value draws and stores as `None`.
    enum Kind : std::int32_t {
        None = 0, ///< "none": no pattern
        Sheen = 1, ///< "sheen": polished metal with soft bands of sheen
        Stripes = 2, ///< "stripes": stripes of colours a and b
        Camo = 3, ///< "camo": camouflage blobs
        Galaxy = 4, ///< "galaxy": deep clouds of colour with stars
        Lava = 5, ///< "lava": dark rock with glowing cracks
        Neon = 6, ///< "neon": a dark body with thin lines of light flowing along it
    };
    static constexpr std::int32_t KindCount = 7;

    Kind kind = None;
    glm::vec3 a{1.0f, 0.81f, 0.25f}; ///< first colour, linear RGB
    glm::vec3 b{1.0f, 0.95f, 0.69f}; ///< second colour; the glow of galaxy, lava and neon
    glm::vec3 c{0.25f, 0.66f, 1.0f}; ///< third colour: neon's second set of lines
    float scale = 1.0f; ///< pattern coordinates per model-space metre

    /// The JSON and script name of a kind; "none" for values outside the table, negative ones included.
    static const char* kindName(std::int32_t kind);
    /// The kind of an exact, case-sensitive name; every other text gives `None`.
    static Kind kindFromName(const std::string& name);
};
