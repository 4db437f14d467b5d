#pragma once
/// The model importers known to the asset import: each registration names the file extensions it reads and the
/// extension of the model it writes. No importer is registered yet; `findImporter` then finds none, and files of a
/// kind the engine already uses are copied as they are. One process-wide list; main thread only.

#include <functional>
#include <string>
#include <vector>

namespace AssetRegistry {

/// Converts a file: (source path as given, destination folder on disk, wanted name without extension, error text
/// out, may be null) -> the path of the written file, or empty with the reason in the error text.
using ImportFunction = std::function<std::string(const std::string& source, const std::string& folder,
                                                 const std::string& name, std::string* error)>;

struct Importer {
    std::string name; ///< "Wavefront OBJ"
    std::vector<std::string> extensions; ///< lower case, each with its "."
    std::string outputExtension = ".glb";
    ImportFunction import;
};

/// The registered importer whose extensions hold `extension` (any case, "." optional), the last registered first;
/// null when none. The pointer stays valid until the next registration.
const Importer* findImporter(const std::string& extension);

} // namespace AssetRegistry

namespace Importers {

/// Adds an importer (extensions lowered, a missing "." added), or replaces the extensions, output extension and
/// function of the one of the same name.
void registerImporter(const AssetRegistry::Importer& importer);
/// The registered importers, in registration order.
const std::vector<AssetRegistry::Importer>& importers();
/// Forgets every registration (tests).
void clearImporters();

} // namespace Importers
