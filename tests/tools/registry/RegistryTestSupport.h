#pragma once
/// Helpers of the asset registry tests: files with set write times in a temporary folder, and a registry whose
/// roots are made from such a folder.

#include "tools/registry/AssetRegistry.h"

#include "TestSupport.h"

#include <cstdint>
#include <string>

namespace RegistryTest {

/// 2025-01-01 00:00:00 UTC in Unix seconds.
constexpr int64_t kJan2025 = 1735689600;

/// Writes the file (making folders) and sets its write time to `unixSeconds`.
void put(const std::string& path, const std::string& bytes, int64_t unixSeconds = kJan2025);
/// Sets a file's write time.
void touch(const std::string& path, int64_t unixSeconds);

/// A project root over `folder` (owner folder "Content"), as setRoots would store it.
AssetRegistry::Root projectRoot(const std::string& folder, const std::string& ownerFolder = "Content");

/// The paths of the records, in order.
std::vector<std::string> pathsOf(const std::vector<const AssetRegistry::Asset*>& records);

} // namespace RegistryTest
