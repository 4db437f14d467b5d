#pragma once
/// Small text helpers of the game's interface: replacing tags in prompt texts
/// and naming gamepad buttons in capitals. Any thread; no shared state.

#include "core/input/Gamepad.h"

#include <string>
#include <string_view>

namespace tavrok {

/// Replaces every occurrence of `find` in `text` with `with`, scanning on
/// after each replacement, so a replacement is never searched again. An empty
/// `find` leaves the text unchanged.
void replaceAll(std::string& text, std::string_view find, std::string_view with);

/// `Gamepad::buttonName` of the control for the family, every byte through
/// the C library's upper-casing ("PadX" on a PlayStation pad: "SQUARE").
std::string upperButtonName(const std::string& control, Gamepad::Family family);

/// A HUD prompt as the pad in use prints it: "[Hold E]", "[E]", "[SPACE]",
/// "[Space]", "[H]" and "[G]" name the pad's X, X, A, A, D-pad left and B
/// buttons of the family (no family: Xbox names). Unchanged while the pad is
/// not in use.
std::string padPromptText(const std::string& text, bool padInUse, Gamepad::Family family);

} // namespace tavrok
