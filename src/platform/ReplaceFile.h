#pragma once
/// The replacing move of a finished file: one step that puts a file in the
/// place of another (or of nothing) so that a reader of the destination sees
/// either the old file or the whole new one, and that returns only once the
/// move would survive a power cut.

#include <filesystem>

namespace Platform {

/// Moves `from` over `to`, replacing an existing file. The data of `from` is
/// forced to the disk first, and the folder of `to` after the move. Returns 0
/// on success, else the system's error number; on a failure before the move
/// itself both files are as they were. A failure to force the folder to the
/// disk (an input/output error) is reported although the move has happened.
/// Any thread.
int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace Platform
