// Physical surfaces: the rules that name an actor's surface (materials, characters, keywords inside words and in
// table order, landscape layers with their tie and size rules), the sound and effect names, and sample lookups with
// points and sizes that are not finite numbers.

#include "gameplay/Surfaces.h"

#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

entt::entity named(Scene& scene, const std::string& name) {
    return scene.createEntity(name);
}

TEST(SurfacesTest, ActorsAreNamedByMaterialBodyWaterAndKeywords) {
    Scene scene;
    struct Case {
        const char* name;
        std::function<entt::entity()> make;
        const char* surface;
    };
    const Case cases[] = {
        {"material metal", [&] {
             const entt::entity e = named(scene, "A");
             scene.registry.emplace<PhysicalMaterialComponent>(e).name = "metal";
             return e;
         }, "Metal"},
        {"material Rubber", [&] {
             const entt::entity e = named(scene, "A");
             scene.registry.emplace<PhysicalMaterialComponent>(e).name = "Rubber";
             return e;
         }, "Rubber"},
        {"material beats character", [&] {
             const entt::entity e = named(scene, "IronGolem");
             scene.registry.emplace<PhysicalMaterialComponent>(e).name = "Wood";
             scene.registry.emplace<CharacterComponent>(e);
             return e;
         }, "Wood"},
        {"character", [&] {
             const entt::entity e = named(scene, "IronGolem");
             scene.registry.emplace<PhysicalMaterialComponent>(e);
             scene.registry.emplace<CharacterComponent>(e);
             return e;
         }, "Flesh"},
        {"water", [&] {
             const entt::entity e = named(scene, "Pond");
             scene.registry.emplace<WaterComponent>(e);
             return e;
         }, "Water"},
        {"street lamp", [&] {
             const entt::entity e = named(scene, "Lamp");
             auto& mesh = scene.registry.emplace<StaticMeshComponent>(e);
             mesh.mesh = "props/street_lamp";
             mesh.material.surface.clear();
             mesh.material.graph.clear();
             return e;
         }, "Wood"},
        {"office", [&] { return named(scene, "Office"); }, "Snow"},
        {"wooden car", [&] {
             const entt::entity e = named(scene, "X");
             scene.registry.emplace<StaticMeshComponent>(e).mesh = "wooden_car";
             return e;
         }, "Metal"},
        {"glass table", [&] { return named(scene, "glass_table"); }, "Glass"},
        {"nothing", [&] { return named(scene, "Thing"); }, "Concrete"},
        {"invalid", [] { return entt::entity{entt::null}; }, "Concrete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Surfaces::surfaceAt(scene.registry, c.make(), glm::vec3(0.0f)), c.surface);
    }
    EXPECT_EQ(Surfaces::canonicalSurface("METAL"), "Metal");
    EXPECT_EQ(Surfaces::canonicalSurface(""), "Concrete");
    EXPECT_EQ(Surfaces::keywordTable().size(), 43u);
}

TEST(SurfacesTest, LandscapeLayersChooseByWeightWithTiesKeepingTheLowerLayer) {
    Scene scene;
    const entt::entity ground = named(scene, "Ground");
    scene.registry.get<TransformComponent>(ground).position = {10.0f, 0.0f, 10.0f};
    auto& land = scene.registry.emplace<LandscapeComponent>(ground);
    land.resolution = 3;
    land.size = 4.0f; // cells of 2 m, centred on (10, 10)
    land.weights.assign(3 * 3 * 4, 0);
    const auto setSample = [&](int sample, std::array<std::uint8_t, 4> weights) {
        for (int layer = 0; layer < 4; ++layer) {
            land.weights[static_cast<std::size_t>(sample * 4 + layer)] = weights[static_cast<std::size_t>(layer)];
        }
    };
    setSample(4, {10, 10, 0, 0});       // the centre
    setSample(0, {10, 11, 11, 0});      // the corner at (8, 8)
    setSample(8, {0, 0, 0, 9});         // the corner at (12, 12)
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        glm::vec3 point;
        const char* surface;
    };
    const Case cases[] = {
        {"tie keeps layer 0", {10.0f, 0.0f, 10.0f}, "Grass"},
        {"layer 1", {8.0f, 0.0f, 8.0f}, "Concrete"},
        {"outside: nearest edge", {-50.0f, 0.0f, -50.0f}, "Concrete"},
        {"snow corner", {40.0f, 0.0f, 40.0f}, "Snow"},
        {"not a number reads sample 0", {nan, 0.0f, nan}, "Concrete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Surfaces::surfaceAt(scene.registry, ground, c.point), c.surface);
    }
    // Layers 4 to 7 compete only when their weights have the same size.
    land.weights2.assign(3 * 3 * 4 - 4, 0);
    land.weights2[4 * 4 + 0] = 200; // would be layer 4 at the centre
    EXPECT_EQ(Surfaces::surfaceAt(scene.registry, ground, {10.0f, 0.0f, 10.0f}), "Grass");
    land.weights2.assign(3 * 3 * 4, 0);
    land.weights2[4 * 4 + 0] = 200;
    land.layerNames[4] = "Beach";
    EXPECT_EQ(Surfaces::surfaceAt(scene.registry, ground, {10.0f, 0.0f, 10.0f}), "Sand");
    land.layerNames[1] = "Meadow";
    EXPECT_EQ(Surfaces::surfaceAt(scene.registry, ground, {8.0f, 0.0f, 8.0f}), "Concrete");
    // Sizes that cannot be sampled.
    for (const float size : {0.0f, nan}) {
        land.size = size;
        EXPECT_FALSE(Surfaces::surfaceAt(scene.registry, ground, {9.0f, 0.0f, 9.0f}).empty());
    }
    land.weights.resize(10);
    EXPECT_EQ(Surfaces::surfaceAt(scene.registry, ground, {10.0f, 0.0f, 10.0f}), "Grass");
}

TEST(SurfacesTest, SoundAndEffectNames) {
    const std::vector<std::string> library = {"Footstep_Grass_01", "Footstep_Metal_", "Impact_Wood"};
    EXPECT_TRUE(Surfaces::hasSound("Footstep_Grass", library));
    EXPECT_FALSE(Surfaces::hasSound("Footstep_Metal", library)); // "_" alone is no variant
    EXPECT_TRUE(Surfaces::hasSound("Impact_Wood", library));
    EXPECT_FALSE(Surfaces::hasSound("Impact_Woo", library));
    EXPECT_FALSE(Surfaces::hasSound("Footstep_Grass", {}));
    EXPECT_EQ(Surfaces::footstepSound("Rubber"), "Footstep_Concrete");
    EXPECT_EQ(Surfaces::footstepSound("Sand"), "Footstep_Grass");
    EXPECT_EQ(Surfaces::impactSound("Rubber"), "");
    struct Case {
        const char* surface;
        const char* fallback;
        const char* effect;
    };
    for (const Case& c : {Case{"Wood", "Sparks", "Smoke"}, Case{"Wood", "Explosion", "Explosion"},
                          Case{"Glass", "Sparks", "Sparks"}, Case{"Water", "Dust", "Snow"},
                          Case{"Metal", "Dust", "Sparks"}, Case{"Rubber", "Dust", "Dust"}}) {
        EXPECT_EQ(Surfaces::impactEffectFor(c.surface, c.fallback), c.effect) << c.surface << " " << c.fallback;
    }
}

} // namespace
