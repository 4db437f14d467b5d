#pragma once
/// The glTF 2.0 writer of the importers: turns an `Importers::Scene` into one binary glTF file (GLB), a compact
/// JSON document and one binary buffer, with the materials' images copied beside it and named by file name.
/// The engine's glTF loader (`ModelAsset::loadGltf`) reads the result like any model. The same scene always
/// gives the same bytes: the document's members are in key order, the buffer in the order of the scene.
/// Any thread; several writes may run at once on different output paths.

#include <string>

namespace Importers {

struct Scene;

/// Writes `scene` as GLB to `path` (whatever its extension), creating missing folders; the caller's scene is
/// never changed (normals are computed on a copy). Texts that are not valid UTF-8 are written with U+FFFD in
/// place of their bad bytes, so the call never throws for the scene's content. False, with "Cannot write " +
/// path in `error` when given, when the file could not be opened or written; images already copied stay.
bool writeGlb(const Scene& scene, const std::string& path, std::string* error = nullptr);

} // namespace Importers
