#pragma once
/// The engine's version, as log lines, crash reports and project files name it.

namespace Engine {

inline constexpr const char* kVersion = "0.95";

} // namespace Engine
