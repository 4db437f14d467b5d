// Asset details and the background details job.
//
// computeDetails reads one file for the lines of an asset's information and the reference texts written inside it.
// It touches no registry state, so the registry can run it on a background thread on a copy of a record; the result
// is applied on the main thread, and only while a record of the same path, size and write time still waits for it.
// A scan that found the file changed has queued or read it again, so a stale result is dropped.
//
// Every reader here is bounded by the file: headers are read into fixed buffers, a GLB's JSON chunk must fit in the
// file before a buffer is made for it, chunk walks stop after a fixed number of steps, and counts taken from glTF
// documents saturate instead of wrapping.

#include "tools/registry/AssetDetails.h"

#include "tools/registry/AssetTypes.h"
#include "tools/registry/References.h"

#include "core/AsciiText.h"
#include "files/cook/CookJson.h"
#include "tools/content/FileDependencies.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sys/stat.h>

namespace AssetRegistry {

namespace {

constexpr uint32_t kMaxGlbJsonBytes = 268435456; // 256 MiB

uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le24(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t be16(const unsigned char* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

// The size of a regular file, or false.
bool fileSize(const std::string& path, uint64_t& size) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    size = uint64_t(status.st_size);
    return true;
}

// The whole file, read within its size.
bool readWhole(const std::string& path, std::string& bytes) {
    uint64_t size = 0;
    if (!fileSize(path, size))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    try {
        bytes.resize(size_t(size));
        in.read(bytes.data(), std::streamsize(size));
        bytes.resize(size_t(in.gcount()));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool parseFile(const std::string& path, nlohmann::json& document) {
    std::string bytes;
    std::string error;
    return readWhole(path, bytes) && Cook::parseJson(bytes, document, error);
}

// A JSON number as a count: integers below zero and non-numbers give 0, fractions are cut, large values saturate.
uint64_t countOf(const nlohmann::json& value) {
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    if (value.is_number_integer()) {
        int64_t number = value.get<int64_t>();
        return number < 0 ? 0 : uint64_t(number);
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (!(number > 0))
            return 0;
        return number >= 18446744073709551616.0 ? std::numeric_limits<uint64_t>::max() : uint64_t(number);
    }
    throw nlohmann::json::type_error::create(302, "type must be number, but is " + std::string(value.type_name()),
                                             &value);
}

// The count of the accessor at `index`, or 0 when the index names no accessor object with "count".
uint64_t accessorCount(const nlohmann::json& accessors, const nlohmann::json& index) {
    if (!index.is_number_integer() && !index.is_number_unsigned())
        return 0;
    if (index.is_number_integer() && !index.is_number_unsigned() && index.get<int64_t>() < 0)
        return 0;
    uint64_t position = index.get<uint64_t>();
    if (position >= accessors.size())
        return 0;
    const nlohmann::json& accessor = accessors[size_t(position)];
    if (!accessor.is_object() || !accessor.contains("count"))
        return 0;
    return countOf(accessor["count"]);
}

bool nonEmptyArray(const nlohmann::json& document, const char* key) {
    auto found = document.find(key);
    return found != document.end() && found->is_array() && !found->empty();
}

void addGltfStatistics(const nlohmann::json& document, Asset& record) {
    auto& details = record.details;
    try {
        const nlohmann::json empty = nlohmann::json::array();
        const nlohmann::json& accessors = document.contains("accessors") ? document.at("accessors") : empty;
        uint64_t vertices = 0;
        uint64_t triangles = 0;
        uint64_t meshes = 0;
        if (document.contains("meshes")) {
            for (const nlohmann::json& mesh : document.at("meshes")) {
                ++meshes;
                if (!mesh.is_object() || !mesh.contains("primitives"))
                    continue;
                for (const nlohmann::json& primitive : mesh.at("primitives")) {
                    if (!primitive.is_object())
                        throw nlohmann::json::type_error::create(
                            302, "type must be object, but is " + std::string(primitive.type_name()), &primitive);
                    uint64_t positions = 0;
                    if (auto attributes = primitive.find("attributes");
                        attributes != primitive.end() && attributes->contains("POSITION"))
                        positions = accessorCount(accessors, attributes->at("POSITION"));
                    vertices = saturatingAdd(vertices, positions);
                    uint64_t n =
                        primitive.contains("indices") ? accessorCount(accessors, primitive.at("indices")) : positions;
                    double mode = primitive.contains("mode") ? primitive.at("mode").get<double>() : 4.0;
                    if (mode == 4)
                        triangles = saturatingAdd(triangles, n / 3);
                    else if (mode == 5 || mode == 6)
                        triangles = saturatingAdd(triangles, std::max<uint64_t>(n, 2) - 2);
                }
            }
        }
        if (meshes > 0) {
            details.emplace_back("Vertices", groupedNumber(vertices));
            details.emplace_back("Triangles", groupedNumber(triangles));
            details.emplace_back("Meshes", std::to_string(meshes));
        }
        if (nonEmptyArray(document, "materials"))
            details.emplace_back("Materials", std::to_string(document.at("materials").size()));
        if (nonEmptyArray(document, "skins")) {
            const nlohmann::json& skin = document.at("skins").at(0);
            if (skin.is_object() && skin.contains("joints"))
                details.emplace_back("Bones", std::to_string(skin.at("joints").size()));
        }
        if (nonEmptyArray(document, "animations"))
            details.emplace_back("Animations", std::to_string(document.at("animations").size()));
        if (nonEmptyArray(document, "images"))
            details.emplace_back("Textures", std::to_string(document.at("images").size()));
    } catch (const nlohmann::json::exception&) {
        // The statistics end at the first value of a wrong type; the lines added before stay.
    }
}

void addReferences(Asset& record, const std::vector<std::string>& texts) {
    std::set<std::string> sorted(texts.begin(), texts.end());
    record.references.assign(sorted.begin(), sorted.end());
}

void computeGltf(Asset& record) {
    nlohmann::json document;
    if (!readGltfJson(record.diskPath, document)) {
        record.unreadable = true;
        return;
    }
    record.typeName = gltfKind(document);
    addGltfStatistics(document, record);
    addReferences(record, Content::dependenciesOf(record.diskPath));
}

uint64_t luaLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    char block[4096];
    uint64_t lines = 0;
    char last = '\n';
    bool any = false;
    while (in) {
        in.read(block, sizeof block);
        std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        any = true;
        lines += uint64_t(std::count(block, block + got, '\n'));
        last = block[got - 1];
    }
    return lines + (any && last != '\n' ? 1 : 0);
}

void computeLua(Asset& record) {
    record.details.emplace_back("Lines", groupedNumber(luaLines(record.diskPath)));
    bool parsed = false;
    std::vector<std::string> texts = Content::dependenciesOf(record.diskPath, &parsed);
    if (!parsed)
        record.unreadable = true;
    addReferences(record, texts);
}

bool isJsonAssetExtension(const std::string& extension) {
    static const char* const kinds[] = {".klevel", ".kprefab", ".json",   ".kmaterial", ".kbt",
                                        ".kui",    ".kanim",   ".kgraph", ".kbp",       ".kbpi",
                                        ".kbpfl",  ".kbpml",   ".kmat",   ".kmatinst",  ".kfx"};
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* kind) { return extension == kind; });
}

void computeJsonAsset(Asset& record) {
    nlohmann::json document;
    if (!parseFile(record.diskPath, document)) {
        record.unreadable = true;
        return;
    }
    try {
        const std::string& extension = record.extension;
        const char* countedKey = extension == ".klevel" ? "entities" : extension == ".kprefab" ? "actors" : nullptr;
        if (countedKey || extension == ".kmaterial") {
            if (!document.is_object())
                throw nlohmann::json::type_error::create(
                    306, "cannot use value() with " + std::string(document.type_name()), &document);
        }
        if (countedKey) {
            auto list = document.find(countedKey);
            if (list != document.end() && list->is_array())
                record.details.emplace_back("Actors", groupedNumber(list->size()));
        } else if (extension == ".kmaterial" && document.contains("surface")) {
            std::string surface = document.at("surface").get<std::string>();
            if (!surface.empty())
                record.details.emplace_back("Surface", surface);
        }
    } catch (const nlohmann::json::exception&) {
        record.unreadable = true;
    }
    std::set<std::string> texts;
    collectReferences(document, std::string(), texts);
    record.references.assign(texts.begin(), texts.end());
}

std::string fixed2(double value) {
    char buffer[48];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc())
        return "0.00";
    return std::string(buffer, result.ptr);
}

void computeWav(Asset& record) {
    std::ifstream in(record.diskPath, std::ios::binary);
    unsigned char header[12];
    if (!in.read(reinterpret_cast<char*>(header), 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint64_t dataSize = 0;
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8))
            break;
        uint64_t size = le32(head + 4);
        uint64_t skip = size + (size & 1);
        if (std::memcmp(head, "fmt ", 4) == 0 && size >= 16) {
            unsigned char format[16];
            if (!in.read(reinterpret_cast<char*>(format), 16))
                return;
            channels = le16(format + 2);
            sampleRate = le32(format + 4);
            byteRate = le32(format + 8);
            skip -= 16;
        } else if (std::memcmp(head, "data", 4) == 0) {
            dataSize = size;
            break;
        }
        in.seekg(std::streamoff(skip), std::ios::cur);
    }
    if (byteRate == 0)
        return;
    record.details.emplace_back("Duration", fixed2(double(dataSize) / double(byteRate)) + " s");
    record.details.emplace_back("Channels", channels == 1   ? std::string("Mono")
                                            : channels == 2 ? std::string("Stereo")
                                                            : std::to_string(channels));
    record.details.emplace_back("Sample Rate", groupedNumber(sampleRate) + " Hz");
}

