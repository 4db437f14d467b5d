// The match record: construction, the generator's draws and the small queries every match system calls.
//
// The match is one plain record owned by one thread. Its only random source is `rng`; every system draws from it
// in a fixed order, so two matches started with the same seed on the same island repeat each other exactly. The
// draws have the game's own forms (below) rather than the standard library's distributions, whose results differ
// between library versions.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "game/data/Catalog.h"
#include "game/data/GameRandom.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace tavrok {

const CarKind carKinds[2] = {
    {26.0f, 12.5f, 9.0f, 1.95f, 720.0f, 1, "SM_KT_V_Hyper_Body", "SM_KT_V_Hyper_WheelL", "SM_KT_V_Hyper_WheelR"},
    {17.0f, 7.5f, 7.0f, 1.65f, 950.0f, 0, "SM_KT_V_Police_Body", "SM_KT_V_Police_WheelL", "SM_KT_V_Police_WheelR"},
};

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
    if (catalog != nullptr)
        setEmoteClipNames(catalog->emotes);
}

Match::~Match() = default;

Physics* Match::physics() const
{
    return world != nullptr ? world->physics.get() : nullptr;
}

float Match::groundHeight(float x, float z) const
{
    const Physics* p = physics();
    if (p == nullptr)
        return 0.0f;
    RayHit hit;
    if (!p->rayCast({x, 600.0f, z}, {0.0f, -1.0f, 0.0f}, 700.0f, hit))
        return -20.0f;
    return hit.point.y;
}

bool Match::lineOfSight(const glm::vec3& from, const glm::vec3& to) const
{
    const glm::vec3 d = to - from;
    const float length = glm::length(d);
    const Physics* p = physics();
    if (length < 0.01f || p == nullptr)
        return true;
    RayHit hit;
    return !p->rayCast(from, d / length, length - 0.1f, hit);
}

int Match::aliveCount() const
{
    int n = 0;
    for (const Fighter& f : fighters)
        n += f.state != StateEliminated ? 1 : 0;
    return n;
}

void Match::playSound(const std::string& name, const glm::vec3& position, float volume, float range)
{
    const float pitch = randomRange(rng, 0.96f, 1.04f);
    const float at[3] = {position.x, position.y, position.z};
    Audio::playSoundAtRange(name, at, volume, pitch, range * 0.06f, range);
}

