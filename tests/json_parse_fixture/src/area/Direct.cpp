// A fixture for the JSON-parse check: three reads of the JSON library that bypass the depth bound, one under an
// alias that shares the engine's namespace name, and a comment that only mentions json::parse(.
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

Json readAliased(const char* text) {
    return Json::parse(text);
}

bool acceptPlain(const std::string& text) {
    return nlohmann::json::accept(text);
}

nlohmann::json readBinary(const std::vector<std::uint8_t>& bytes) {
    return nlohmann::json::from_cbor(bytes); // not json::parse(
}
