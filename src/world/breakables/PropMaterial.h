#pragma once
/// The material of a breakable prop: "wood", "stone" or "metal", either set on the prop or guessed from its model
/// name. The names are what damage results report and what debris colours and break sounds are chosen by.
/// Pure functions; the returned texts are static and live for the whole run.

#include <cstdint>
#include <string_view>

namespace Breakables {

/// "wood" when the model name holds one of the wood words (case-sensitive substrings), else "metal" when it holds
/// one of the metal words, else "stone".
const char* guessMaterial(std::string_view modelName);

/// The material a prop's `breakMaterial` names (1 "wood", 2 "stone", 3 "metal"); any other value guesses it from
/// the model name.
const char* propMaterial(std::uint8_t breakMaterial, std::string_view modelName);

} // namespace Breakables
