// Fighters' looks and names.
//
// The fighter list is rebuilt at every start: one fighter per server entry, or the local player and its bots.
// Bots take names from a fixed list of 50 (a number follows from fighter 51 on) and draw an outfit, a pickaxe and
// a glider from the match's generator in a fixed order. Each fighter gets its body actor, its model (with the
// animation library's clips when it has none of its own) and a physics character parked far below the island.

#include "game/match/Match.h"

#include "assets/material/Material.h"
#include "assets/model/Model.h"
#include "game/data/GameAssets.h"
#include "physics/Physics.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <algorithm>
#include <filesystem>

namespace tavrok {

const char* const botNames[50] = {
    "Blaze", "Kade",  "Nova",  "Jax",   "Ruby",  "Luna",   "Ember", "Viper", "Titan", "Turbo",
    "Nitro", "Raven", "Pixel", "Ghost", "Rook",  "Echo",   "Drift", "Sable", "Atlas", "Rally",
    "Kiwi",  "Shade", "Baron", "Ace",   "Vex",   "Nyx",    "Magnus", "Freya", "Bolt", "Storm",
    "Flash", "Comet", "Orbit", "Zed",   "Mako",  "Rex",    "Mia",   "Leo",   "Kai",   "Zara",
    "Iris",  "Dex",   "Vito",  "Nico",  "Eli",   "Theo",   "Lia",   "Sky",   "Ash",   "Jet",
};

namespace {

const char* const kPickaxePool[10] = {"pick_reaper",  "pick_sorvane", "pick_striker", "pick_voltage", "pick_cleaver",
                                      "pick_pulse",   "pick_rune",    "pick_bastion", "pick_tempest", "pick_fastlane"};
const char* const kGliderPool[8] = {"glider_candy_kite", "glider_sunset",       "glider_rainbow_chute",
                                    "glider_night_bat",  "glider_dragonfly",    "glider_golden_eagle",
                                    "glider_pass_balloon", "glider_pass_sorvane"};

bool modelExists(const char* folder, const std::string& id)
{
    std::error_code error;
    return std::filesystem::exists(Scene::assetRoot() + "/" + folder + id + ".glb", error) && !error;
}

std::string checkedPickaxe(const std::string& pickaxe)
{
    return pickaxe != "pick_default" && modelExists(assets::kWeaponFolder, pickaxe) ? pickaxe : "pick_ironbeak";
}

std::string checkedGlider(const std::string& glider)
{
    return modelExists(assets::kProps, glider) ? glider : "glider_classic";
}

} // namespace

std::string botName(int index)
{
    std::string name = botNames[(index - 1 + 50) % 50];
    if (index > 50)
        name += std::to_string(index / 50);
    return name;
}

void Match::setupFighters()
{
    fighters.clear();
    const bool withEntries = !setup.entries.empty();
    int count;
    int local = 0;
    if (!withEntries) {
        count = setup.bots < 0 ? 1 : std::min(setup.bots + 1, 100);
    } else {
        count = static_cast<int>(setup.entries.size());
        local = std::clamp(setup.localEntry, 0, count - 1);
    }
    localIndex = local;
    fighters.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Fighter& f = fighters[static_cast<std::size_t>(i)];
        f.id = i;
        if (!withEntries) {
            f.local = f.human = i == 0 ? 1 : 0;
        } else {
            const FighterEntry& entry = setup.entries[static_cast<std::size_t>(i)];
            f.local = setup.role == RoleClient && i == local ? 1 : 0;
            f.human = entry.human;
            f.peer = entry.peer;
            f.entry = i;
        }
        if (i == 0) {
            f.name = setup.name;
            f.hero = setup.hero;
            f.pickaxe = setup.pickaxe;
            f.wrap = setup.wrap;
            f.pet = setup.pet;
            f.petScale = setup.petScale;
            f.petFlies = setup.petFlies;
            f.glider = setup.glider;
        } else {
            f.name = botName(i);
            if (catalog != nullptr && !catalog->outfits.empty())
                f.hero = catalog->outfits[drawIndex(rng, static_cast<std::uint32_t>(catalog->outfits.size()))].id;
            f.pickaxe = drawIndex(rng, 3) == 0 ? kPickaxePool[drawIndex(rng, 10)] : "pick_ironbeak";
            f.glider = drawIndex(rng, 3) == 0 ? kGliderPool[rng() >> 29] : "glider_classic";
        }
        f.pickaxe = checkedPickaxe(f.pickaxe);
        f.glider = checkedGlider(f.glider);
        f.state = StateBus;
        f.health = 100.0f;
        f.shield = 0.0f;
        f.selectedSlot = -1;
        for (const char* ammoClass : kAmmoClasses)
            f.ammo[ammoClass] = 0;
        if (withEntries) {
            const FighterEntry& entry = setup.entries[static_cast<std::size_t>(i)];
            if (!entry.name.empty())
                f.name = entry.name;
            if (!entry.hero.empty())
                f.hero = entry.hero;
            if (!entry.pickaxe.empty() && entry.pickaxe != "pick_default" &&
                modelExists(assets::kWeaponFolder, entry.pickaxe))
                f.pickaxe = entry.pickaxe;
            if (!entry.glider.empty() && modelExists(assets::kProps, entry.glider))
                f.glider = entry.glider;
        }
        loadFighterModel(f);
        if (f.human == 0 || setup.fixedSeed != 0) {
            resetBotBrain(f);
            if (f.human != 0) {
                f.botBrain.botSkill = 0.8f;
                f.botBrain.botJumpPoint = 0.32f;
            }
        }
    }
}

void Match::loadFighterModel(Fighter& fighter)
{
    if (scene != nullptr) {
        fighter.modelEntity = scene->createEntity(fighter.name);
        SkeletalMeshComponent& mesh = scene->registry.emplace<SkeletalMeshComponent>(fighter.modelEntity);
        mesh.model = Scene::assetRoot() + "/" + assets::kCharacters + fighter.hero + ".glb";
        mesh.externallyAnimated = true;
        mesh.visible = false;
        if (!fighter.hero.empty()) {
            if (const std::shared_ptr<ModelAsset> model = Scene::loadModel(mesh.model)) {
                if (animLibrary != nullptr && model->clips.empty())
                    model->addClipsFrom(*animLibrary);
                for (Material& material : model->materials) {
                    material.albedoEmissive = 0.45f;
                    material.selfLightLocal = true;
                }
                if (std::find(daylightMeshes.begin(), daylightMeshes.end(), model) == daylightMeshes.end())
                    daylightMeshes.push_back(model);
            }
            Scene::ensureAnimator(mesh);
        }
    }
    if (Physics* p = physics())
        fighter.character =
            p->addCharacter({0.0f, -500.0f - 3.0f * static_cast<float>(fighter.id), 0.0f}, 1.86f, 0.36f, 0, 255);
    fighter.position = {0.0f, -500.0f, 0.0f};
}

} // namespace tavrok
