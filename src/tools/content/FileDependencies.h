#pragma once
/// Which asset files a file names: the buffers and pictures of a glTF model,
/// the quoted references of a Lua script, the reference strings of any JSON
/// asset. The texts come back as written (models: relative to the model's own
/// folder); resolving them is the caller's business. No state; several
/// threads may run these at once on different files.

#include "tools/content/ContentReferences.h"

#include <istream>
#include <string>
#include <vector>

namespace Content {

/// The files `path` names, in byte order without duplicates. `readOk` (when
/// not null) tells whether the file could be opened and understood; when it
/// is false the list is empty. Only regular files are read. Never throws.
std::vector<std::string> dependenciesOf(const std::string& path, bool* readOk = nullptr);

/// Inserts the buffer and image files of the .gltf or .glb document that
/// `stream` is positioned at; `path` gives the extension and the folder the
/// uris are relative to. False when the document cannot be read (a GLB whose
/// JSON chunk runs past the end of the stream counts as unreadable).
bool gltfDependencies(std::istream& stream, const std::string& path, ReferenceSet& references);

} // namespace Content
