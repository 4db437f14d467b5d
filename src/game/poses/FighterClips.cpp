#include "game/poses/FighterClips.h"

#include "assets/model/Model.h"

#include <memory>
#include <unordered_map>

namespace tavrok {

namespace {

struct Caches {
    std::vector<std::string> emoteNames;
    // Values are held by pointer so that references survive the map growing.
    std::unordered_map<const ModelAsset*, std::unique_ptr<FighterClips>> clips;
    std::unordered_map<const ModelAsset*, std::unique_ptr<FighterSkeleton>> skeletons;
    std::unordered_map<const ModelAsset*, std::unique_ptr<GliderGrip>> grips;
};

Caches& caches() {
    static Caches c;
    return c;
}

template <typename T, typename Make>
const T& cached(std::unordered_map<const ModelAsset*, std::unique_ptr<T>>& map, const ModelAsset& model, Make make) {
    auto it = map.find(&model);
    if (it == map.end())
        it = map.emplace(&model, std::make_unique<T>(make())).first;
    return *it->second;
}

} // namespace

int32_t clipIndex(const ModelAsset& model, const std::string& name) { return model.findClip(name); }

FighterClips buildFighterClips(const ModelAsset& model, const std::vector<std::string>& emoteNames) {
    FighterClips c;
    int32_t* const named[] = {&c.idle, &c.jog, &c.sprint, &c.walkBack, &c.strafeL, &c.strafeR, &c.crouchIdle,
                              &c.crouchWalk, &c.idleRifle, &c.idlePistol, &c.fireRifle, &c.firePistol,
                              &c.reloadRifle, &c.reloadPistol, &c.jumpAir, &c.freefall, &c.glide, &c.swim,
                              &c.swimIdle, &c.harvest, &c.consume, &c.throwClip, &c.death[0], &c.death[1],
                              &c.death[2], &c.jumpLand, &c.pickup, &c.openChest};
    const char* const names[] = {"idle", "jog", "sprint", "walk_back", "strafe_l", "strafe_r", "crouch_idle",
                                 "crouch_walk", "idle_rifle", "idle_pistol", "fire_rifle", "fire_pistol",
                                 "reload_rifle", "reload_pistol", "jump_air", "freefall", "glide", "swim",
                                 "swim_idle", "harvest", "consume", "throw", "death_a", "death_b", "death_c",
                                 "jump_land", "pickup", "open_chest"};
    static_assert(std::size(named) == 28 && std::size(names) == 28);
    for (size_t i = 0; i < std::size(names); ++i)
        *named[i] = model.findClip(names[i]);
    const int32_t dance = model.findClip("emote_dance");
    for (const std::string& name : emoteNames) {
        const int32_t clip = model.findClip(name);
        c.emoteClips.push_back(clip >= 0 ? clip : dance);
    }
    c.upperBodyMask.assign(model.nodes.size(), 0.0f);
    for (int i = 0; i < 3; ++i)
        c.spine[size_t(i)] = model.findNode("spine_0" + std::to_string(i + 1));
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        int32_t n = int32_t(i);
        // A parent chain never exceeds the node count; the bound guards a malformed one.
        for (size_t steps = 0; n >= 0 && size_t(n) < model.nodes.size() && steps <= model.nodes.size(); ++steps) {
            if (n == c.spine[2]) {
                c.upperBodyMask[i] = 1.0f;
                break;
            }
            if (n == c.spine[1]) {
                c.upperBodyMask[i] = 0.85f;
                break;
            }
            if (n == c.spine[0]) {
                c.upperBodyMask[i] = 0.5f;
                break;
            }
            n = model.nodes[size_t(n)].parent;
        }
    }
    c.handR = model.findNode("hand_r");
    c.handL = model.findNode("hand_l");
    c.head = model.findNode("head");
    c.pelvis = model.findNode("pelvis");
    return c;
}

const FighterClips& fighterClipsFor(const ModelAsset& model) {
    return cached(caches().clips, model, [&] { return buildFighterClips(model, caches().emoteNames); });
}

const FighterSkeleton& fighterSkeletonFor(const ModelAsset& model) {
    return cached(caches().skeletons, model, [&] { return buildFighterSkeleton(model); });
}

const GliderGrip& gliderGripFor(const ModelAsset& model) {
    return cached(caches().grips, model, [&] { return measureGliderGrip(model); });
}

const std::vector<std::string>& fighterEmoteClipNames() { return caches().emoteNames; }

bool replaceEmoteClipNames(const std::vector<std::string>& names) {
    Caches& c = caches();
    if (names.empty() || names == c.emoteNames)
        return false;
    c.emoteNames = names;
    c.clips.clear();
    return true;
}

void clearFighterCaches() {
    Caches& c = caches();
    c.clips.clear();
    c.skeletons.clear();
    c.grips.clear();
}

} // namespace tavrok
