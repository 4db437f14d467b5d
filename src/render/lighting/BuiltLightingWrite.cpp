// Built lighting: the writer of a level's folder.
//
// The reader must never take a half-written set for built lighting, so the
// whole set is written into "<folder>.building" first; only then are the old
// files of the folder cleared and the new ones moved in, "Lighting.json" last.
// A folder whose moves stopped part way therefore holds no description and
// reads as having no built lighting, never as a mixture of old and new.

#include "render/lighting/BuiltLighting.h"

#include "render/lighting/HalfFloat.h"
#include "scene/JsonValues.h"

#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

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
    clearBuiltFiles(final.string());
    for (const std::string& name : written) {
        std::error_code moveError;
        fs::rename(temp / name, final / name, moveError);
        if (moveError) {
            std::error_code copyError;
            fs::copy_file(temp / name, final / name, fs::copy_options::overwrite_existing, copyError);
            if (copyError)
                return fail(error, "cannot move " + name + " into " + final.string(), temp);
        }
    }
    fs::remove_all(temp, ignored);
    return true;
}

} // namespace Lighting
