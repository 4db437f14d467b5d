// The scan cache file: what the registry learned of each file, keyed by its disk path, so that a file whose size and
// write time did not change is never opened again. One compact JSON document, version 2. A file that does not parse
// or holds a value of the wrong type empties the whole in-memory cache: a half-trusted cache is worse than none, as
// every file is then simply read once more.

#include "tools/registry/AssetRegistry.h"

#include "core/Files.h"
#include "files/cook/CookJson.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace AssetRegistry {

namespace {

// A JSON number as an unsigned 64-bit count; fractions cut, out-of-range values saturate.
uint64_t toUnsigned(const nlohmann::json& value) {
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    if (value.is_number_integer()) {
        int64_t number = value.get<int64_t>();
        return number < 0 ? 0 : uint64_t(number);
    }
    double number = value.get<double>();
    if (!(number > 0))
        return 0;
    if (number >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    return uint64_t(number);
}

// A JSON number as a signed 64-bit value; fractions cut, out-of-range values saturate.
int64_t toSigned(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        uint64_t number = value.get<uint64_t>();
        return number > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                      : int64_t(number);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    double number = value.get<double>();
    if (std::isnan(number))
        return 0;
    if (number >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (number < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return int64_t(number);
}

// Reads the "files" object into `out`; false on the first value of a wrong type.
bool readEntries(const nlohmann::json& files, std::map<std::string, CacheEntry>& out) {
    if (!files.is_object())
        return false;
    for (auto member = files.begin(); member != files.end(); ++member) {
        const nlohmann::json& value = member.value();
        if (!value.is_object())
            return false;
        CacheEntry entry;
        entry.details = nlohmann::json::array();
        entry.references = nlohmann::json::array();
        if (auto s = value.find("s"); s != value.end()) {
            if (!s->is_number())
                return false;
            entry.size = toUnsigned(*s);
        }
        if (auto m = value.find("m"); m != value.end()) {
            if (!m->is_number())
                return false;
            entry.writeTime = toSigned(*m);
        }
        if (auto t = value.find("t"); t != value.end()) {
            if (!t->is_string())
                return false;
            entry.typeName = t->get<std::string>();
        }
        if (auto i = value.find("i"); i != value.end())
            entry.details = *i;
        if (auto r = value.find("r"); r != value.end())
            entry.references = *r;
        if (auto u = value.find("u"); u != value.end()) {
            if (!u->is_boolean())
                return false;
            entry.unreadable = u->get<bool>();
        }
        out[member.key()] = std::move(entry);
    }
    return true;
}

} // namespace

void Registry::loadIndex() {
    cacheLoaded = true;
    if (cachePath.empty())
        return;
    std::ifstream in(cachePath, std::ios::binary);
    if (!in)
        return;
    try {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        nlohmann::json document;
        std::string error;
        if (!Cook::parseJson(bytes.str(), document, error) || !document.is_object()) {
            cache.clear();
            return;
        }
        auto version = document.find("version");
        if (version != document.end() && !version->is_number()) {
            cache.clear();
            return;
        }
        auto files = document.find("files");
        if (version == document.end() || *version != 2 || files == document.end())
            return;
        std::map<std::string, CacheEntry> read = std::move(cache);
        if (!readEntries(*files, read)) {
            cache.clear();
            return;
        }
        cache = std::move(read);
    } catch (const std::exception&) {
        cache.clear();
    }
}

bool Registry::saveIndex() const {
    if (cachePath.empty())
        return false;
    nlohmann::json files = nlohmann::json::object();
    for (const Asset& asset : assets) {
        if (asset.builtIn || !asset.detailsDone)
            continue;
        nlohmann::json entry = nlohmann::json::object();
        nlohmann::json details = nlohmann::json::array();
        for (const auto& [key, value] : asset.details)
            details.push_back({key, value});
        entry["i"] = std::move(details);
        entry["m"] = asset.writeTime;
        entry["r"] = asset.references;
        entry["s"] = asset.size;
        entry["t"] = asset.typeName;
        if (asset.unreadable)
            entry["u"] = true;
        files[asset.diskPath] = std::move(entry);
    }
    nlohmann::json document = {{"files", std::move(files)}, {"version", 2}};
    std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return Files::writeSafely(cachePath, text);
}

} // namespace AssetRegistry
