#pragma once
/// The tag a match writes into the user value of the physics bodies it makes, so that a ray's hit tells a build
/// piece, a car and a scene entity apart. Build pieces and cars carry a two-bit kind and their index; every other
/// body carries the scene entity id it belongs to. Plain functions, any thread.
///
///   63 62 61 60 59 ............ 32 31 ............................ 0
///  +-----+-----+------------------+---------------------------------+
///  | 0 0 | kind|      zero        |  index (piece, car) or entity   |
///  +-----+-----+------------------+---------------------------------+
///
/// Bits 63 and 62 stay clear: the physics layer reads them as "report impacts" and "report touches", so a tagged
/// body is never watched by accident. Kind 01 = build piece, 10 = car, 00 = scene entity (11 is not used).

#include <cstdint>

namespace tavrok {

enum class BodyKind : std::uint8_t { Entity = 0, Piece = 1, Car = 2 };

inline constexpr unsigned kBodyKindShift = 60;
inline constexpr std::uint64_t kBodyKindMask = 3ull << kBodyKindShift;
inline constexpr std::uint64_t kBodyIndexMask = 0xFFFFFFFFull;
static_assert((kBodyKindMask & (3ull << 62)) == 0, "the tag must not touch the physics layer's report bits");

/// The user value of a body of the kind with the index (piece or car index, or the entity id).
inline constexpr std::uint64_t bodyTag(BodyKind kind, std::uint32_t index) {
    return (std::uint64_t(kind) << kBodyKindShift) | std::uint64_t(index);
}

/// The kind a user value names; the unused kind 11 reads as a scene entity.
inline constexpr BodyKind bodyKindOf(std::uint64_t userData) {
    const auto bits = std::uint8_t((userData & kBodyKindMask) >> kBodyKindShift);
    return bits == 1 ? BodyKind::Piece : bits == 2 ? BodyKind::Car : BodyKind::Entity;
}

/// The low 32 bits: the piece or car index, or the entity id.
inline constexpr std::uint32_t bodyIndexOf(std::uint64_t userData) { return std::uint32_t(userData & kBodyIndexMask); }

} // namespace tavrok
