#pragma once
/// The game's sounds, synthesised: one per name of the game's sound table (game/data/SoundNames.h).

#include <string>
#include <vector>

namespace GameGen {

class GameOutput;

/// The sound of `name`: 48 kHz mono samples with a peak of 0.8; a loop's last sample runs on into its first.
std::vector<float> synthesiseSound(const std::string& name);
/// Writes every sound of the table under "assets/tavrok/sounds/".
void writeSounds(GameOutput& out);

} // namespace GameGen
