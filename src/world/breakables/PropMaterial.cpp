#include "world/breakables/PropMaterial.h"

#include <array>

namespace Breakables {
namespace {

constexpr std::array<std::string_view, 29> kPropWoodWords = {
    "Wood",  "wood",  "Fence", "Tree",    "tree",  "Crate", "Barrel", "Bench",   "Picnic", "Log",
    "Plank", "Birch", "Palm",  "palm",    "Bush",  "Hedge", "Cactus", "Chair",   "Table",  "Dresser",
    "Shelf", "Sofa",  "Bed",   "Door",    "Pew",   "Cabin", "Western", "Gazebo", "Boat"};

constexpr std::array<std::string_view, 17> kPropMetalWords = {
    "Metal", "metal", "Tin",     "Car",   "Pump", "Canopy", "Lamp",  "Rail", "Fridge",
    "Vent",  "Antenna", "Trash", "Sign",  "Hyper", "Police", "Steel", "Pipe"};

template <std::size_t N>
bool nameHoldsPropWord(std::string_view name, const std::array<std::string_view, N>& words) {
    for (std::string_view word : words)
        if (name.find(word) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

const char* guessMaterial(std::string_view modelName) {
    if (nameHoldsPropWord(modelName, kPropWoodWords))
        return "wood";
    if (nameHoldsPropWord(modelName, kPropMetalWords))
        return "metal";
    return "stone";
}

const char* propMaterial(std::uint8_t breakMaterial, std::string_view modelName) {
    switch (breakMaterial) {
    case 1: return "wood";
    case 2: return "stone";
    case 3: return "metal";
    default: return guessMaterial(modelName);
    }
}

} // namespace Breakables
