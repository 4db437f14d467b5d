// Built lighting: the record's lookups and the reader of a level's folder.
//
// Built lighting is optional, so the reader never fails a level: a folder
// without "Lighting.json" is silent, a description of another version or one
// that does not read is a warning and no built lighting, and a lightmap or the
// probe grid whose file is missing or short is dropped on its own. The file
// names come from the description, so only plain names of regular files in
// the folder are opened (never a path out of it, never a pipe that would hang),
// and every size the description states is checked against the file's length
// before anything is allocated for it.

#include "render/lighting/BuiltLighting.h"

#include "core/JsonFile.h"
#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "render/lighting/HalfFloat.h"
#include "scene/JsonValues.h"

#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>

#include <endian.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

namespace Lighting {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// The file `name` of the folder when it is a plain name of a regular file there, with its size; else false.
bool openableFile(const fs::path& folder, const std::string& name, fs::path& path, uint64_t& size) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    path = folder / name;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    size = fs::file_size(path, error);
    return !error;
}

/// The array under `key`; null when it is missing; a type error when it is something else.
const json* arrayMember(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        return nullptr;
    if (!found->is_array())
        SceneJson::throwTypeMismatch("array", *found);
    return &*found;
}

double numberOr(const json& object, const char* key, double fallback) {
    const auto found = object.find(key);
    return found == object.end() ? fallback : found->get<double>();
}

uint64_t uidOr(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? 0 : SceneJson::toUint64(*found);
}

/// Three numbers from an array of at least three numbers; anything else leaves `value`.
void readTriple(const json& object, const char* key, glm::vec3& value) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() < 3)
        return;
    for (int i = 0; i < 3; ++i)
        if (!(*found)[i].is_number())
            return;
    for (int i = 0; i < 3; ++i)
        value[i] = Json::floatOf((*found)[i]);
}

void readTransform(const json& entry, glm::mat4& transform) {
    const auto found = entry.find("transform");
    if (found == entry.end() || !found->is_array() || found->size() != 16)
        return;
    float* cells = glm::value_ptr(transform);
    for (int i = 0; i < 16; ++i)
        cells[i] = Json::floatOf((*found)[i]);
}

