#include "tools/cook/CookFiles.h"

#include "core/AsciiText.h"
#include "core/Files.h"
#include "tools/content/ContentReferences.h"
#include "tools/content/CookPlatforms.h"
#include "files/pak/PakPath.h"

#include <nlohmann/json.hpp>


namespace Cook {

namespace {

std::string lookUp(const ProjectIndex& index, const std::string& path) {
    const auto found = index.files.find(Pak::normalizeKey(path));
    return found == index.files.end() ? std::string() : found->second;
}

} // namespace

std::string cookedFolder(const std::string& project, const std::string& platform) {
    const std::string name = platform.empty() ? Platforms::hostPlatformName() : platform;
    std::string base = project;
    for (char& c : base)
        if (c == '\\')
            c = '/';
    const std::filesystem::path joined = std::filesystem::path(base) / "Saved" / "Cooked" / std::filesystem::path(name);
    return joined.generic_string();
}

bool removeCookedFolder(const std::string& project, const std::string& platform) {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(cookedFolder(project, platform)), error);
    return !error;
}

bool readWholeFile(const std::filesystem::path& path, std::string& bytes) {
    // A pipe or device would block or never end: only regular files are read (checked on the opened file).
    std::string read;
    if (!Files::readRegularFile(path.string(), read))
        return false;
    bytes = std::move(read);
    return true;
}

bool writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return Files::writeSafely(path.string(), bytes);
}

std::string resolveReference(const ProjectIndex& index, const std::string& reference,
                             const std::string& referringFile) {
    std::string found = lookUp(index, reference);
    if (!found.empty())
        return found;
    for (std::string_view folder : Content::searchFolders) {
        found = lookUp(index, std::string(folder) + "/" + reference);
        if (!found.empty())
            return found;
    }
    const std::string folder = std::filesystem::path(referringFile).parent_path().generic_string();
    return lookUp(index, folder + "/" + reference);
}

HasBasePicture::HasBasePicture(const ProjectIndex& index, const std::string& picturePath)
    : index_(index), picturePath_(picturePath) {
    lowerStem_ = AsciiText::lowerCase(std::filesystem::path(picturePath).stem().string());
}

bool HasBasePicture::operator()(const std::string& suffix) const {
    if (!lowerStem_.ends_with(suffix))
        return false;
    const std::filesystem::path path = std::filesystem::path(picturePath_);
    const std::string base = path.stem().string().substr(0, lowerStem_.size() - suffix.size());
    const std::string candidate = path.parent_path().generic_string() + "/" + base + path.extension().string();
    return index_.files.count(Pak::normalizeKey(candidate)) > 0;
}

void collectModelReferences(const nlohmann::json& value, std::vector<std::string>& list) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const std::string extension = AsciiText::lowerExtension(text);
        if (extension == ".glb" || extension == ".gltf")
            list.push_back(text);
    } else if (value.is_object() || value.is_array()) {
        for (const auto& element : value)
            collectModelReferences(element, list);
    }
}

} // namespace Cook
