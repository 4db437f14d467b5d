#pragma once
/// Whether the program runs on cooked content, and where a content file's cooked counterpart lies.
///
/// The switch is one process-wide flag, false at start, set once at start-up (when a packaged game prepares its
/// content, before any load) and read without a lock from any thread afterwards.

#include <string>

namespace Cook {

/// Sets the cooked-content switch. Start-up only, before other threads load content.
void setCookedContentEnabled(bool on);

/// True when loaders look for cooked counterparts first.
bool cookedContentEnabled();

/// The cooked counterpart of a content path: the content root, "/Cooked/", the path relative to the root (its own
/// letter case) and `suffix` (".ktex", ".kmesh", ".luac"). Empty when there is no content root, the path is empty,
/// lies outside the root, climbs out of it ("..") or already names a file under "Cooked/".
std::string cookedPathFor(const std::string& path, const std::string& suffix);

} // namespace Cook
