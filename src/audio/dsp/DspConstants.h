#pragma once
/// Constants the signal-processing code shares. No state.

namespace Audio {

inline constexpr double kTwoPi = 6.28318530717958647692;
inline constexpr float kTwoPiFloat = 6.28318530717958647692f;

} // namespace Audio
