// The Schematic records' entity JSON.

#include "tools/schematic/SchematicRecords.h"

#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "scene/SchematicComponents.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

namespace Schematic {

namespace {

/// Base-10 text as an unsigned 64-bit number: white space skipped, an optional sign, the digits up to the first
/// other character; none gives 0, past the range the largest value.
std::uint64_t readDecimal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::uint64_t value = 0;
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (value > (kMost - digit) / 10) return kMost;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t readRevision(const nlohmann::json& record) {
    const auto found = record.find("revision");
    if (found == record.end()) return 0;
    if (found->is_string()) return readDecimal(found->get<std::string>());
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
    return 0; // negative, fractional or not a number
}

} // namespace

void writeComponents(Scene& scene, entt::entity actor, nlohmann::json& object) {
    if (const auto* made = scene.registry.try_get<SchematicComponent>(actor))
        object["schematic"] = {{"file", made->file}, {"revision", std::to_string(made->revision)}};
    if (const auto* part = scene.registry.try_get<SchematicPartComponent>(actor))
        object["schematicPart"] = {{"owner", part->owner}, {"component", part->component}, {"constructed", part->constructed}};
}

void readComponents(Scene& scene, entt::entity actor, const nlohmann::json& object) {
    if (!object.is_object()) return;
    if (const auto made = object.find("schematic"); made != object.end() && made->is_object()) {
        SchematicComponent record;
        record.file = made->value("file", std::string());
        record.revision = readRevision(*made);
        if (!record.file.empty()) scene.registry.emplace_or_replace<SchematicComponent>(actor, std::move(record));
    }
    if (const auto part = object.find("schematicPart"); part != object.end() && part->is_object()) {
        SchematicPartComponent record;
        record.owner = part->value("owner", std::uint64_t{0});
        record.component = part->value("component", std::string());
        record.constructed = part->value("constructed", false);
        scene.registry.emplace_or_replace<SchematicPartComponent>(actor, std::move(record));
    }
}

void copyComponents(Scene& scene, entt::entity source, entt::entity copy) {
    const auto* made = scene.registry.try_get<SchematicComponent>(source);
    if (!made) return;
    SchematicComponent record{made->file, 0};
    scene.registry.emplace_or_replace<SchematicComponent>(copy, std::move(record));
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.schematic.write = writeComponents;
    hooks.schematic.read = readComponents;
    hooks.schematic.copy = copyComponents;
}

} // namespace Schematic
