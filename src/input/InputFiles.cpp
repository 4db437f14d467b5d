#include "input/InputFiles.h"

#include "core/Files.h"
#include "core/JsonParse.h"
#include "files/pak/Pak.h"
#include "files/project/Projects.h"
#include "input/EnhancedInputJson.h"

#include <filesystem>

namespace EnhancedInput {

namespace {

constexpr const char* kActionFileType = "KelmorInputAction";
constexpr const char* kContextFileType = "KelmorInputMappingContext";

nlohmann::json listToJson(const std::vector<Modifier>& modifiers) {
    nlohmann::json out = nlohmann::json::array();
    for (const Modifier& m : modifiers) {
        out.push_back(modifierToJson(m));
    }
    return out;
}

nlohmann::json listToJson(const std::vector<Trigger>& triggers) {
    nlohmann::json out = nlohmann::json::array();
    for (const Trigger& t : triggers) {
        out.push_back(triggerToJson(t));
    }
    return out;
}

/// Every element of an array key, whatever its kind; a missing or non-array key leaves the list empty.
template <typename Record, typename Reader>
std::vector<Record> readRecordList(const nlohmann::json& document, const char* key, Reader reader) {
    std::vector<Record> out;
    const auto it = document.find(key);
    if (it != document.end() && it->is_array()) {
        for (const nlohmann::json& element : *it) {
            out.push_back(reader(element));
        }
    }
    return out;
}

template <typename T>
T readInputFileKey(const nlohmann::json& document, const char* key, T fallback) {
    const auto it = document.find(key);
    return it == document.end() ? fallback : it->template get<T>();
}

bool hasFileType(const nlohmann::json& document, const char* type) {
    return document.is_object() && readInputFileKey<std::string>(document, "type", "") == type;
}

ActionMapping mappingFromJson(const nlohmann::json& element) {
    ActionMapping m;
    m.action = readInputFileKey<std::string>(element, "action", "");
    m.key = readInputFileKey<std::string>(element, "key", "");
    m.modifiers = readRecordList<Modifier>(element, "modifiers", modifierFromJson);
    m.triggers = readRecordList<Trigger>(element, "triggers", triggerFromJson);
    m.playerMappable = readInputFileKey<bool>(element, "playerMappable", true);
    m.displayName = readInputFileKey<std::string>(element, "displayName", "");
    return m;
}

bool writeInputFile(const std::string& text, const std::string& path, std::string& error) {
    const std::string target = std::filesystem::path(path).is_absolute() ? path : diskPath(path);
    return Files::writeSafely(target, text, &error);
}

template <typename Record>
bool loadInputFile(Record& record, const std::string& path, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) {
            *error = std::move(text);
        }
        return false;
    };
    std::string bytes;
    if (!Pak::readFile(diskPath(path), bytes)) {
        return fail("cannot read " + path);
    }
    nlohmann::json document;
    std::string parseError;
    if (!Json::parse(bytes, document, parseError)) {
        return fail(path + " is not valid JSON");
    }
    Record read = record;
    try {
        if (!Record::fromJson(read, document, error)) {
            return false;
        }
    } catch (const nlohmann::json::exception& e) {
        return fail(path + ": " + e.what());
    }
    read.name = shortName(path);
    read.path = path;
    record = std::move(read);
    return true;
}

} // namespace

bool loadAction(InputAction& action, const std::string& path, std::string* error) {
    return loadInputFile(action, path, error);
}

bool loadContext(Context& context, const std::string& path, std::string* error) {
    return loadInputFile(context, path, error);
}

bool InputAction::fromJson(InputAction& action, const nlohmann::json& document, std::string* error) {
    if (!hasFileType(document, kActionFileType)) {
        if (error) {
            *error = "not an Input Action";
        }
        return false;
    }
    InputAction read = action;
    valueTypeFromName(readInputFileKey<std::string>(document, "valueType", "Bool"), read.valueType);
    read.description = readInputFileKey<std::string>(document, "description", "");
    read.consumeInput = readInputFileKey<bool>(document, "consumeInput", true);
    read.accumulate = readInputFileKey<std::string>(document, "accumulate", "Highest") == "Cumulative";
    read.modifiers = readRecordList<Modifier>(document, "modifiers", modifierFromJson);
    read.triggers = readRecordList<Trigger>(document, "triggers", triggerFromJson);
    action = std::move(read);
    return true;
}

bool Context::fromJson(Context& context, const nlohmann::json& document, std::string* error) {
    if (!hasFileType(document, kContextFileType)) {
        if (error) {
            *error = "not an Input Mapping Context";
        }
        return false;
    }
    Context read = context;
    read.description = readInputFileKey<std::string>(document, "description", "");
    read.mappings.clear();
    const auto it = document.find("mappings");
    if (it != document.end() && it->is_array()) {
        for (const nlohmann::json& element : *it) {
            if (element.is_object()) {
                read.mappings.push_back(mappingFromJson(element));
            }
        }
    }
    context = std::move(read);
    return true;
}

nlohmann::json actionToJson(const InputAction& action) {
    nlohmann::json out = nlohmann::json::object();
    out["type"] = kActionFileType;
    out["version"] = 1;
    out["valueType"] = valueTypeName(action.valueType);
    if (!action.description.empty()) {
        out["description"] = action.description;
    }
    out["consumeInput"] = action.consumeInput;
    out["accumulate"] = action.accumulate ? "Cumulative" : "Highest";
    out["modifiers"] = listToJson(action.modifiers);
    out["triggers"] = listToJson(action.triggers);
    return out;
}

nlohmann::json contextToJson(const Context& context) {
    nlohmann::json out = nlohmann::json::object();
    out["type"] = kContextFileType;
    out["version"] = 1;
    if (!context.description.empty()) {
        out["description"] = context.description;
    }
    nlohmann::json mappings = nlohmann::json::array();
    for (const ActionMapping& m : context.mappings) {
        nlohmann::json entry = nlohmann::json::object();
        entry["action"] = m.action;
        entry["key"] = m.key;
        if (!m.modifiers.empty()) {
            entry["modifiers"] = listToJson(m.modifiers);
        }
        if (!m.triggers.empty()) {
            entry["triggers"] = listToJson(m.triggers);
        }
        if (!m.playerMappable) {
            entry["playerMappable"] = false;
        }
        if (!m.displayName.empty()) {
            entry["displayName"] = m.displayName;
        }
        mappings.push_back(std::move(entry));
    }
    out["mappings"] = std::move(mappings);
    return out;
}

std::string actionFileText(const InputAction& action) { return actionToJson(action).dump(2) + "\n"; }
std::string contextFileText(const Context& context) { return contextToJson(context).dump(2) + "\n"; }

bool saveAction(const InputAction& action, const std::string& path, std::string& error) {
    return writeInputFile(actionFileText(action), path, error);
}

bool saveContext(const Context& context, const std::string& path, std::string& error) {
    return writeInputFile(contextFileText(context), path, error);
}

std::string diskPath(const std::string& path) {
    if (path.empty() || std::filesystem::path(path).is_absolute()) {
        return path;
    }
    const std::string resolved = Projects::resolvePath(path);
    if (!resolved.empty() && Pak::exists(resolved)) {
        return resolved;
    }
    if (Projects::isOpen()) {
        return (std::filesystem::path(Projects::projectDir()) / path).string();
    }
    return path;
}

} // namespace EnhancedInput