/// Asks for huge pages under a large fresh allocation before it is first touched: a lightmap's floats run to
/// hundreds of megabytes, and faulting them in page by page costs more than reading the file.
void adviseHugePages(void* data, uint64_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

/// A file of the folder opened for reading (never blocking, so a pipe put in place of a checked file cannot hang the
/// reader); closed when it goes.
class InputFile {
public:
    explicit InputFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~InputFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Fills `size` bytes from `offset`; false when the file cannot be read or ends first.
    bool readAt(uint64_t offset, void* bytes, size_t size) const {
        auto* at = static_cast<char*>(bytes);
        while (size > 0) {
            const ssize_t got = ::pread(fd_, at, size, off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            at += got;
            offset += uint64_t(got);
            size -= size_t(got);
        }
        return true;
    }

private:
    int fd_ = -1;
};

/// Halves read at a time: the scratch stays in the first-level cache and the floats made from it in the second.
constexpr size_t kChunkHalves = size_t(1) << 15;

/// Reads `count` halves from `offset` of a file whose size the caller checked. The floats are reserved once and
/// grown chunk by chunk, so each chunk is cleared and converted while it is in cache; `values` changes only when
/// every chunk arrived.
bool readHalves(const InputFile& file, uint64_t offset, uint64_t count, std::vector<float>& values) {
    std::vector<float> read;
    read.reserve(count);
    adviseHugePages(read.data(), count * sizeof(float));
    const auto halves = std::make_unique_for_overwrite<uint16_t[]>(kChunkHalves);
    for (uint64_t done = 0; done < count;) {
        const size_t n = size_t(std::min<uint64_t>(kChunkHalves, count - done));
        if (!file.readAt(offset + 2 * done, halves.get(), n * 2))
            return false;
        if constexpr (std::endian::native == std::endian::big) // the files are little-endian
            for (size_t i = 0; i < n; ++i)
                halves[i] = uint16_t(le16toh(halves[i]));
        read.resize(size_t(done + n));
        HalfFloat::toFloats(halves.get(), read.data() + done, n);
        done += n;
    }
    values = std::move(read);
    return true;
}

/// Reads `count` bytes from `offset` straight into their vector, grown chunk by chunk; false leaves `bytes`.
bool readBytes(const InputFile& file, uint64_t offset, uint64_t count, std::vector<uint8_t>& bytes) {
    constexpr size_t kChunkBytes = size_t(1) << 18;
    std::vector<uint8_t> read;
    read.reserve(count);
    adviseHugePages(read.data(), count);
    for (uint64_t done = 0; done < count;) {
        const size_t n = size_t(std::min<uint64_t>(kChunkBytes, count - done));
        read.resize(size_t(done + n));
        if (!file.readAt(offset + done, read.data() + done, n))
            return false;
        done += n;
    }
    bytes = std::move(read);
    return true;
}

/// One element of "lightmaps"; false when it is dropped (logged when its file is missing or short).
bool readLightmap(const json& entry, const fs::path& folder, const std::string& levelPath, Lightmap& lightmap) {
    if (!entry.is_object())
        SceneJson::throwTypeMismatch("object", entry);
    lightmap.uid = uidOr(entry, "uid");
    lightmap.mesh = SceneJson::valueString(entry, "mesh", "");
    lightmap.width = SceneJson::valueInt(entry, "width", 0);
    lightmap.height = SceneJson::valueInt(entry, "height", 0);
    lightmap.texelsPerMetre = Json::toFloat(numberOr(entry, "texelsPerMetre", 0.0));
    readTransform(entry, lightmap.transform);
    const std::string file = SceneJson::valueString(entry, "file", "");
    const bool hasMask = SceneJson::valueBool(entry, "mask", false);
    if (lightmap.width < 1 || lightmap.width > kMaxLightmapSide || lightmap.height < 1 ||
        lightmap.height > kMaxLightmapSide)
        return false;

    const uint64_t texels = uint64_t(lightmap.width) * uint64_t(lightmap.height);
    fs::path path;
    uint64_t size = 0;
    const bool sized = openableFile(folder, file, path, size) && size >= texels * 6;
    const std::optional<InputFile> input = sized ? std::optional<InputFile>(std::in_place, path) : std::nullopt;
    if (!input || !readHalves(*input, 0, texels * 3, lightmap.texels)) {
        Log::print(1, "LogRender", "A lightmap of %s is missing or short (%s)", levelPath.c_str(), file.c_str());
        return false;
    }
    if (hasMask && size >= texels * 10)
        readBytes(*input, texels * 6, texels * 4, lightmap.mask);
    return true;
}

void resetProbes(BuiltData& data) {
    data.origin = glm::vec3(0.0f);
    data.spacing = glm::vec3(2.0f);
    data.count = {0, 0, 0};
    data.probeIrradiance.clear();
    data.probeDistance.clear();
    data.probeIrradianceTexture = 0;
    data.probeDistanceTexture = 0;
}

void readProbes(const json& probes, const fs::path& folder, BuiltData& data) {
    if (!probes.is_object())
        SceneJson::throwTypeMismatch("object", probes);
    readTriple(probes, "origin", data.origin);
    readTriple(probes, "spacing", data.spacing);
    if (const auto count = probes.find("count"); count != probes.end() && count->is_array() && count->size() == 3)
        for (int i = 0; i < 3; ++i)
            data.count[i] = SceneJson::toInt32((*count)[i]);
    const std::string file = SceneJson::valueString(probes, "file", "Probes.bin");
    const int64_t probeCount = data.probeCount();
    const uint64_t irradiance = irradianceAtlasFloats(data.count);
    const uint64_t distance = distanceAtlasFloats(data.count);
    fs::path path;
    uint64_t size = 0;
    if (probeCount < 1 || probeCount > kMaxProbes || !openableFile(folder, file, path, size) ||
        size < (irradiance + distance) * 2) {
        resetProbes(data);
        return;
    }
    const InputFile input(path);
    if (!readHalves(input, 0, irradiance, data.probeIrradiance) ||
        !readHalves(input, irradiance * 2, distance, data.probeDistance))
        resetProbes(data);
}

std::shared_ptr<BuiltData> readDescription(const json& description, const fs::path& folder,
                                           const std::string& levelPath) {
    if (!description.is_object())
        SceneJson::throwTypeMismatch("object", description);
    if (SceneJson::valueInt(description, "version", 0) != 1) {
        Log::print(1, "LogRender", "The built lighting of %s is of another version: Build Lighting again",
                   levelPath.c_str());
        return nullptr;
    }
    auto data = std::make_shared<BuiltData>();
    data->quality = SceneJson::valueString(description, "quality", "");
    data->builtAt = SceneJson::valueString(description, "builtAt", "");
    data->seconds = numberOr(description, "seconds", 0.0);
    if (const json* stationary = arrayMember(description, "stationary"))
        for (const json& entry : *stationary) {
            if (!entry.is_object())
                SceneJson::throwTypeMismatch("object", entry);
            data->stationary.push_back({uidOr(entry, "uid"), SceneJson::valueInt(entry, "channel", 0)});
        }
    if (const json* lightmaps = arrayMember(description, "lightmaps"))
        for (const json& entry : *lightmaps) {
            Lightmap lightmap;
            if (readLightmap(entry, folder, levelPath, lightmap))
                data->lightmaps.push_back(std::move(lightmap));
        }
    if (const auto probes = description.find("probes"); probes != description.end())
        readProbes(*probes, folder, *data);
    data->reindex();
    return data;
}

} // namespace

void BuiltData::reindex() {
    lightmapIndex.clear();
    for (size_t i = 0; i < lightmaps.size(); ++i)
        lightmapIndex[lightmaps[i].uid] = int(i);
}

const Lightmap* BuiltData::findLightmap(uint64_t uid) const {
    const auto found = lightmapIndex.find(uid);
    return found == lightmapIndex.end() ? nullptr : &lightmaps[size_t(found->second)];
}

int32_t BuiltData::stationaryChannel(uint64_t uid) const {
    for (const StationaryLight& light : stationary)
        if (light.uid == uid)
            return light.channel;
    return -1;
}

uint64_t BuiltData::byteSize() const {
    uint64_t bytes = 2 * (uint64_t(probeIrradiance.size()) + probeDistance.size());
    for (const Lightmap& lightmap : lightmaps)
        bytes += 2 * uint64_t(lightmap.texels.size()) + lightmap.mask.size();
    return bytes;
}

int64_t BuiltData::probeCount() const {
    if (count[0] < 1 || count[1] < 1 || count[2] < 1)
        return 0;
    return int64_t(count[0]) * count[1] * count[2];
}

uint64_t irradianceAtlasFloats(const std::array<int32_t, 3>& count) {
    const uint64_t cx = uint64_t(std::max(count[0], 0)), cy = uint64_t(std::max(count[1], 0));
    const uint64_t cz = uint64_t(std::max(count[2], 0));
    return cx * cy * kIrradianceTile * cz * kIrradianceTile * 3;
}

uint64_t distanceAtlasFloats(const std::array<int32_t, 3>& count) {
    const uint64_t cx = uint64_t(std::max(count[0], 0)), cy = uint64_t(std::max(count[1], 0));
    const uint64_t cz = uint64_t(std::max(count[2], 0));
    return cx * cy * kDistanceTile * cz * kDistanceTile * 2;
}

std::string builtDataFolder(const std::string& levelPath) {
    const fs::path level(levelPath);
    const std::string name = level.filename().string();
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    return (level.parent_path() / (stem + "_BuiltData")).string();
}

std::string lightmapFileName(uint64_t uid) {
    static const char kDigits[] = "0123456789abcdef";
    std::string name = "Lightmap_0000000000000000.bin";
    for (int i = 0; i < 16; ++i)
        name[9 + i] = kDigits[(uid >> (60 - 4 * i)) & 15];
    return name;
}

std::shared_ptr<BuiltData> loadBuiltData(const std::string& levelPath) {
    const fs::path folder(builtDataFolder(levelPath));
    fs::path descriptionPath;
    uint64_t size = 0;
    if (!openableFile(folder, "Lighting.json", descriptionPath, size))
        return nullptr;
    json description;
    std::string error;
    if (!Json::readFile(descriptionPath.string(), description, error)) {
        Log::print(1, "LogRender", "The built lighting of %s could not be read: %s", levelPath.c_str(), error.c_str());
        return nullptr;
    }
    try {
        return readDescription(description, folder, levelPath);
    } catch (const json::exception& failure) {
        Log::print(1, "LogRender", "The built lighting of %s could not be read: %s", levelPath.c_str(), failure.what());
        return nullptr;
    }
}

} // namespace Lighting
