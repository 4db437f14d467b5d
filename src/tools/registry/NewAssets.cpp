// Files behind registry and owner paths, the rule for names, free names in a folder, and the first content of new
// asset files.
//
// diskPath and ownerPathFile are where text from scripts and console commands becomes a file that the asset
// operations then write, move or delete. Both refuse a path with a ".." step and any result that would lie outside
// the folder of the root that serves it, so no text can name a file beyond the content roots.

#include "tools/registry/AssetRegistry.h"

#include "core/AsciiText.h"
#include "core/Files.h"
#include "files/project/Projects.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace AssetRegistry {

namespace {

bool hasDotDotStep(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

// The file of `rest` below a root folder, or empty when it would not stay inside that folder.
std::string fileBelow(const std::string& folder, const std::string& rest) {
    if (hasDotDotStep(rest) || (!rest.empty() && rest[0] == '/'))
        return {};
    std::string base = genericText(folder);
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string file = genericText(joinPath(base, rest));
    while (file.size() > 1 && file.back() == '/')
        file.pop_back();
    if (!Projects::liesWithin(file, base)) // links followed: a link in the root to a file elsewhere leads out
        return {};
    return file;
}

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

std::string writeJson(const nlohmann::json& document) {
    return document.dump(1) + "\n";
}

} // namespace

std::string Registry::diskPath(const std::string& registryPath) const {
    const Root* root = rootOf(registryPath);
    if (!root)
        return {};
    size_t start = root->prefix.size() + 1;
    std::string rest = registryPath.size() > start ? registryPath.substr(start) : std::string();
    return fileBelow(root->folder, rest);
}

std::string Registry::ownerPathFile(const std::string& path) const {
    auto indexed = pathIndex.find(path);
    if (indexed != pathIndex.end() && indexed->second < assets.size())
        return assets[indexed->second].diskPath;
    const Root* root = rootOfOwnerPath(path);
    if (!root)
        return {};
    std::string rest = path;
    if (!root->ownerFolder.empty())
        rest = path.size() > root->ownerFolder.size() ? path.substr(root->ownerFolder.size() + 1) : std::string();
    return fileBelow(root->folder, rest);
}

const Asset* Registry::assetOfFile(const std::string& file) const {
    std::string wanted = absoluteText(file);
    for (const Asset& asset : assets)
        if (!asset.builtIn && asset.diskPath == wanted)
            return &asset;
    return nullptr;
}

std::string Registry::uniqueName(const std::string& folder, const std::string& stem,
                                 const std::string& extension) const {
    std::string place = diskPath(folder);
    auto taken = [&](const std::string& candidate) { return exists(joinPath(place, candidate + extension)); };

    std::string base = stem;
    uint64_t n = 2;
    size_t underscore = stem.rfind('_');
    if (underscore != std::string::npos) {
        std::string digits = stem.substr(underscore + 1);
        bool numbered =
            !digits.empty() && digits.size() <= 4 && digits.find_first_not_of("0123456789") == std::string::npos;
        if (numbered && taken(stem)) {
            base = stem.substr(0, underscore);
            n = std::stoull(digits) + 1;
        }
    }
    if (!taken(stem))
        return stem;
    for (;; ++n) {
        std::string candidate = base + "_" + std::to_string(n);
        if (!taken(candidate))
            return candidate;
    }
}

bool checkName(const std::string& name, std::string* error) {
    const char* message = nullptr;
    if (name.empty()) {
        message = "A name is needed.";
    } else if (name.size() > 120) {
        message = "The name is too long (120 characters at most).";
    } else {
        for (unsigned char c : name)
            if (c < 0x20 || std::string_view("\\/:*?\"<>|").find(char(c)) != std::string_view::npos) {
                message = "A name cannot have any of  \\ / : * ? \" < > |";
                break;
            }
        if (!message && (name.front() == '.' || name.front() == ' ' || name.back() == ' ' || name.back() == '.'))
            message = "A name cannot start with a dot or a space, or end with one.";
        if (!message) {
            std::string lower = AsciiText::lowerCase(name);
            for (const char* reserved :
                 {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4", "lpt1", "lpt2", "lpt3"})
                if (lower == reserved)
                    message = "That name is reserved by Windows.";
        }
    }
    if (message && error)
        *error = message;
    return message == nullptr;
}

bool newScriptFile(const std::string& file, std::string* error) {
    size_t slash = file.find_last_of('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    std::string stem = name;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name != "." && name != "..")
        stem = name.substr(0, dot);

    std::string identifier = stem;
    for (char& c : identifier)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '_';
    if (identifier.empty())
        identifier = "S";
    else if (identifier[0] >= '0' && identifier[0] <= '9')
        identifier.insert(identifier.begin(), 'S');
    for (const char* keyword :
         {"and", "break", "do",  "else", "elseif", "end",    "false",  "for",  "function", "goto",  "if",
          "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"})
        if (identifier == keyword) {
            identifier += "Script";
            break;
        }

    std::string text;
    text += "-- " + stem + ": a new Kelmor Engine script.\n";
    text += "-- Functions: start(), update(dt), on_player_enter(player), on_player_exit(player).\n";
    text += "-- Values in `properties` appear in the Details panel and can be changed per actor.\n";
    text += "local " + identifier + " = {\n";
    text += "    properties = {\n";
    text += "        speed = 1.0,\n";
    text += "    },\n";
    text += "}\n";
    text += "\n";
    text += "function " + identifier + ":start()\n";
    text += "end\n";
    text += "\n";
    text += "function " + identifier + ":update(dt)\n";
    text += "end\n";
    text += "\n";
    text += "return " + identifier + "\n";
    return Files::writeSafely(file, text, error);
}

bool newBehaviorTreeFile(const std::string& file, std::string* error) {
    nlohmann::json wait = {{"type", "wait"}, {"seconds", 1.0}};
    nlohmann::json tree = {{"type", "selector"}, {"children", nlohmann::json::array({wait})}};
    return Files::writeSafely(file, writeJson(tree), error);
}

bool newMaterialFile(const std::string& file, std::string* error) {
    nlohmann::json material = {
        {"type", "Material"},      {"version", 1},          {"baseColor", {0.75, 0.75, 0.75, 1.0}},
        {"metallic", 0.0},         {"roughness", 0.6},      {"emissive", {0.0, 0.0, 0.0}},
        {"emissiveStrength", 1.0}, {"worldGrid", false},    {"surface", ""},
        {"tiling", 1.0},           {"worldAligned", false}, {"normalScale", 1.0},
    };
    return Files::writeSafely(file, writeJson(material), error);
}

bool newDataFile(const std::string& file, std::string* error) {
    return Files::writeSafely(file, "{\n}\n", error);
}

} // namespace AssetRegistry
