#pragma once
/// IEEE 754 binary16 ("half") values for the large float arrays of built-lighting files (lightmap texels): the
/// two conversions and the array reader and writer. On disk an array is a bare run of little-endian halves; the
/// surrounding file format records how many.
///
/// Float to half rounds to the nearest half with ties away from zero (not to even); half to float is exact.
/// Pure functions, any thread.

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace HalfFloat {

/// The half nearest to `value` (ties away from zero); infinities stay infinite, NaNs stay NaNs, the sign is kept.
uint16_t fromFloat(float value);
/// The float that the half `bits` stands for, exactly.
float toFloat(uint16_t bits);

/// Converts `count` floats to halves / halves to floats (the arrays may not overlap).
void fromFloats(const float* values, uint16_t* halves, size_t count);
void toFloats(const uint16_t* halves, float* values, size_t count);

/// Writes every value as a little-endian half, in order; nothing for an empty vector.
void writeArray(std::ostream& out, const std::vector<float>& values);

/// Reads `count` halves. False, with `values` unchanged, when the stream fails or ends early; otherwise `values`
/// holds the `count` floats. The stream is read in bounded chunks, so a damaged count costs no more memory than
/// the bytes the stream really holds. A count of 0 empties `values` without reading.
bool readArray(std::istream& in, std::vector<float>& values, size_t count);

} // namespace HalfFloat
