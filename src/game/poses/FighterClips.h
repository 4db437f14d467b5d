#pragma once
/// The per-model tables of the fighter animation: the index of every clip it knows, one clip per emote, an
/// upper-body weight per node and the few bones the animation and the held items read; and the caches that keep
/// them, the skeleton maps and the glider grips per model (by address). The caches are process-wide and live on
/// the game thread only (no lock). References returned stay valid until the next change of the emote list (clip
/// tables) or the next `clearFighterCaches` (all three), which the scene's model-cache release calls: a model
/// freed there could otherwise be followed by another at the same address.

#include "game/poses/FighterSkeleton.h"
#include "game/poses/HoldFrames.h"

#include <cstdint>
#include <string>
#include <vector>

class ModelAsset;

namespace tavrok {

struct FighterClips {
    int32_t idle = -1, jog = -1, sprint = -1, walkBack = -1, strafeL = -1, strafeR = -1;
    int32_t crouchIdle = -1, crouchWalk = -1;
    int32_t idleRifle = -1, idlePistol = -1, fireRifle = -1, firePistol = -1, reloadRifle = -1, reloadPistol = -1;
    int32_t jumpAir = -1, freefall = -1, glide = -1, swim = -1, swimIdle = -1;
    int32_t harvest = -1, consume = -1, throwClip = -1;
    int32_t death[3] = {-1, -1, -1};
    int32_t jumpLand = -1, pickup = -1, openChest = -1;
    std::vector<int32_t> emoteClips; ///< one per emote clip name; "emote_dance" stands in for a missing one
    std::vector<float> upperBodyMask; ///< per node: 1 under spine_03, 0.85 spine_02, 0.5 spine_01, else 0
    std::vector<int32_t> spine{-1, -1, -1}; ///< spine_01..03
    int32_t handR = -1, handL = -1, head = -1, pelvis = -1;
};

/// The model's clip of that name, or -1.
int32_t clipIndex(const ModelAsset& model, const std::string& name);
/// Builds a table against the given emote clip names (no cache).
FighterClips buildFighterClips(const ModelAsset& model, const std::vector<std::string>& emoteNames);

/// The cached tables. Game thread.
const FighterClips& fighterClipsFor(const ModelAsset& model);
const FighterSkeleton& fighterSkeletonFor(const ModelAsset& model);
const GliderGrip& gliderGripFor(const ModelAsset& model);

/// The process-wide emote clip-name list (empty at start).
const std::vector<std::string>& fighterEmoteClipNames();
/// Replaces the list and drops every clip table when `names` is non-empty and differs; true when it changed.
bool replaceEmoteClipNames(const std::vector<std::string>& names);
/// Empties all three caches (the emote list stays).
void clearFighterCaches();

} // namespace tavrok
