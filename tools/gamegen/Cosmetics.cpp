#include "gamegen/Cosmetics.h"

namespace GameGen {

const std::vector<Cosmetic>& cosmetics() {
    static const std::vector<Cosmetic> table = {
        // Outfits: "hero_vanguard" first, the profile's default.
        {"hero_vanguard", "skin", "Vanguard", "Frontline", "First in, last out.", 3, true, false, {0.2f, 0.45f, 0.85f}, "", "", 0},
        {"hero_ember", "skin", "Ember", "Frontline", "Runs hot.", 2, false, false, {0.9f, 0.35f, 0.1f}, "", "", 0},
        {"hero_tide", "skin", "Tide", "Coastal", "Calm until it isn't.", 1, false, false, {0.1f, 0.65f, 0.7f}, "", "", 0},
        {"hero_moss", "skin", "Moss", "Coastal", "Grows on you.", 0, false, false, {0.35f, 0.55f, 0.2f}, "", "", 0},
        {"hero_royal", "skin", "Royal Guard", "Crown", "Sworn to the island.", 4, false, true, {0.55f, 0.2f, 0.7f}, "", "", 0},
        // Pickaxes.
        {"pick_default", "pickaxe", "Default Pickaxe", "", "Gets the job done.", 0, true, false, {0.6f, 0.6f, 0.6f}, "", "", 0},
        {"pick_vanguard", "pickaxe", "Vanguard Axe", "Frontline", "Cuts a path.", 2, true, false, {0.2f, 0.45f, 0.85f}, "", "", 0},
        {"pick_royal", "pickaxe", "Royal Sceptre", "Crown", "Heavy is the head.", 4, false, false, {0.85f, 0.68f, 0.2f}, "", "", 0},
        {"pick_ironbeak", "pickaxe", "Ironbeak", "", "Pecks through anything.", 1, false, false, {0.4f, 0.42f, 0.45f}, "", "", 0},
        // Gliders.
        {"glider_classic", "glider", "Classic Glider", "", "The original wings.", 0, true, false, {0.9f, 0.8f, 0.2f}, "", "", 0},
        {"glider_sunset", "glider", "Sunset Wing", "Coastal", "Chase the last light.", 2, false, false, {0.95f, 0.45f, 0.3f}, "", "", 0},
        {"glider_royal", "glider", "Royal Canopy", "Crown", "Arrive in style.", 3, false, true, {0.55f, 0.2f, 0.7f}, "", "", 0},
        // Banners.
        {"banner_default", "banner", "Default Banner", "", "Plain and proud.", 0, true, false, {0.3f, 0.3f, 0.35f}, "", "", 0},
        {"banner_wave", "banner", "Wave Banner", "Coastal", "Ride it.", 1, false, false, {0.1f, 0.5f, 0.9f}, "", "", 0},
        {"banner_crown", "banner", "Crown Banner", "Crown", "For the court.", 3, false, true, {0.85f, 0.68f, 0.2f}, "", "", 0},
        // Wraps.
        {"wrap_none", "wrap", "No Wrap", "", "Factory finish.", 0, true, false, {0.5f, 0.5f, 0.5f}, "", "", 0},
        {"wrap_tiger", "wrap", "Tiger Stripe", "", "Fierce lines.", 2, false, false, {1.0f, 0.6f, 0.1f}, "ff9a10,1a1a1a", "", 1},
        {"wrap_ocean", "wrap", "Ocean Camo", "Coastal", "Blends with the tide.", 1, false, false, {0.1f, 0.5f, 0.8f}, "1f6fd0,8fd8ff,0a2a50", "", 3},
        {"wrap_gold", "wrap", "Gilded", "Crown", "All that glitters.", 4, false, true, {0.9f, 0.75f, 0.25f}, "ffd84a,b8860b", "", 5},
        // Pets: the model names the file tavrok/pets/pet_<name>.glb.
        {"pet_pup", "pet", "Pup", "", "A good companion.", 1, false, false, {0.75f, 0.55f, 0.35f}, "pup", "", 0},
        {"pet_eagle", "pet", "Eagle", "Coastal", "Sees everything.", 3, false, false, {0.45f, 0.3f, 0.2f}, "eagle", "", 0},
        {"pet_dragon", "pet", "Little Dragon", "Crown", "Small, for now.", 4, false, true, {0.2f, 0.7f, 0.3f}, "dragon", "", 0},
        // Emotes of the store (the eight default emotes are always known).
        {"emote_wave", "emote", "Wave", "", "Hello there.", 0, true, false, {0.9f, 0.8f, 0.3f}, "", "", 0},
        {"emote_dance", "emote", "Dance", "", "Move it.", 0, true, false, {0.9f, 0.3f, 0.6f}, "", "groove", 0},
        {"dance_disco", "emote", "Disco Fever", "", "Under the lights.", 2, false, false, {0.8f, 0.2f, 0.9f}, "", "disco", 0},
        {"dance_shuffle", "emote", "Island Shuffle", "Coastal", "Sand between the toes.", 1, false, false, {0.2f, 0.8f, 0.7f}, "", "shuffle", 0},
        {"emote_pass_salute", "emote", "Royal Salute", "Crown", "For the crown.", 3, false, true, {0.55f, 0.2f, 0.7f}, "", "anthem", 0},
        {"emote_free_cheer", "emote", "Cheer", "", "Go team.", 0, true, false, {0.3f, 0.8f, 0.3f}, "", "", 0},
    };
    return table;
}

const std::vector<std::string>& defaultEmotes() {
    static const std::vector<std::string> emotes = {"emote_dance", "emote_wave",       "emote_victory",  "emote_clap",
                                                    "emote_dab",   "emote_charleston", "emote_moonwalk", "emote_fistpump"};
    return emotes;
}

std::string emoteClipOf(const Cosmetic& item) {
    return *item.extra ? item.extra : item.id;
}

} // namespace GameGen
