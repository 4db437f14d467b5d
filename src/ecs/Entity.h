/// Entity handles of the registry (ecs/Registry.h): a 32-bit value made of a slot index and a version.
///
/// A handle is a plain value; it owns nothing and may be copied to any thread, but it only means something to the
/// registry that made it. The registry tells live handles from stale ones by the version: releasing a slot advances
/// its version, so every handle taken before the release stops being valid.
///
/// Bit layout of `entt::entity`:
///
///     31           20 19                      0
///     +--------------+------------------------+
///     | version (12) |       index (20)       |
///     +--------------+------------------------+
///
/// - index: the slot in the registry's entity table, 0 .. 0xFFFFE. The all-ones index 0xFFFFF is the null pattern:
///   any handle whose 20 index bits are all set compares equal to `entt::null`, whatever its version.
/// - version: 0 for a new slot, one more each time the slot is released, 0 .. 0xFFE and then back to 0. The
///   all-ones version 0xFFF is never given to a live handle (it is the version bits of `entt::null`).
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

namespace entt {

using id_type = std::uint32_t;

enum class entity : std::uint32_t {};

inline constexpr std::uint32_t IndexBits = 20;
inline constexpr std::uint32_t VersionBits = 12;
inline constexpr std::uint32_t VersionShift = IndexBits;
inline constexpr std::uint32_t IndexMask = (1u << IndexBits) - 1u; // 0x000FFFFF, also the null index
inline constexpr std::uint32_t VersionMask = (1u << VersionBits) - 1u; // 0x00000FFF, reserved version

static_assert(IndexBits + VersionBits == 32);
static_assert(IndexMask == 0xFFFFFu && VersionMask == 0xFFFu);
static_assert(sizeof(entity) == 4 && std::is_trivially_copyable_v<entity>);

/// The raw 32 bits of a handle.
constexpr std::uint32_t to_integral(entity value) noexcept {
    return static_cast<std::uint32_t>(value);
}

/// The slot index of a handle (low 20 bits).
constexpr std::uint32_t to_entity(entity value) noexcept {
    return to_integral(value) & IndexMask;
}

/// The version of a handle (high 12 bits).
constexpr std::uint32_t to_version(entity value) noexcept {
    return (to_integral(value) >> VersionShift) & VersionMask;
}

/// Packs an index and a version into a handle; bits above each field's width are dropped.
constexpr entity make_entity(std::uint32_t index, std::uint32_t version) noexcept {
    return entity{(index & IndexMask) | ((version & VersionMask) << VersionShift)};
}

/// The version a slot takes when it is released: one more, wrapping within 12 bits and skipping 0xFFF.
constexpr std::uint32_t next_version(std::uint32_t version) noexcept {
    const std::uint32_t next = (version + 1u) & VersionMask;
    return next == VersionMask ? 0u : next;
}

/// Makes room for one more element with geometric growth, so that a later push_back cannot throw.
template <typename Vector> void reserve_one_more(Vector& vector) {
    if (vector.size() == vector.capacity()) {
        vector.reserve(vector.capacity() < 8 ? 8 : vector.capacity() * 2);
    }
}

/// The traits of the handle type, in the shape other code expects (`entt_traits<entt::entity>::entity_mask`).
template <typename> struct entt_traits;

template <> struct entt_traits<entity> {
    using value_type = entity;
    using entity_type = std::uint32_t;
    using version_type = std::uint16_t;
    static constexpr entity_type entity_mask = IndexMask;
    static constexpr entity_type version_mask = VersionMask;
    static constexpr entity_type to_integral(entity value) noexcept { return entt::to_integral(value); }
    static constexpr entity_type to_entity(entity value) noexcept { return entt::to_entity(value); }
    static constexpr version_type to_version(entity value) noexcept {
        return static_cast<version_type>(entt::to_version(value));
    }
    static constexpr entity construct(entity_type index, entity_type version) noexcept {
        return make_entity(index, version);
    }
};

/// The type of `entt::null`. Converts to the all-ones handle; compares equal to every handle whose index bits are
/// all set (C++20 rewrites `e == null` and `e != null` from the member).
struct null_t {
    constexpr operator entity() const noexcept { return entity{0xFFFFFFFFu}; }
    constexpr bool operator==(null_t) const noexcept { return true; }
    constexpr bool operator==(entity value) const noexcept { return to_entity(value) == IndexMask; }
};

inline constexpr null_t null{};

static_assert(to_integral(entity(null)) == 0xFFFFFFFFu);
static_assert(make_entity(0xFFFFFu, 7) == null);
static_assert(make_entity(5, 3) != null && to_entity(make_entity(5, 3)) == 5 && to_version(make_entity(5, 3)) == 3);
static_assert(next_version(0xFFEu) == 0u && next_version(0u) == 1u);

} // namespace entt
