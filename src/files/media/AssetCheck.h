#pragma once
/// A look at one asset file on disk (a picture, a sound or a glTF model,
/// known by the file's extension) that says in one short phrase what is wrong
/// with it: the container first, then a full trial decode with the engines
/// the program loads with. Nothing is kept, logged or thrown; the file is
/// never changed. Any thread; no state.

#include <string>

namespace AssetCheck {

/// The phrase for the file at `path` (UTF-8, read from disk, never from a
/// pak), lower-case without a final period; empty when nothing is wrong or
/// the kind is not one the check knows. "the file is not there" tells a
/// missing file from a damaged one.
std::string check(const std::string& path);
/// True for the thirteen extensions the check knows (any case).
bool isChecked(const std::string& path);

} // namespace AssetCheck
