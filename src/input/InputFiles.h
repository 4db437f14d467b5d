#pragma once
/// The input action (".kinputaction") and mapping-context files: their JSON documents, saving, and the disk path
/// under which an asset path is read or written.

#include "input/EnhancedInput.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace EnhancedInput {

nlohmann::json actionToJson(const InputAction& action);
nlohmann::json contextToJson(const Context& context);
/// The file text: two-space indentation and one closing newline.
std::string actionFileText(const InputAction& action);
std::string contextFileText(const Context& context);
bool saveAction(const InputAction& action, const std::string& path, std::string& error);
bool saveContext(const Context& context, const std::string& path, std::string& error);
/// Reads an input action file into `action` (its name the file's stem, its path `path`); false with "cannot read
/// <path>", "<path> is not valid JSON", "not an Input Action" or "<path>: <the JSON library's text>" for a key of
/// the wrong kind, the record untouched. `error` may be null.
bool loadAction(InputAction& action, const std::string& path, std::string* error);
/// As `loadAction`, for a mapping-context file.
bool loadContext(Context& context, const std::string& path, std::string* error);
/// An absolute path unchanged; else the project's resolved path when a pak or the disk has it, else the path
/// inside the open project's folder, else the path unchanged.
std::string diskPath(const std::string& path);

} // namespace EnhancedInput
