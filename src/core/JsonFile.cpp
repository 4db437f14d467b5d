// JSON files from disk: a read of a regular file (Files::readRegularFile), then the depth-bounded parse; the
// writers' pass that keeps every number of a document finite, and the pretty-printed safe write.

#include "core/JsonFile.h"

#include "core/Files.h"
#include "core/JsonNumbers.h"
#include "core/JsonParse.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace Json {

bool readFile(const std::string& path, nlohmann::json& document, std::string& error, std::string* parserMessage,
              Comments comments) {
    std::string text;
    bool tooLarge = false;
    if (!Files::readRegularFile(path, text, kMaxFileBytes, &tooLarge)) {
        error = tooLarge ? path + " is larger than 256 MiB" : "cannot open " + path;
        return false;
    }
    nlohmann::json read;
    std::string message;
    if (!parse(text, read, message, comments)) {
        const bool deep = !depthWithin(text, kMaxDepth, comments);
        error =
            path + (deep ? " is nested deeper than " + std::to_string(kMaxDepth) + " levels" : " is not valid JSON");
        if (parserMessage)
            *parserMessage = std::move(message);
        return false;
    }
    document = std::move(read);
    return true;
}

bool writeFile(const std::string& path, nlohmann::json document, std::string* error) {
    storeFiniteNumbers(document);
    return Files::writeSafely(path, document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                              error);
}

float floatOf(const nlohmann::json& value) {
    if (value.is_number_float())
        return toFloat(value.get<double>());
    return value.get<float>(); // integers (exact enough for any float), booleans, and the library's type error
}

void storeFiniteNumbers(nlohmann::json& document) {
    std::vector<nlohmann::json*> pending{&document};
    while (!pending.empty()) {
        nlohmann::json* value = pending.back();
        pending.pop_back();
        if (value->is_number_float()) {
            const double number = value->get<double>();
            if (!std::isfinite(number))
                *value = storedNumber(number);
        } else if (value->is_structured()) {
            for (nlohmann::json& child : *value)
                pending.push_back(&child);
        }
    }
}

} // namespace Json
