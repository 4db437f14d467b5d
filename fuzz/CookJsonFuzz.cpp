// Fuzz target: the JSON every cooked-or-not file goes through (JSON text or "KJSB" + MessagePack), then the cook's
// JSON readers on whatever document it gives: a read either succeeds or throws the JSON library's type error.

#include "files/cook/CookJson.h"
#include "files/cook/CookSettings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    nlohmann::json document;
    std::string error;
    if (!Cook::parseJson(bytes, document, &error))
        return 0;
    for (const nlohmann::json* value :
         {&document, document.is_object() && document.contains("cook") ? &document["cook"] : &document}) {
        try {
            const Cook::Settings settings = Cook::readSettings(*value);
            if (Cook::readSettings(Cook::settingsToJson(settings)) != settings)
                __builtin_trap(); // the stored form reads back to the same record
        } catch (const nlohmann::json::type_error&) {
        }
    }
    (void)Cook::toBinaryJson(document);
    return 0;
}
