#pragma once
/// Path normalisation for everything that meets a pak: the form a pak stores
/// (`normalizePath`, case kept) and the key every lookup compares
/// (`normalizeKey`, ASCII letters lowered), plus the fixed text form of 64-bit
/// hashes. Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace Pak {

/// "/" and "\" both separate; empty and "." parts go; ".." removes the part
/// before it (or stays, in the leading run); one leading "/" is kept.
std::string normalizePath(std::string_view path);

/// `normalizePath`, then 'A'..'Z' lowered; no other byte changes.
std::string normalizeKey(std::string_view path);

/// Exactly 16 lower-case hex digits, most significant first.
std::string toHex64(uint64_t value);

} // namespace Pak