bool jpegSize(std::ifstream& in, int& width, int& height) {
    in.clear();
    in.seekg(2);
    for (int segment = 0; segment < 4096; ++segment) {
        unsigned char head[4];
        if (!in.read(reinterpret_cast<char*>(head), 4) || head[0] != 0xFF)
            return false;
        unsigned char marker = head[1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            unsigned char frame[5];
            if (!in.read(reinterpret_cast<char*>(frame), 5))
                return false;
            height = be16(frame + 1);
            width = be16(frame + 3);
            return width != 0 && height > 0;
        }
        int length = be16(head + 2);
        in.seekg(std::max(length - 2, 0), std::ios::cur);
    }
    return false;
}

} // namespace

std::string groupedNumber(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string result;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += ',';
        result += digits[i];
    }
    return result;
}

bool readGltfJson(const std::string& path, nlohmann::json& document) {
    std::string extension = AsciiText::lowerCase(std::filesystem::path(path).extension().string());
    std::string bytes;
    if (extension == ".glb") {
        uint64_t size = 0;
        if (!fileSize(path, size))
            return false;
        std::ifstream in(path, std::ios::binary);
        unsigned char header[20];
        if (!in || !in.read(reinterpret_cast<char*>(header), 20))
            return false;
        if (std::memcmp(header, "glTF", 4) != 0 || std::memcmp(header + 16, "JSON", 4) != 0)
            return false;
        uint32_t length = le32(header + 12);
        if (length > kMaxGlbJsonBytes || uint64_t(length) > size - 20)
            return false;
        try {
            bytes.resize(length);
        } catch (const std::exception&) {
            return false;
        }
        if (!in.read(bytes.data(), length))
            return false;
    } else if (!readWhole(path, bytes)) {
        return false;
    }
    std::string error;
    return Cook::parseJson(bytes, document, error) && document.is_object();
}

