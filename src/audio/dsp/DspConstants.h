#pragma once
/// Constants and small value rules the signal-processing code shares. No state.

namespace Audio {

inline constexpr double kTwoPi = 6.28318530717958647692;
inline constexpr float kTwoPiFloat = 6.28318530717958647692f;

/// A feedback gain held to 0..`most`; a NaN gives 0 (std::clamp would pass it on and poison the line).
inline float feedbackGain(float gain, float most) {
    return gain > 0 ? (gain < most ? gain : most) : 0.0f;
}

} // namespace Audio
