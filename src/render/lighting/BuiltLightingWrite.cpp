// Built lighting: the writer of a level's folder.
//
// Whatever the writer stores, the reader must take back whole, so the record
// is checked first: every lightmap uid once, every lightmap's texels and mask
// and the probe atlases of the sizes their counts state. A misfit is refused
// before anything is written.
//
// The reader must never take a half-written set for built lighting, and a
// failed save must not cost the level the lighting it had, so the whole set
// is written into "<folder>.building" first. Then the old set is moved aside
// into "<folder>.previous" (its description first, so that a folder caught
// between the steps reads as having no built lighting, never as a mixture),
// and the new files are moved in, "Lighting.json" last. When a move fails,
// the new files moved so far go and the old set comes back, description
// last; only after a whole move is the old set deleted.

#include "render/lighting/BuiltLighting.h"

#include "core/Files.h"
#include "core/JsonNumbers.h"
#include "render/lighting/HalfFloat.h"
#include "scene/JsonValues.h"

#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unordered_set>

namespace Lighting {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool fail(std::string* error, const std::string& message, const fs::path& temp) {
    if (error)
        *error = message;
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return false;
}

json transformJson(const glm::mat4& transform) {
    json cells = json::array();
    const float* values = glm::value_ptr(transform);
    for (int i = 0; i < 16; ++i)
        cells.push_back(double(values[i]));
    return cells;
}

enum class Written { Ok, NotOpened, Failed };

/// Writes the halves of `arrays` in order, then `bytes`; Failed when the stream failed anywhere, closing included.
Written writeDataFile(const fs::path& path, std::initializer_list<const std::vector<float>*> arrays,
                      const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return Written::NotOpened;
    for (const std::vector<float>* values : arrays)
        HalfFloat::writeArray(out, *values);
    if (!bytes.empty())
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return out.fail() ? Written::Failed : Written::Ok;
}

/// Why the record cannot be stored so that it reads back whole; empty when it can.
std::string misfitOf(const BuiltData& data) {
    std::unordered_set<uint64_t> uids;
    for (const Lightmap& lightmap : data.lightmaps) {
        const std::string name = "the lightmap of uid " + std::to_string(lightmap.uid);
        if (!uids.insert(lightmap.uid).second)
            return name + " is listed twice";
        if (lightmap.width < 1 || lightmap.width > kMaxLightmapSide || lightmap.height < 1 ||
            lightmap.height > kMaxLightmapSide)
            return name + " is " + std::to_string(lightmap.width) + " x " + std::to_string(lightmap.height) +
                   " texels, outside 1.." + std::to_string(kMaxLightmapSide) + " a side";
        const uint64_t texels = uint64_t(lightmap.width) * uint64_t(lightmap.height);
        if (lightmap.texels.size() != texels * 3)
            return name + " holds " + std::to_string(lightmap.texels.size()) + " colour values where " +
                   std::to_string(lightmap.width) + " x " + std::to_string(lightmap.height) + " texels need " +
                   std::to_string(texels * 3);
        if (!lightmap.mask.empty() && lightmap.mask.size() != texels * 4)
            return name + " holds " + std::to_string(lightmap.mask.size()) + " mask bytes where " +
                   std::to_string(lightmap.width) + " x " + std::to_string(lightmap.height) + " texels need " +
                   std::to_string(texels * 4);
    }
    const int64_t probes = data.probeCount();
    if (probes < 1)
        return {};
    if (probes > kMaxProbes)
        return "the probe grid holds " + std::to_string(probes) + " probes, more than " + std::to_string(kMaxProbes);
    if (data.probeIrradiance.size() != irradianceAtlasFloats(data.count) ||
        data.probeDistance.size() != distanceAtlasFloats(data.count))
        return "the probe atlases hold " + std::to_string(data.probeIrradiance.size()) + " and " +
               std::to_string(data.probeDistance.size()) + " values where the grid needs " +
               std::to_string(irradianceAtlasFloats(data.count)) + " and " +
               std::to_string(distanceAtlasFloats(data.count));
    return {};
}

/// The names of the built files of a folder (see clearBuiltFiles), "Lighting.json" first when it is there.
std::vector<std::string> builtFilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        const fs::path& path = it->path();
        if (it->is_regular_file(kindError) && (path.extension() == ".bin" || path.filename() == "Lighting.json"))
            names.push_back(path.filename().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return (a == "Lighting.json") != (b == "Lighting.json") ? a == "Lighting.json" : a < b;
    });
    return names;
}

/// Moves the named files from one folder into another, in order; false at the first that does not move.
bool moveFiles(const std::vector<std::string>& names, const fs::path& from, const fs::path& to,
               std::vector<std::string>& moved) {
    for (const std::string& name : names) {
        if (!Files::moveIntoPlace((from / name).string(), (to / name).string()))
            return false;
        moved.push_back(name);
    }
    return true;
}

