// Cook settings: the "cook" object of a project's settings.
//
// Each key is read only when present; a value of the wrong JSON type is the JSON library's own type error, so a
// settings file with a typing slip stops the cook with a message naming the expected and the found type instead of
// cooking with a silently different format. Values of the right type but outside what the cook can do (an unknown
// format name, a compression level of 12, a negative chunk) are mended to the nearest meaningful value.

#include "files/cook/CookSettings.h"

#include "files/project/ProjectDescriptor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace Cook {
namespace {

using Json = nlohmann::json;

/// A number the way the settings take it: floats truncate toward zero, wider integers keep their low 32 bits,
/// booleans are 0 and 1. Anything else is the library's type error.
int32_t readInt32(const Json& value) {
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Saturate what does not fit: the clamps that follow settle the result anyway.
        if (!(number == number))
            return 0;
        if (number >= 2147483647.0)
            return INT32_MAX;
        if (number <= -2147483648.0)
            return INT32_MIN;
        return int32_t(number);
    }
    if (value.is_number_unsigned())
        return int32_t(uint32_t(value.get<uint64_t>()));
    if (value.is_number_integer())
        return int32_t(uint32_t(uint64_t(value.get<int64_t>())));
    throw Json::type_error::create(302, "type must be number, but is " + std::string(value.type_name()), &value);
}

void readBool(const Json& object, const char* key, bool& field) {
    if (auto found = object.find(key); found != object.end())
        field = found->get<bool>();
}

void readString(const Json& object, const char* key, std::string& field) {
    if (auto found = object.find(key); found != object.end())
        field = found->get<std::string>();
}

void keepListed(std::string& name, const std::vector<std::string>& list) {
    if (std::find(list.begin(), list.end(), name) == list.end())
        name = list.front();
}

} // namespace

const std::vector<std::string>& colourFormats() {
    static const std::vector<std::string> names = {"BC1/BC3", "BC7", "RGBA8"};
    return names;
}

const std::vector<std::string>& normalFormats() {
    static const std::vector<std::string> names = {"BC5", "BC7", "RGBA8"};
    return names;
}

const std::vector<std::string>& dataFormats() {
    static const std::vector<std::string> names = {"BC7", "BC1", "RGBA8"};
    return names;
}

Settings readSettings(const Json& value) {
    Settings settings;
    if (!value.is_object())
        return settings;
    readBool(value, "cook", settings.cook);
    readBool(value, "usePaks", settings.usePaks);
    if (auto found = value.find("compression"); found != value.end())
        settings.compression = readInt32(*found);
    readString(value, "colourFormat", settings.colourFormat);
    readString(value, "normalFormat", settings.normalFormat);
    readString(value, "dataFormat", settings.dataFormat);
    readBool(value, "optimiseMeshes", settings.optimiseMeshes);
    readBool(value, "quantiseMeshes", settings.quantiseMeshes);
    readBool(value, "binaryLevels", settings.binaryLevels);
    readBool(value, "compileScripts", settings.compileScripts);
    readBool(value, "keepSourcePictures", settings.keepSourcePictures);
    readString(value, "version", settings.version);
    settings.compression = std::clamp(settings.compression, 0, 8);
    if (auto chunks = value.find("chunks"); chunks != value.end() && chunks->is_array()) {
        for (const Json& element : *chunks) {
            if (!element.is_object())
                continue;
            ChunkRule rule;
            readString(element, "kind", rule.kind);
            readString(element, "match", rule.match);
            if (auto chunk = element.find("chunk"); chunk != element.end())
                rule.chunk = std::max(0, readInt32(*chunk));
            settings.chunks.push_back(std::move(rule));
        }
    }
    keepListed(settings.colourFormat, colourFormats());
    keepListed(settings.normalFormat, normalFormats());
    keepListed(settings.dataFormat, dataFormats());
    return settings;
}

Settings settingsOf(const ProjectDescriptor& project) {
    if (project.Settings.is_object()) {
        if (auto cook = project.Settings.find("cook"); cook != project.Settings.end())
            return readSettings(*cook);
    }
    return readSettings(Json::object());
}

Json settingsToJson(const Settings& settings) {
    Json chunks = Json::array();
    for (const ChunkRule& rule : settings.chunks)
        chunks.push_back({{"kind", rule.kind}, {"match", rule.match}, {"chunk", rule.chunk}});
    return Json{{"cook", settings.cook},
                {"usePaks", settings.usePaks},
                {"compression", settings.compression},
                {"colourFormat", settings.colourFormat},
                {"normalFormat", settings.normalFormat},
                {"dataFormat", settings.dataFormat},
                {"optimiseMeshes", settings.optimiseMeshes},
                {"quantiseMeshes", settings.quantiseMeshes},
                {"binaryLevels", settings.binaryLevels},
                {"compileScripts", settings.compileScripts},
                {"keepSourcePictures", settings.keepSourcePictures},
                {"version", settings.version},
                {"chunks", std::move(chunks)}};
}

void storeSettings(ProjectDescriptor& project, const Settings& settings) {
    Json stored = settingsToJson(settings);
    project.Settings["cook"] = std::move(stored);
}

} // namespace Cook
