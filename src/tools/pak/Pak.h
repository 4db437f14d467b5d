#pragma once
/// The file layer every content read goes through: Pak::readFile serves a
/// path from the mounted pak archives, else from the loose file on disk.
/// All functions may be called from any thread.

#include <string>

namespace Pak {

/// The whole file into `out`. True when every byte was read.
bool readFile(const std::string& path, std::string& out);

/// The whole file from disk into `out`; on a failed open `out` is unchanged.
bool readLooseFile(const std::string& path, std::string& out);

} // namespace Pak