int Match::nearestDoor(const glm::vec3& position, float reach) const
{
    int best = -1;
    float bestDistance = reach;
    for (std::size_t i = 0; i < doors.size(); ++i) {
        const float d = glm::length(doors[i].position + glm::vec3(0.0f, 1.1f, 0.0f) - position);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int Match::nearestChest(const glm::vec3& position, float reach, bool closedOnly) const
{
    int best = -1;
    float bestDistance = reach;
    for (std::size_t i = 0; i < chests.size(); ++i) {
        if (closedOnly && chests[i].opened)
            continue;
        const float d = glm::length(chests[i].position + glm::vec3(0.0f, 0.4f, 0.0f) - position);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int Match::nearestReachableChest(const glm::vec3& position, float reach) const
{
    const Physics* p = physics();
    int best = -1;
    float bestDistance = reach;
    for (std::size_t i = 0; i < chests.size(); ++i) {
        if (chests[i].opened)
            continue;
        const glm::vec3 point = chests[i].position + glm::vec3(0.0f, 0.4f, 0.0f);
        const float d = glm::length(point - position);
        if (d >= bestDistance)
            continue;
        if (p != nullptr && d > 0.0f) {
            RayHit hit;
            if (p->rayCast(position, (point - position) / d, d, hit) && glm::length(hit.point - point) > 0.75f)
                continue;
        }
        bestDistance = d;
        best = static_cast<int>(i);
    }
    return best;
}

int Match::nearestFloorItem(const glm::vec3& position, float reach) const
{
    int best = -1;
    float bestDistance = reach;
    for (std::size_t i = 0; i < floorItems.size(); ++i) {
        const float d = glm::length(floorItems[i].position - position);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

glm::vec3 Match::randomLandPoint(const glm::vec2& centre, float radius)
{
    const Physics* p = physics();
    for (int attempt = 0; attempt < 60; ++attempt) {
        const float angle = randomRange(rng, 0.0f, 6.2831853f);
        const float distance = radius * std::sqrt(random01(rng));
        if (p == nullptr)
            continue;
        const float x = centre.x + std::cos(angle) * distance;
        const float z = centre.y + std::sin(angle) * distance;
        RayHit hit;
        if (p->rayCast({x, 600.0f, z}, {0.0f, -1.0f, 0.0f}, 700.0f, hit) && hit.point.y > 1.5f)
            return {x, hit.point.y + 1.0f, z};
    }
    return {islandCentre.x, groundHeight(islandCentre.x, islandCentre.y) + 1.0f, islandCentre.y};
}

glm::vec3 Match::landingPoint(const glm::vec3& from, const glm::vec3& to) const
{
    const Physics* p = physics();
    if (p == nullptr)
        return to;
    glm::vec3 spot = p->findDropSpot(from, to, 0.35f, 200.0f);
    if (groundHeight(spot.x, spot.z) < -1.15f)
        spot.y = std::max(spot.y, -1.15f);
    return spot;
}

void Match::throwLastFloorItem(const glm::vec3& from, const glm::vec3& to)
{
    if (floorItems.empty())
        return;
    glm::vec3 end = to;
    if (const Physics* p = physics()) {
        const glm::vec3 spot = p->findDropSpot(from, to, 0.35f, 200.0f);
        if (spot.y < -1.15f && groundHeight(spot.x, spot.z) < -1.15f)
            end = {spot.x, -1.03f, spot.z};
        else
            end = spot + glm::vec3(0.0f, 0.12f, 0.0f);
    }
    FloorItem& item = floorItems.back();
    item.arcFrom = from;
    item.arcTo = end;
    item.position = from;
    item.velocity = glm::vec3(0.0f);
    item.arcTime = 0.0f;
    item.resting = true;
}

void Match::setRemoteInput(int fighterIndex, const FighterInput& input, const glm::vec3& viewPosition,
                           const glm::vec3& viewDirection)
{
    if (fighterIndex < 0 || fighterIndex >= static_cast<int>(fighters.size()))
        return;
    Fighter& fighter = fighters[static_cast<std::size_t>(fighterIndex)];
    auto found = remoteInputs.find(fighter.id);
    if (found == remoteInputs.end()) {
        remoteInputs[fighter.id] = input;
    } else {
        FighterInput& stored = found->second;
        FighterInput merged = input;
        // Every flag is OR-ed so that a press is not lost before the next tick uses it.
        std::uint8_t* const flags[] = {&merged.jump, &merged.sprint, &merged.crouch, &merged.crouchPressed,
                                       &merged.crouchHeld, &merged.sprintPressed, &merged.fire, &merged.firePressed,
                                       &merged.aim, &merged.reload, &merged.interact, &merged.interactHeld,
                                       &merged.pressFlag12, &merged.deployGlider, &merged.horn, &merged.siren,
                                       &merged.keyF5, &merged.buildRightClick, &merged.buildKeyR, &merged.keyG,
                                       &merged.editRightClick, &merged.keyH};
        const std::uint8_t* const old[] = {&stored.jump, &stored.sprint, &stored.crouch, &stored.crouchPressed,
                                           &stored.crouchHeld, &stored.sprintPressed, &stored.fire,
                                           &stored.firePressed, &stored.aim, &stored.reload, &stored.interact,
                                           &stored.interactHeld, &stored.pressFlag12, &stored.deployGlider,
                                           &stored.horn, &stored.siren, &stored.keyF5, &stored.buildRightClick,
                                           &stored.buildKeyR, &stored.keyG, &stored.editRightClick, &stored.keyH};
        for (std::size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); ++i)
            *flags[i] = static_cast<std::uint8_t>((*flags[i] | *old[i]) != 0 ? 1 : 0);
        if (merged.selectSlot == -2)
            merged.selectSlot = stored.selectSlot;
        if (merged.emoteChoice < 0)
            merged.emoteChoice = stored.emoteChoice;
        if (merged.buildPiece < 0)
            merged.buildPiece = stored.buildPiece;
        if (merged.slotScroll == 0)
            merged.slotScroll = stored.slotScroll;
        stored = merged;
    }
    fighter.viewPosition = viewPosition;
    fighter.viewValid = 1;
    const float length = glm::length(viewDirection);
    fighter.viewDirection = length > 0.5f ? viewDirection / length : glm::vec3(0.0f, 0.0f, 1.0f);
}

void Match::giveWeapon(Fighter& fighter, const std::string& weaponName, int rarity)
{
    const WeaponDef* weapon = catalog != nullptr ? catalog->findWeapon(weaponName) : nullptr;
    if (weapon == nullptr)
        return;
    int slot = -1;
    for (int i = 0; i < 5 && slot < 0; ++i)
        slot = fighter.slots[i].kind == 0 ? i : -1;
    if (slot < 0)
        return;
    ItemSlot& s = fighter.slots[slot];
    s.kind = 1;
    s.id = weaponName;
    s.rarity = rarity;
    s.magazine = weapon->magazine[static_cast<std::size_t>(std::clamp(rarity, 0, kRarityCount - 1))];
    s.count = 0;
}

void Match::giveItem(Fighter& fighter, const std::string& itemName, int count)
{
    const ItemDef* item = catalog != nullptr ? catalog->findItem(itemName) : nullptr;
    if (item == nullptr)
        return;
    const int limit = item->maxStack;
    for (ItemSlot& s : fighter.slots) {
        if (s.kind == 2 && s.id == itemName && s.count < limit) {
            s.count = std::min(limit, s.count + count);
            return;
        }
    }
    for (ItemSlot& s : fighter.slots) {
        if (s.kind == 0) {
            s.kind = 2;
            s.id = itemName;
            s.rarity = item->rarity;
            s.magazine = 0;
            s.count = std::min(count, limit);
            return;
        }
    }
}

void Match::resetBotBrain(Fighter& fighter)
{
    BotBrain& b = fighter.botBrain;
    b = BotBrain{};
    b.botSkill = randomRange(rng, 0.25f, 0.85f);
    b.botJumpPoint = randomRange(rng, 0.12f, 0.88f);
    b.botThinkTimer = randomRange(rng, 0.0f, 0.5f);
    b.botStrafe = random01(rng) < 0.5f ? -1.0f : 1.0f;
    b.botGoal = {islandCentre.x, 0.0f, islandCentre.y};
}

bool Match::isArenaOrBuilder() const
{
    return (setup.mode == "arena" || setup.mode == "builder") && setup.respawn == 0;
}

void Match::logGame(const std::string& line)
{
    Log::print(0, "LogGame", "%s", line.c_str());
    lastLogLine = line;
    foldLogHash(line);
}

void Match::foldLogHash(const std::string& line)
{
    for (const char c : line) {
        logHash ^= static_cast<unsigned char>(c);
        logHash *= 1099511628211ull;
    }
    logHash ^= '\n';
    logHash *= 1099511628211ull;
}

void Match::addFeed(const std::string& text, bool mine)
{
    feed.push_front(FeedEntry{text, 0.0f, static_cast<std::uint8_t>(mine ? 1 : 0)});
}

void Match::destroyEntity(entt::entity entity)
{
    if (scene != nullptr && entity != entt::null && scene->registry.valid(entity))
        scene->destroyEntity(entity);
}

} // namespace tavrok
