// Fuzzes the asset registry's readers: the first byte picks the reader, the rest is the file. 0: the scan cache
// file; 1: the collections file; 2: a favourites value (any JSON); from 3 on: the details of a file of one of the
// handled extensions. Nothing may crash or allocate beyond the file; every result must keep the readers' promises.

#include "tools/registry/AssetDetails.h"
#include "tools/registry/AssetRegistry.h"
#include "tools/registry/Collections.h"

#include "files/cook/CookJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char* const kExtensions[] = {".glb", ".gltf", ".lua", ".klevel", ".kprefab", ".json", ".kmaterial", ".kbt",
                                   ".png", ".jpg",  ".bmp", ".tga",    ".webp",    ".gif",  ".wav"};

const std::string& folder() {
    static std::string path = [] {
        char pattern[] = "/tmp/kelmor-registry-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        return std::string(made);
    }();
    return path;
}

std::string writeInput(const std::string& name, const uint8_t* bytes, size_t size) {
    std::string path = folder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    uint8_t mode = data[0];
    const uint8_t* bytes = data + 1;
    size_t length = size - 1;

    if (mode == 0) {
        AssetRegistry::Registry registry;
        registry.cachePath = writeInput("AssetRegistry.json", bytes, length);
        registry.loadIndex();
        if (!registry.cacheLoaded)
            std::abort();
        return 0;
    }
    if (mode == 1) {
        AssetRegistry::CollectionList list;
        list.create("Kept", "");
        if (list.read(writeInput("Collections.json", bytes, length))) {
            for (const AssetRegistry::Collection& collection : list.collections)
                if (collection.name.empty())
                    std::abort();
            if (list.dirty)
                std::abort();
        } else if (list.collections.size() != 1) {
            std::abort(); // a failed read leaves the list as it was
        }
        list.write(folder() + "/Collections.written.json");
        return 0;
    }
    if (mode == 2) {
        nlohmann::json value;
        std::string error;
        if (!Cook::parseJson(std::string(reinterpret_cast<const char*>(bytes), length), value, error))
            return 0;
        AssetRegistry::FavoriteLists favorites;
        favorites.setAsset("x", true);
        bool read = favorites.read(value);
        if (read != value.is_object())
            std::abort();
        favorites.renamePath("Content", "Other");
        (void)favorites.toJson().dump();
        return 0;
    }
    const char* extension = kExtensions[(mode - 3) % std::size(kExtensions)];
    AssetRegistry::Asset record;
    record.extension = extension;
    record.fileName = std::string("input") + extension;
    record.path = "Content/" + record.fileName;
    record.diskPath = writeInput(record.fileName, bytes, length);
    record.typeName = record.extension == ".png" || record.extension == ".jpg" || record.extension == ".bmp" ||
                              record.extension == ".tga" || record.extension == ".webp" || record.extension == ".gif"
                          ? "Texture"
                          : "Data";
    AssetRegistry::Asset done = AssetRegistry::computeDetails(record);
    if (!done.detailsDone || !std::is_sorted(done.references.begin(), done.references.end()) ||
        std::adjacent_find(done.references.begin(), done.references.end()) != done.references.end())
        std::abort();
    return 0;
}
