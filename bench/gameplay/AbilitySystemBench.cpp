// The ability systems' frame update for 200 actors with 8 active effects and 3 running abilities each, against a
// bare loop that does the same work on plain arrays: cooldowns counted down, effect timers (two of the eight
// periodic), regeneration of one attribute, the attributes recomputed from the effects' modifiers, and each running
// ability's wait step advanced.

#include "BenchRatios.h"

#include "gameplay/GameFramework.h"
#include "gameplay/GameInput.h"
#include "gameplay/GameWorld.h"
#include "scene/Scene.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/data/Definitions.h"

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int kActors = 200;
constexpr int kEffects = 8;
constexpr int kAbilities = 3;
constexpr float kStep = 1.0f / 60.0f;

void defineContent() {
    for (int i = 0; i < kEffects; ++i) {
        GameFramework::EffectDef effect;
        effect.id = "BenchEffect" + std::to_string(i);
        effect.duration = GameFramework::EffectDuration::Duration;
        effect.seconds = 1e9f;
        effect.period = i < 2 ? 1e6f : 0.0f; // two periodic effects, never due
        effect.modifiers = {{i % 2 == 0 ? "health.max" : "mana", GameFramework::ModifierOp::Add, 1.0f}};
        GameFramework::defineEffect(effect);
    }
    for (int i = 0; i < kAbilities; ++i) {
        GameFramework::AbilityDef ability;
        ability.id = "BenchAbility" + std::to_string(i);
        ability.cooldown = 1e9f;
        GameFramework::AbilityStep wait;
        wait.type = GameFramework::AbilityStepType::Wait;
        wait.seconds = 1e9f;
        ability.steps = {wait};
        GameFramework::defineAbility(ability);
    }
}

Attribute attribute(const char* name, float regen) {
    Attribute made;
    made.name = name;
    made.base = 50.0f;
    made.max = 100.0f;
    made.regen = regen;
    return made;
}

void runtimeTick(benchmark::State& state) {
    Scene scene;
    GameWorld world;
    GameFramework::Runtime runtime;
    std::vector<entt::entity> actors;
    for (int i = 0; i < kActors; ++i) {
        const entt::entity actor = scene.createEntity("Bench");
        auto& system = scene.registry.emplace<AbilitySystemComponent>(actor);
        system.attributes = {attribute("health", 0.0f), attribute("stamina", 0.001f), attribute("mana", 0.0f)};
        actors.push_back(actor);
    }
    runtime.begin(world, scene);
    defineContent();
    for (const entt::entity actor : actors) {
        for (int e = 0; e < kEffects; ++e) {
            runtime.applyEffect(actor, "BenchEffect" + std::to_string(e), 1.0f, actor);
        }
        for (int a = 0; a < kAbilities; ++a) {
            const std::string name = "BenchAbility" + std::to_string(a);
            runtime.grantAbility(actor, name);
            runtime.activateAbility(actor, name, entt::null);
        }
    }
    const GameInput input = GameInput::neutral();
    for (auto _ : state) {
        runtime.tickAbilitySystems(input, kStep);
    }
    state.SetItemsProcessed(state.iterations() * kActors);
    runtime.stop();
}

/// The same work on plain arrays.
struct PlainActor {
    std::array<float, kAbilities> cooldowns{};
    std::array<float, kEffects> remaining{};
    std::array<float, kEffects> periodTimer{};
    std::array<float, 3> base{};
    std::array<float, 3> current{};
    std::array<float, 3> maximum{};
    std::array<float, 3> regen{};
    std::array<float, kAbilities> elapsed{};
};

void plainLoop(benchmark::State& state) {
    std::vector<PlainActor> actors(kActors);
    for (PlainActor& actor : actors) {
        actor.cooldowns.fill(1e9f);
        actor.remaining.fill(1e9f);
        actor.periodTimer.fill(1e6f);
        actor.base.fill(50.0f);
        actor.regen = {0.0f, 0.001f, 0.0f};
    }
    // Modifier targets of the eight effects: 0 the health maximum, 1 the mana value.
    std::array<int, kEffects> target{};
    for (int e = 0; e < kEffects; ++e) {
        target[static_cast<std::size_t>(e)] = e % 2;
    }
    for (auto _ : state) {
        for (PlainActor& actor : actors) {
            for (float& cooldown : actor.cooldowns) {
                cooldown = std::max(0.0f, cooldown - kStep);
            }
            for (int e = 0; e < kEffects; ++e) {
                if (e < 2) {
                    actor.periodTimer[static_cast<std::size_t>(e)] -= kStep;
                }
                actor.remaining[static_cast<std::size_t>(e)] -= kStep;
            }
            bool changed = false;
            for (std::size_t a = 0; a < 3; ++a) {
                if (actor.regen[a] != 0.0f) {
                    const float next = std::min(100.0f + 4.0f, std::max(0.0f, actor.base[a] + actor.regen[a] * kStep));
                    changed = changed || next != actor.base[a];
                    actor.base[a] = next;
                }
            }
            if (changed) {
                float healthMax = 100.0f;
                float manaAdd = 0.0f;
                for (int e = 0; e < kEffects; ++e) {
                    (target[static_cast<std::size_t>(e)] == 0 ? healthMax : manaAdd) += 1.0f;
                }
                for (std::size_t a = 0; a < 3; ++a) {
                    actor.maximum[a] = a == 0 ? healthMax : 100.0f;
                    actor.base[a] = std::min(std::max(actor.base[a], 0.0f), actor.maximum[a]);
                    actor.current[a] = std::min(actor.base[a] + (a == 2 ? manaAdd : 0.0f), actor.maximum[a]);
                }
            }
            for (float& elapsed : actor.elapsed) {
                elapsed += kStep;
                benchmark::DoNotOptimize(elapsed >= 1e9f);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}

BENCHMARK(runtimeTick)->Name("TickAbilitySystems")->Unit(benchmark::kMicrosecond);
BENCHMARK(plainLoop)->Name("PlainArrays")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter(
        {{"ability-system frame update / plain arrays, 200 actors x 8 effects x 3 abilities", "TickAbilitySystems",
          "PlainArrays", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
