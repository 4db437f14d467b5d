#include "files/project/AssetListFiles.h"

#include "files/project/Projects.h"

namespace AssetRegistry {

std::string collectionsFile() {
    if (!Projects::isOpen())
        return {};
    return Projects::normalPath(Projects::projectDir() + "/Config/Collections.json");
}

std::string contentBrowserFile() {
    if (!Projects::isOpen())
        return {};
    return Projects::normalPath(Projects::projectDir() + "/Saved/ContentBrowser.json");
}

} // namespace AssetRegistry
