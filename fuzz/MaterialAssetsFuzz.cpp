// Fuzzes the two small files beside material graphs: the input is the text of a material instance (".kmatinst")
// or a parameter collection (".kmatcol"); its first byte picks which. The text goes through the engine's bounded
// parse; a refused value must leave the record as it was; what was read must be written and read back to the same
// value, and nothing may throw, hang or crash.

#include "assets/material/graph/MaterialAssetFiles.h"
#include "core/JsonNumbers.h"
#include "core/JsonParse.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

/// The written form of a record, as its file writer stores it (every number finite).
nlohmann::json stored(nlohmann::json value) {
    Json::storeFiniteNumbers(value);
    return value;
}

void checkInstance(const nlohmann::json& value) {
    MaterialGraph::MaterialInstance instance;
    instance.parent = "untouched";
    if (!MaterialGraph::instanceFromJson(instance, value)) {
        if (instance.parent != "untouched" || !instance.scalars.empty())
            std::abort(); // a refusal changes nothing
        return;
    }
    const nlohmann::json first = stored(MaterialGraph::instanceToJson(instance));
    MaterialGraph::MaterialInstance again;
    if (!MaterialGraph::instanceFromJson(again, first) || stored(MaterialGraph::instanceToJson(again)) != first)
        std::abort();
}

void checkCollection(const nlohmann::json& value) {
    MaterialGraph::ParameterCollection collection;
    collection.scalars.push_back({"untouched", 1.0f});
    if (!collection.fromJson(value)) {
        if (collection.scalars.size() != 1 || collection.scalars[0].name != "untouched")
            std::abort();
        return;
    }
    const nlohmann::json first = stored(MaterialGraph::collectionToJson(collection));
    MaterialGraph::ParameterCollection again;
    if (!again.fromJson(first) || stored(MaterialGraph::collectionToJson(again)) != first)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    nlohmann::json value;
    std::string error;
    if (!Json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), value, error))
        return 0;
    try {
        if (data[0] & 1)
            checkCollection(value);
        else
            checkInstance(value);
    } catch (const nlohmann::json::exception&) {
        std::abort(); // the readers are tolerant: no JSON type may escape them
    }
    return 0;
}