std::string gltfKind(const nlohmann::json& document) {
    if (!document.is_object())
        return "Static Mesh";
    bool meshes = nonEmptyArray(document, "meshes");
    bool skins = nonEmptyArray(document, "skins");
    bool animations = nonEmptyArray(document, "animations");
    if (animations && !meshes)
        return "Animation";
    if (skins && meshes)
        return "Skeletal Mesh";
    return "Static Mesh";
}

bool pictureSize(const std::string& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    unsigned char b[32] = {};
    in.read(reinterpret_cast<char*>(b), 32);
    size_t got = size_t(in.gcount());
    if (got < 18)
        return false;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bool firstIsB = b[0] == 'B';
    if (!firstIsB) {
        if (std::memcmp(b, "GIF8", 4) == 0) {
            width = le16(b + 6);
            height = le16(b + 8);
            return true;
        }
        if (got >= 24 && std::memcmp(b, png, 8) == 0) {
            int32_t w = int32_t(be32(b + 16));
            int32_t h = int32_t(be32(b + 20));
            if (w > 0 && h > 0) {
                width = w;
                height = h;
                return true;
            }
        }
    }
    if (got >= 26 && b[0] == 'B' && b[1] == 'M') {
        int64_t w = int32_t(le32(b + 18));
        int64_t h = int32_t(le32(b + 22));
        h = h < 0 ? -h : h;
        if (w > 0 && h != 0 && h <= std::numeric_limits<int>::max()) {
            width = int(w);
            height = int(h);
            return true;
        }
    }
    if (!firstIsB) {
        if (got >= 30 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) {
            if (std::memcmp(b + 12, "VP8X", 4) == 0) {
                width = int(1 + le24(b + 24));
                height = int(1 + le24(b + 27));
                return true;
            }
            if (std::memcmp(b + 12, "VP8 ", 4) == 0) {
                width = le16(b + 26) & 0x3FFF;
                height = le16(b + 28) & 0x3FFF;
                return true;
            }
            if (std::memcmp(b + 12, "VP8L", 4) == 0) {
                uint32_t bits = le32(b + 21);
                width = int(1 + (bits & 0x3FFF));
                height = int(1 + ((bits >> 14) & 0x3FFF));
                return true;
            }
        }
        if (b[0] == 0xFF && b[1] == 0xD8 && jpegSize(in, width, height))
            return true;
    }
    if (AsciiText::lowerCase(std::filesystem::path(path).extension().string()) == ".tga") {
        int w = le16(b + 12);
        int h = le16(b + 14);
        if (w > 0 && h != 0) {
            width = w;
            height = h;
            return true;
        }
    }
    return false;
}

