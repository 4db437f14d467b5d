// The process's list of model importers and the lookup by extension.

#include "tools/importers/ImporterList.h"

#include "core/AsciiText.h"

namespace {

std::vector<AssetRegistry::Importer>& list() {
    static std::vector<AssetRegistry::Importer> importers;
    return importers;
}

std::string dottedLower(const std::string& extension) {
    std::string result = AsciiText::lowerCase(extension);
    if (result.empty() || result[0] != '.') {
        result.insert(result.begin(), '.');
    }
    return result;
}

} // namespace

namespace AssetRegistry {

const Importer* findImporter(const std::string& extension) {
    const std::string wanted = dottedLower(extension);
    const std::vector<Importer>& importers = list();
    for (auto it = importers.rbegin(); it != importers.rend(); ++it) {
        for (const std::string& own : it->extensions) {
            if (own == wanted) {
                return &*it;
            }
        }
    }
    return nullptr;
}

} // namespace AssetRegistry

namespace Importers {

void registerImporter(const AssetRegistry::Importer& importer) {
    AssetRegistry::Importer made = importer;
    for (std::string& extension : made.extensions) {
        extension = dottedLower(extension);
    }
    for (AssetRegistry::Importer& known : list()) {
        if (known.name == made.name) {
            known.extensions = std::move(made.extensions);
            known.outputExtension = std::move(made.outputExtension);
            known.import = std::move(made.import);
            return;
        }
    }
    list().push_back(std::move(made));
}

const std::vector<AssetRegistry::Importer>& importers() {
    return list();
}

void clearImporters() {
    list().clear();
}

} // namespace Importers