/// Puts the old set back after a failed move: the new files moved in so far go, the old ones return with
/// "Lighting.json" (the first of `setAside`) last.
void restorePrevious(const fs::path& final, const fs::path& previous, const std::vector<std::string>& movedIn,
                     const std::vector<std::string>& setAside) {
    std::error_code ignored;
    for (const std::string& name : movedIn)
        fs::remove(final / name, ignored);
    for (auto name = setAside.rbegin(); name != setAside.rend(); ++name)
        Files::moveIntoPlace((previous / *name).string(), (final / *name).string());
}

} // namespace

void clearBuiltFiles(const std::string& folder) {
    std::error_code error;
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        const fs::path& path = it->path();
        if (it->is_regular_file(kindError) && (path.extension() == ".bin" || path.filename() == "Lighting.json")) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
}

bool saveBuiltData(const BuiltData& data, const std::string& levelPath, std::string* error) {
    if (std::string misfit = misfitOf(data); !misfit.empty()) {
        if (error)
            *error = std::move(misfit);
        return false;
    }
    const fs::path final(builtDataFolder(levelPath));
    const fs::path temp(final.string() + ".building");
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    fs::create_directories(temp, ignored);
    if (!fs::is_directory(temp, ignored)) {
        if (error)
            *error = "cannot make the folder " + temp.string();
        return false;
    }

    json description = {{"version", 1},
                        {"quality", data.quality},
                        {"builtAt", data.builtAt},
                        {"seconds", data.seconds},
                        {"stationary", json::array()},
                        {"lightmaps", json::array()}};
    for (const StationaryLight& light : data.stationary)
        description["stationary"].push_back({{"uid", light.uid}, {"channel", light.channel}});

    std::vector<std::string> written;
    for (const Lightmap& lightmap : data.lightmaps) {
        const std::string name = lightmapFileName(lightmap.uid);
        const Written result = writeDataFile(temp / name, {&lightmap.texels}, lightmap.mask);
        if (result == Written::NotOpened)
            return fail(error, "cannot write " + (final / name).string(), temp);
        if (result == Written::Failed)
            return fail(error, "cannot write " + (final / name).string() + " (the disk may be full)", temp);
        written.push_back(name);
        description["lightmaps"].push_back({{"uid", lightmap.uid},
                                            {"mesh", lightmap.mesh},
                                            {"transform", transformJson(lightmap.transform)},
                                            {"width", lightmap.width},
                                            {"height", lightmap.height},
                                            {"texelsPerMetre", double(lightmap.texelsPerMetre)},
                                            {"file", name},
                                            {"mask", !lightmap.mask.empty()}});
    }

    if (data.probeCount() >= 1) {
        if (writeDataFile(temp / "Probes.bin", {&data.probeIrradiance, &data.probeDistance}, {}) != Written::Ok)
            return fail(error, "cannot write " + (final / "Probes.bin").string() + " (the disk may be full)", temp);
        written.push_back("Probes.bin");
        description["probes"] = {{"origin", SceneJson::toJson(data.origin)},
                                 {"spacing", SceneJson::toJson(data.spacing)},
                                 {"count", {data.count[0], data.count[1], data.count[2]}},
                                 {"file", "Probes.bin"}};
    }

    Json::storeFiniteNumbers(description);
    std::string text;
    try {
        text = description.dump(1);
    } catch (const json::exception&) {
        // Text that is not UTF-8 (a mesh key or the quality) cannot be stored.
        return fail(error, "cannot write " + (final / "Lighting.json").string() + " (the disk may be full)", temp);
    }
    {
        std::ofstream out(temp / "Lighting.json", std::ios::trunc);
        out << text;
        out.close();
        if (out.fail())
            return fail(error, "cannot write " + (final / "Lighting.json").string() + " (the disk may be full)", temp);
    }
    written.push_back("Lighting.json");

    fs::create_directories(final, ignored);
    const fs::path previous(final.string() + ".previous");
    fs::remove_all(previous, ignored);
    fs::create_directories(previous, ignored);
    std::vector<std::string> setAside, movedIn;
    const std::vector<std::string> old = builtFilesIn(final);
    if (!moveFiles(old, final, previous, setAside) || !moveFiles(written, temp, final, movedIn)) {
        const std::string name = setAside.size() < old.size() ? old[setAside.size()] : written[movedIn.size()];
        restorePrevious(final, previous, movedIn, setAside);
        fs::remove_all(previous, ignored);
        return fail(error, "cannot move " + name + " into " + final.string(), temp);
    }
    fs::remove_all(previous, ignored);
    fs::remove_all(temp, ignored);
    return true;
}

} // namespace Lighting
