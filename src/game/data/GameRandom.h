#pragma once
/// The game's random floats, the minutes-and-seconds text of timers and the credits text: small functions that
/// the match, the HUD and the lobby share so that every user computes exactly the same thing.
///
/// Every random float of the game comes from `random01` or `randomRange` on the user's own standard MT19937
/// (a match keeps one; the lobby keeps one), so the sequence for a seed is fixed by the arithmetic below, the
/// same on every machine. A generator must not be shared between threads.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tavrok {

/// A 32-bit generator output as a float in [0, 1): converted to the nearest float and scaled by 2^-32; a
/// result that rounds to 1 becomes 0.99999994.
float unitFloat(uint32_t output);
/// A float in [0, 1): one 32-bit output converted to the nearest float and scaled by 2^-32; a result that rounds
/// to 1 becomes 0.99999994, the largest float below 1.
float random01(std::mt19937& generator);
/// A float in [lo, hi): (hi - lo) * random01 + lo, in float.
float randomRange(std::mt19937& generator, float lo, float hi);

/// "%d:%02d" of the seconds rounded up (negative gives 0:00): 59.2 gives "1:00", 61 gives "1:01".
std::string formatClock(float seconds);

/// The 35 lines of the credits screen: "#" starts a heading, an empty line is a gap.
std::vector<std::string> creditsLines();

} // namespace tavrok
