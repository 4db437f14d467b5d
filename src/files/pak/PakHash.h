#pragma once
/// The two digests of paks and packages: XXH64 (`hash64`), stored in every pak
/// for each entry and for the table of contents, and SHA-256 over a file
/// (`sha256OfFile`), written into package records. Any thread.

#include <cstdint>
#include <string>

namespace Pak {

/// XXH64 of `size` bytes with `seed`, bit for bit as the published algorithm.
uint64_t hash64(const void* data, uint64_t size, uint64_t seed = 0);

/// The XXH64 (seed 0) of zero bytes: the stored hash of empty and deleted entries.
constexpr uint64_t kEmptyHash = 0xEF46DB3751D8E999ull;

/// SHA-256 of the whole file as 64 lower-case hex digits; empty when the file
/// cannot be opened or a read fails.
std::string sha256OfFile(const std::string& path);

} // namespace Pak
