#pragma once
/// What a new project may be made from, and what it may be called: the
/// engine's fixed catalogue of built-in templates, the list offered to the
/// user (the built-ins plus every project folder under the engine's
/// "Templates" folder), and the rule for project names.
///
/// The catalogue is built once, on first use, and is read-only after that
/// (any thread). The list is a plain value; `findTemplate` keeps one copy of
/// it as a cache without a lock (main thread).

#include <cstdint>
#include <string>
#include <vector>

namespace Projects {

/// One row of the built-in catalogue.
struct BuiltinTemplate {
    std::string id; ///< the key, compared case-sensitively
    std::string title;
    std::string category; ///< "Games", or "Samples" for the showcase
    std::string description;
    std::vector<std::string> features; ///< short lines, in display order
    int32_t order = 0; ///< display weight, lower first
};

/// One template of the list offered for a new project.
struct ProjectTemplate {
    std::string id; ///< catalogue id, or the template folder's own name
    std::string title;
    std::string description;
    std::string category = "Games";
    std::string folder; ///< the template's project folder (normal form); empty for a built-in
    std::string thumbnail; ///< its picture (normal form); empty when it has none
    std::vector<std::string> features;
    int32_t order = 100;
};

/// True when `name` may name a new project; otherwise false with the text
/// of the first rule it breaks in `message` (when given). Pure.
bool checkName(const std::string& name, std::string* message = nullptr);

/// The thirteen built-in templates in catalogue order.
const std::vector<BuiltinTemplate>& builtinTemplates();
/// The first level's name of a template ("Main" for ids the table lacks).
std::string templateMapName(const std::string& id);
/// A camera view suiting the template's first level (metres; degrees).
void templateView(const std::string& id, float eye[3], float target[3], float& fieldOfView);

/// The built-ins and the template folders, sorted stably by `order`.
std::vector<ProjectTemplate> listTemplates();
/// The cached entry with this id, rebuilding the cache once on a miss; null
/// when there is none. Valid until a later lookup misses.
const ProjectTemplate* findTemplate(const std::string& id);

} // namespace Projects
