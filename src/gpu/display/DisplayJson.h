#pragma once
/// The display record as the "display" object of the game's settings file:
/// its field names are the keys, stored as numbers. Any thread.

#include "gpu/display/Display.h"

#include <nlohmann/json_fwd.hpp>

namespace Display {

/// Writes all eight fields.
void to_json(nlohmann::json& object, const Settings& settings);

/// Applies the keys present that hold a number the field can take and keeps
/// every other field as it was (a value that is not an object changes
/// nothing). Integers outside the 32-bit range and fractional values are
/// refused for the integer fields.
void from_json(const nlohmann::json& object, Settings& settings);

} // namespace Display
