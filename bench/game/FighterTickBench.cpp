// The fighter part of a server tick for 100 bots on foot (every fighter's frame step, projectiles, build support
// and effects) beside a bare loop issuing the same character moves and ground rays through the physics world.

#include "BenchRatios.h"

#include "game/data/Catalog.h"
#include "game/match/Match.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Scene.h"

#include <cmath>
#include <memory>

namespace {

constexpr int kFighters = 100;
constexpr float kDt = 1.0f / 30.0f;

/// A flat ground and 100 fighters on foot in a 10 x 10 grid, 4 m apart.
struct Field {
    Scene scene;
    GameWorld world;
    tavrok::Catalog catalog;
    std::unique_ptr<tavrok::Match> match;

    Field() {
        catalog.load("/nonexistent-game-folder/assets");
        world.physics = std::make_unique<Physics>();
        world.physics->addBox({300.0f, 1.0f, 300.0f}, {0.0f, -1.0f, 0.0f}, glm::quat(1, 0, 0, 0), BodyDesc{});
        match = std::make_unique<tavrok::Match>(&scene, &world, &catalog);
        match->setup.role = tavrok::RoleServer;
        match->setup.mode = "arena";
        match->localIndex = -1;
        for (int i = 0; i < kFighters; ++i) {
            tavrok::Fighter f;
            f.id = i;
            f.state = tavrok::StateOnFoot;
            f.position = {4.0f * float(i % 10), 0.0f, 4.0f * float(i / 10)};
            f.character = world.physics->addCharacter(f.position, 1.86f, 0.36f, 0, 255);
            match->fighters.push_back(f);
        }
        world.physics->step(0.0f);
    }
};

tavrok::FighterInput walkInput(int i, int frame) {
    tavrok::FighterInput in;
    in.moveForward = 1.0f;
    in.yaw = float((i * 37 + frame * 3) % 360);
    return in;
}

void FighterTick(benchmark::State& state) {
    Field field;
    tavrok::Match& m = *field.match;
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFighters; ++i)
            m.updateFighter(m.fighters[std::size_t(i)], walkInput(i, frame), kDt);
        m.tickProjectiles(kDt);
        m.tickBuildSupport(kDt);
        field.world.physics->step(kDt);
        ++frame;
    }
}
BENCHMARK(FighterTick);

void BareMoves(benchmark::State& state) {
    Field field;
    Physics& physics = *field.world.physics;
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFighters; ++i) {
            tavrok::Fighter& f = field.match->fighters[std::size_t(i)];
            const float yaw = float((i * 37 + frame * 3) % 360) * 3.14159265f / 180.0f;
            const glm::vec3 velocity(5.5f * std::sin(yaw), 0.0f, 5.5f * std::cos(yaw));
            benchmark::DoNotOptimize(physics.moveCharacterWithVelocity(f.character, velocity, kDt, true));
            f.position = physics.characterPosition(f.character);
            RayHit hit;
            // The frame step's water and ground tests: the ground under the fighter, twice.
            for (int r = 0; r < 2; ++r)
                benchmark::DoNotOptimize(physics.rayCast({f.position.x, 600.0f, f.position.z}, {0.0f, -1.0f, 0.0f},
                                                         700.0f, hit));
        }
        physics.step(kDt);
        ++frame;
    }
}
BENCHMARK(BareMoves);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter({{"100 fighters' server tick / the bare character moves and rays", "FighterTick",
                                     "BareMoves", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
