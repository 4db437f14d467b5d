#pragma once
/// Localised texts by key. Until string tables are loaded (none are yet), a key's text is its fallback, else the
/// key itself, and the number of loaded tables is 0. Main thread only.

#include <cstdint>
#include <string>

namespace Loc {

/// The text of `key` for the current culture, else the default culture, else `fallback` when it is not empty,
/// else the key itself.
std::string text(const std::string& key, const std::string& fallback = std::string());

/// The number of String Tables loaded; grows whenever one loads, so callers can tell their caches are stale.
std::uint64_t stringTableCount();

} // namespace Loc
