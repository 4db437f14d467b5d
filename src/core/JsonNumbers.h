#pragma once
/// The engine's rules for numbers between files and memory, in one place for
/// every reader and writer of JSON (and every other conversion of an outside
/// number):
///
/// - A number read into a float saturates at the largest float of its sign
///   (1e39 reads as 3.4028235e38, -1e39 as -3.4028235e38); denormals stay as
///   they are.
/// - A float or double written to a file is always a number: an infinity is
///   written as the largest float of its sign and NaN as 0, so every saved
///   file reads back, and reads back as the same values (the JSON library
///   would write null, which no float reader takes).
/// - A number read into an integer is cut toward zero and saturates at the
///   integer's range; NaN gives 0. No conversion ever has undefined
///   behaviour.
///
/// Plain functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace Json {

/// A number as a float: saturated at +-FLT_MAX; NaN gives 0.
inline float toFloat(double value) {
    constexpr double kLargest = double(std::numeric_limits<float>::max());
    if (std::isnan(value))
        return 0.0f;
    if (value >= kLargest)
        return std::numeric_limits<float>::max();
    if (value <= -kLargest)
        return -std::numeric_limits<float>::max();
    return float(value);
}

/// A JSON number (or boolean, as 0 or 1) as a float by toFloat's rule; another type raises the JSON library's
/// type error, as its own float conversion does.
float floatOf(const nlohmann::json& value);

/// What a writer stores for a number: the value when finite, +-FLT_MAX for an infinity, 0 for NaN.
inline double storedNumber(double value) {
    if (std::isnan(value))
        return 0.0;
    if (std::isinf(value))
        return value > 0 ? double(std::numeric_limits<float>::max()) : -double(std::numeric_limits<float>::max());
    return value;
}

/// A number as an integer of type T: cut toward zero, saturated at T's range; NaN gives 0.
template <typename T> T saturated(double value) {
    static_assert(std::numeric_limits<T>::is_integer);
    if (std::isnan(value))
        return 0;
    // The bounds as doubles: the lowest is a power of two (exact); the highest rounds up to one past the range,
    // so every double below it converts without overflow.
    constexpr double kLowest = double(std::numeric_limits<T>::lowest());
    constexpr double kPastHighest = double(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (value <= kLowest)
        return std::numeric_limits<T>::lowest();
    if (value >= kPastHighest)
        return std::numeric_limits<T>::max();
    return T(std::trunc(value));
}

/// Applies `storedNumber` to every number of a document (no recursion): what each file writer runs before it
/// writes, so that no float leaves as null.
void storeFiniteNumbers(nlohmann::json& document);

} // namespace Json
