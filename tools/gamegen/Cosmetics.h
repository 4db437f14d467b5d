#pragma once
/// The game folder's cosmetics and emotes: one table from which the store catalogue, the models, the clips and
/// the icons are all written, so that every item the store offers has its files.

#include <cstdint>
#include <string>
#include <vector>

namespace GameGen {

struct Cosmetic {
    const char* id;
    const char* type; ///< "skin", "pickaxe", "glider", "banner", "wrap", "pet", "emote"
    const char* name;
    const char* set; ///< "" for none
    const char* desc;
    int rarity; ///< 0..5
    bool free;
    bool reward; ///< obtainable from the pass only
    float colour[3]; ///< the item's main colour (models and icons)
    const char* extra; ///< pets: the model's name; emotes: the clip ("" = the id); wraps: pattern colours
    const char* music; ///< emotes: the dance music, "" for none
    int pattern; ///< wraps
};

/// Every cosmetic in store order.
const std::vector<Cosmetic>& cosmetics();

/// The eight emote clips the game always knows, in emote-number order.
const std::vector<std::string>& defaultEmotes();

/// The clip an emote plays ("" in the table means the id).
std::string emoteClipOf(const Cosmetic& item);

} // namespace GameGen
