#pragma once
/// The project's physics settings: the names of the eight collision layers
/// ("collision" / "layers") and the world's gravity ("physics" / "gravity"),
/// read from and written into a project's Settings object. Readers never
/// fail (missing or unusable values give the defaults); writers repair the
/// structure they need and change only the object they are given.
///
/// Threads: the functions on the current project read `Projects::descriptor`
/// and are meant for the main thread, like the rest of the project layer.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace PhysicsSettings {

/// The gravity when a project says nothing usable, m/s^2 (negative pulls down).
inline constexpr float kDefaultGravity = -9.81f;

/// The stored name of layer 0-7, or an empty text.
std::string layerNameIn(const nlohmann::json& settings, int index);
/// layerNameIn on the current project's Settings.
std::string layerName(int index);
/// The stored vertical gravity, or -9.81.
float gravityIn(const nlohmann::json& settings);
/// gravityIn on the current project's Settings.
float gravity();

/// Stores the gravity as the float's exact value.
void setGravity(nlohmann::json& settings, float gravity);
/// Stores the name of layer 0-7 (other indices change nothing); removes "layers" when no name is left.
void setLayerName(nlohmann::json& settings, int index, const std::string& name);

} // namespace PhysicsSettings
