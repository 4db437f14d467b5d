// Collections and favourites, and the project files that keep them.
//
// Collections are found by name ignoring ASCII case but keep the case they were given; a parent is stored as the
// parent's name, so rename and remove rewrite the children's parent names. Reading a collections file is all or
// nothing: one element of a wrong type leaves the list as it was. The favourites are one member of the content
// browser's own settings file; its other members are kept as they are when the favourites are written back.

#include "tools/registry/Collections.h"

#include "tools/registry/AssetRegistry.h"

#include "core/AsciiText.h"
#include "core/Files.h"
#include "files/cook/CookJson.h"
#include "files/project/AssetListFiles.h"
#include "files/project/Projects.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sys/stat.h>

namespace AssetRegistry {

namespace {

// The whole file, read within its size; false when it cannot be read.
bool readText(const std::string& path, std::string& bytes) {
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    try {
        bytes.resize(size_t(status.st_size));
        in.read(bytes.data(), std::streamsize(bytes.size()));
        bytes.resize(size_t(in.gcount()));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool readDocument(const std::string& path, nlohmann::json& document) {
    std::string bytes;
    std::string error;
    return readText(path, bytes) && Cook::parseJson(bytes, document, error);
}

std::string dumpFile(const nlohmann::json& document) {
    return document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

uint32_t colorOf(const nlohmann::json& value) {
    if (value.is_boolean())
        return value.get<bool>() ? 1u : 0u;
    if (value.is_number_unsigned())
        return uint32_t(value.get<uint64_t>());
    if (value.is_number_integer())
        return uint32_t(uint64_t(value.get<int64_t>()));
    double number = std::trunc(value.get<double>());
    if (!(number > 0))
        return 0;
    return number >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(number);
}

bool fileExists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

// ---- Collections -------------------------------------------------------------------------------------------------

Collection* CollectionList::find(const std::string& name) {
    std::string wanted = AsciiText::lowerCase(name);
    for (Collection& collection : collections)
        if (AsciiText::lowerCase(collection.name) == wanted)
            return &collection;
    return nullptr;
}

const Collection* CollectionList::find(const std::string& name) const {
    return const_cast<CollectionList*>(this)->find(name);
}

bool CollectionList::create(const std::string& name, const std::string& parent, std::string* error) {
    if (!checkName(name, error))
        return false;
    if (find(name)) {
        if (error)
            *error = "There is a collection called " + name + " already.";
        return false;
    }
    const Collection* parentCollection = parent.empty() ? nullptr : find(parent);
    if (!parent.empty() && !parentCollection) {
        if (error)
            *error = "No collection called " + parent + ".";
        return false;
    }
    Collection collection;
    collection.name = name;
    collection.parent = parentCollection ? parentCollection->name : std::string();
    collections.push_back(std::move(collection));
    dirty = true;
    return true;
}

bool CollectionList::rename(const std::string& oldName, const std::string& newName, std::string* error) {
    Collection* collection = find(oldName);
    if (!collection) {
        if (error)
            *error = "No collection called " + oldName + ".";
        return false;
    }
    if (!checkName(newName, error))
        return false;
    const Collection* other = find(newName);
    if (other && other != collection) {
        if (error)
            *error = "There is a collection called " + newName + " already.";
        return false;
    }
    std::string kept = collection->name;
    collection->name = newName;
    for (Collection& child : collections)
        if (child.parent == kept)
            child.parent = newName;
    dirty = true;
    return true;
}

bool CollectionList::remove(const std::string& name) {
    Collection* collection = find(name);
    if (!collection)
        return false;
    std::string kept = collection->name;
    std::string grandParent = collection->parent;
    collections.erase(collections.begin() + (collection - collections.data()));
    for (Collection& child : collections)
        if (child.parent == kept)
            child.parent = grandParent;
    dirty = true;
    return true;
}

bool CollectionList::setColor(const std::string& name, uint32_t color) {
    Collection* collection = find(name);
    if (!collection)
        return false;
    collection->color = color;
    dirty = true;
    return true;
}

bool CollectionList::addAsset(const std::string& name, const std::string& path) {
    Collection* collection = find(name);
    if (!collection || path.empty())
        return false;
    auto& list = collection->assets;
    if (std::find(list.begin(), list.end(), path) != list.end())
        return false;
    list.push_back(path);
    dirty = true;
    return true;
}

bool CollectionList::removeAsset(const std::string& name, const std::string& path) {
    Collection* collection = find(name);
    if (!collection)
        return false;
    auto& list = collection->assets;
    auto found = std::find(list.begin(), list.end(), path);
    if (found == list.end())
        return false;
    list.erase(found);
    dirty = true;
    return true;
}

bool CollectionList::contains(const std::string& name, const std::string& path) const {
    const Collection* collection = find(name);
    return collection &&
           std::find(collection->assets.begin(), collection->assets.end(), path) != collection->assets.end();
}

std::vector<std::string> CollectionList::collectionsOf(const std::string& path) const {
    std::vector<std::string> names;
    for (const Collection& collection : collections)
        if (std::find(collection.assets.begin(), collection.assets.end(), path) != collection.assets.end())
            names.push_back(collection.name);
    return names;
}

int CollectionList::renamePath(const std::string& oldPath, const std::string& newPath) {
    int changed = 0;
    for (Collection& collection : collections) {
        auto& list = collection.assets;
        auto found = std::find(list.begin(), list.end(), oldPath);
        if (found == list.end())
            continue;
        if (newPath.empty() || std::find(list.begin(), list.end(), newPath) != list.end())
            list.erase(found);
        else
            *found = newPath;
        ++changed;
    }
    if (changed > 0)
        dirty = true;
    return changed;
}

bool CollectionList::write(const std::string& file) {
    nlohmann::json list = nlohmann::json::array();
    for (const Collection& collection : collections) {
        nlohmann::json entry = {{"name", collection.name}, {"assets", collection.assets}};
        if (!collection.parent.empty())
            entry["parent"] = collection.parent;
        if (collection.color != 0)
            entry["color"] = collection.color;
        list.push_back(std::move(entry));
    }
    nlohmann::json document = {{"collections", std::move(list)}, {"version", 1}};
    if (!Files::writeSafely(file, dumpFile(document)))
        return false;
    dirty = false;
    return true;
}

bool CollectionList::read(const std::string& file) {
    nlohmann::json document;
    if (!readDocument(file, document) || !document.is_object())
        return false;
    auto list = document.find("collections");
    if (list == document.end() || !list->is_array())
        return false;
    std::vector<Collection> read;
    for (const nlohmann::json& element : *list) {
        if (!element.is_object())
            return false;
        Collection collection;
        if (auto name = element.find("name"); name != element.end()) {
            if (!name->is_string())
                return false;
            collection.name = name->get<std::string>();
        }
        if (auto parent = element.find("parent"); parent != element.end()) {
            if (!parent->is_string())
                return false;
            collection.parent = parent->get<std::string>();
        }
        if (auto color = element.find("color"); color != element.end()) {
            if (!color->is_number() && !color->is_boolean())
                return false;
            collection.color = colorOf(*color);
        }
        if (auto assets = element.find("assets"); assets != element.end() && assets->is_array())
            for (const nlohmann::json& path : *assets)
                if (path.is_string())
                    collection.assets.push_back(path.get<std::string>());
        if (!collection.name.empty())
            read.push_back(std::move(collection));
    }
    collections = std::move(read);
    dirty = false;
    return true;
}

// ---- Favourites --------------------------------------------------------------------------------------------------

namespace {

bool setMember(std::vector<std::string>& list, const std::string& path, bool on) {
    if (path.empty())
        return false;
    auto found = std::find(list.begin(), list.end(), path);
    if ((found != list.end()) == on)
        return false;
    if (on)
        list.push_back(path);
    else
        list.erase(found);
    return true;
}

int renameUnder(std::vector<std::string>& list, const std::string& oldPath, const std::string& newPath) {
    int counted = 0;
    for (auto entry = list.begin(); entry != list.end();) {
        if (!isUnder(*entry, oldPath) || oldPath.empty()) {
            ++entry;
            continue;
        }
        ++counted;
        if (newPath.empty()) {
            entry = list.erase(entry);
        } else {
            *entry = newPath + entry->substr(oldPath.size());
            ++entry;
        }
    }
    return counted;
}

} // namespace

bool FavoriteLists::setAsset(const std::string& path, bool on) {
    return setMember(assets, path, on);
}

bool FavoriteLists::setFolder(const std::string& path, bool on) {
    return setMember(folders, path, on);
}

bool FavoriteLists::read(const nlohmann::json& value) {
    folders.clear();
    assets.clear();
    if (!value.is_object())
        return false;
    auto take = [&](const char* key, std::vector<std::string>& list) {
        auto found = value.find(key);
        if (found == value.end() || !(found->is_array() || found->is_object()))
            return;
        for (const nlohmann::json& element : *found)
            if (element.is_string())
                list.push_back(element.get<std::string>());
    };
    take("folders", folders);
    take("assets", assets);
    return true;
}

nlohmann::json FavoriteLists::toJson() const {
    return {{"folders", folders}, {"assets", assets}};
}

int FavoriteLists::renamePath(const std::string& oldPath, const std::string& newPath) {
    return renameUnder(folders, oldPath, newPath) + renameUnder(assets, oldPath, newPath);
}

CollectionList& collections() {
    static CollectionList list;
    return list;
}

FavoriteLists& favorites() {
    static FavoriteLists lists;
    return lists;
}

// ---- Project files -----------------------------------------------------------------------------------------------

bool loadProjectLists() {
    CollectionList& list = collections();
    list.collections.clear();
    list.dirty = false;
    favorites().read(nlohmann::json::object());

    Registry& registry = instance();
    if (!registry.renameHook)
        registry.renameHook = [](const std::string& from, const std::string& to, bool isFolder) {
            int changed = 0;
            if (!isFolder)
                changed += collections().renamePath(from, to);
            changed += favorites().renamePath(from, to);
            if (changed > 0)
                saveProjectLists();
        };

    if (!Projects::isOpen())
        return false;
    list.read(collectionsFile());
    nlohmann::json document;
    if (readDocument(contentBrowserFile(), document) && document.is_object() && document.contains("favorites"))
        favorites().read(document["favorites"]);
    return true;
}

bool saveProjectLists() {
    if (!Projects::isOpen())
        return false;
    CollectionList& list = collections();
    std::string collectionsPath = collectionsFile();
    bool result = true;
    if (list.dirty || (!list.collections.empty() && !fileExists(collectionsPath)))
        result = list.write(collectionsPath);

    std::string browserPath = contentBrowserFile();
    nlohmann::json document = nlohmann::json::object();
    nlohmann::json read;
    if (readDocument(browserPath, read))
        document = std::move(read);
    nlohmann::json wanted = favorites().toJson();
    if (document.is_object()) {
        auto stored = document.find("favorites");
        if (stored != document.end() && *stored == wanted)
            return result;
    } else {
        document = nlohmann::json::object();
    }
    document["favorites"] = std::move(wanted);
    if (!Files::writeSafely(browserPath, dumpFile(document)))
        return false;
    return result;
}

} // namespace AssetRegistry