std::string kindNameOfFile(const std::string& path) {
    std::string extension = AsciiText::lowerCase(std::filesystem::path(path).extension().string());
    const AssetType* kind = typeForExtension(extension);
    if (!kind)
        return {};
    if (isGltfExtension(extension)) {
        nlohmann::json document;
        if (readGltfJson(path, document))
            return gltfKind(document);
    }
    return kind->name;
}

Asset computeDetails(Asset record) {
    record.detailsDone = true;
    record.unreadable = false;
    record.details.clear();
    record.references.clear();
    const std::string& extension = record.extension;
    if (extension == ".glb" || extension == ".gltf") {
        computeGltf(record);
    } else if (extension == ".lua") {
        computeLua(record);
    } else if (isJsonAssetExtension(extension)) {
        computeJsonAsset(record);
    } else if (record.typeName == "Texture") {
        int width = 0;
        int height = 0;
        if (pictureSize(record.diskPath, width, height))
            record.details.emplace_back("Dimensions", std::to_string(width) + " x " + std::to_string(height));
    } else if (extension == ".wav") {
        computeWav(record);
    }
    return record;
}

// ---- Applying results ----------------------------------------------------------------------------------------------

void Registry::applyDetails(Asset& record, const Asset& computed) {
    record.detailsDone = true;
    record.unreadable = computed.unreadable;
    record.typeName = computed.typeName;
    record.details = computed.details;
    record.references = computed.references;
    ++filesRead;

    CacheEntry& entry = cache[record.diskPath];
    entry.size = record.size;
    entry.writeTime = record.writeTime;
    entry.typeName = record.typeName;
    entry.details = nlohmann::json::array();
    for (const auto& [key, value] : record.details)
        entry.details.push_back({key, value});
    entry.references = record.references;
    entry.unreadable = record.unreadable;
}

void Registry::computeDetailsNow(Asset& record) {
    applyDetails(record, computeDetails(record));
}

bool Registry::collectDetails() {
    if (!runningJob.valid())
        return false;
    std::future<Asset> job = std::move(runningJob);
    Asset result = job.get(); // an exception of the job reaches the caller; the slot is already empty
    auto found = pathIndex.find(result.path);
    if (found == pathIndex.end() || found->second >= assets.size())
        return false;
    Asset& record = assets[found->second];
    if (record.size != result.size || record.writeTime != result.writeTime || record.detailsDone)
        return false;
    applyDetails(record, result);
    return true;
}

bool Registry::pumpDetails(double budget) {
    if (detailQueue.empty() && !runningJob.valid())
        return true;
    bool applied = false;
    if (budget > 0) {
        if (runningJob.valid()) {
            if (runningJob.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return false;
            applied = collectDetails();
        }
        while (!detailQueue.empty()) {
            uint64_t position = detailQueue.back();
            detailQueue.pop_back();
            if (position >= assets.size() || assets[position].detailsDone)
                continue;
            runningJob = std::async(std::launch::async, computeDetails, assets[position]);
            break;
        }
        if (applied) {
            rebuildLinks();
            ++generation;
        }
        return detailQueue.empty() && !runningJob.valid();
    }
    if (runningJob.valid())
        applied = collectDetails();
    while (!detailQueue.empty()) {
        uint64_t position = detailQueue.back();
        detailQueue.pop_back();
        if (position >= assets.size() || assets[position].detailsDone)
            continue;
        computeDetailsNow(assets[position]);
        applied = true;
    }
    if (applied) {
        rebuildLinks();
        ++generation;
    }
    return true;
}

} // namespace AssetRegistry
