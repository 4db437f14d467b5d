#pragma once
/// Where the open project keeps the asset registry's hand-made lists: the collections file and the content browser's
/// file (which holds the favourites). Main thread, like the project state it reads.

#include <string>

namespace AssetRegistry {

/// <project>/Config/Collections.json in normal form; empty when no project is open.
std::string collectionsFile();
/// <project>/Saved/ContentBrowser.json in normal form; empty when no project is open.
std::string contentBrowserFile();

} // namespace AssetRegistry
