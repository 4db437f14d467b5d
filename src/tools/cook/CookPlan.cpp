#include "tools/cook/CookPlan.h"

#include "core/AsciiText.h"
#include "files/cook/CookJson.h"
#include "tools/cook/CookFiles.h"
#include "files/pak/PakPath.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>

// The cook plan.
//
// A cook walks one folder (a project, or a package in package mode), sorts
// the files it finds by their UTF-8 bytes and makes at most one job per file:
// pictures become textures, glTF models become cooked models, levels, prefabs
// and level cells become binary JSON, Lua scripts become bytecode. Everything
// that follows keeps this order, so the plan, the outputs and the cook cache
// come out the same whatever the machine or the number of workers.
//
// Before it plans, the cook reads the project's JSON assets once to learn how
// pictures are used (colour, normal map, data, interface) and which models
// must keep their vertex order; files it cannot read or parse simply teach it
// nothing, and their own jobs report their errors. Symbolic links to folders
// are not followed and top-level build and output folders are never entered,
// so a cook never wanders outside its root or into its own outputs.

namespace Cook {

namespace {

constexpr std::array<std::string_view, 17> kSkippedTopFolders = {
    "cooked",   "paks",   "saved", "intermediate", "packaged",  "releases",
    "binaries", "source", ".git",  "build",        "build-win", "deriveddatacache",
    "external", "src",    "tests", "tools",        "cmake"};
constexpr std::array<std::string_view, 13> kUsageDocuments = {
    ".kuitheme", ".kui",    ".ktileset", ".ksprites",  ".kprefab", ".klevel", ".kmatinst",
    ".kmat",     ".kcloth", ".kfx",      ".kflipbook", ".kitem",   ".kgeoc"};
constexpr std::array<std::string_view, 5> kInterfaceDocuments = {".kuitheme", ".kui", ".kflipbook", ".ktileset",
                                                                 ".ksprites"};
constexpr std::array<std::string_view, 10> kPictures = {".png",  ".jpg", ".jpeg", ".tga", ".bmp",
                                                        ".webp", ".dds", ".ktx2", ".gif", ".psd"};
constexpr std::array<std::string_view, 8> kInterfaceFolders = {"ui",      "icons", "fonts",   "docs",
                                                               "sprites", "hud",   "widgets", "cursors"};

template <size_t N> bool isIn(const std::array<std::string_view, N>& table, std::string_view text) {
    return std::find(table.begin(), table.end(), text) != table.end();
}

std::vector<std::string> walkFolder(const std::filesystem::path& root, bool packageMode, ProjectIndex& index) {
    namespace fs = std::filesystem;
    std::vector<std::string> walked;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    const fs::recursive_directory_iterator end;
    while (!error && it != end) {
        const fs::directory_entry& entry = *it;
        std::error_code statusError;
        const fs::file_status status = entry.status(statusError);
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        if (fs::is_directory(status)) {
            if (it.depth() == 0 && isIn(kSkippedTopFolders, AsciiText::lowerCase(entry.path().filename().string())))
                it.disable_recursion_pending();
        } else if (fs::is_regular_file(status)) {
            const bool inRoot = relative.find('/') == std::string::npos;
            const bool unfinished = relative.ends_with(".saving") || relative.find("-backup-") != std::string::npos;
            if (!(packageMode && inRoot) && !unfinished) {
                walked.push_back(relative);
                index.files[Pak::normalizeKey(relative)] = relative;
            }
        }
        it.increment(error);
    }
    std::sort(walked.begin(), walked.end());
    return walked;
}

bool isCellDocument(const std::string& path, const std::string& extension) {
    if (extension != ".json")
        return false;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.filename().extension() == ".cells";
}

void learnUses(const std::filesystem::path& root, const std::vector<std::string>& walked, ProjectIndex& index) {
    for (const std::string& path : walked) {
        const std::string extension = AsciiText::lowerExtension(path);
        if (!isCellDocument(path, extension) && !isIn(kUsageDocuments, extension))
            continue;
        std::string bytes;
        nlohmann::json document;
        std::string error;
        if (!readWholeFile(root / path, bytes) || !parseJson(bytes, document, error))
            continue;
        std::vector<std::string> keyPath;
        collectPictureUses(index, document, keyPath, nullptr, path, isIn(kInterfaceDocuments, extension));
        if (extension == ".kcloth" || extension == ".kgeoc") {
            std::vector<std::string> models;
            collectModelReferences(document, models);
            for (const std::string& model : models) {
                const std::string resolved = resolveReference(index, model, path);
                if (!resolved.empty())
                    index.vertexOrderModels.insert(resolved);
            }
        }
    }
}

bool planPicture(const ProjectIndex& index, const std::string& path, Job& job) {
    std::string folder = AsciiText::lowerCase(std::filesystem::path(path).parent_path().generic_string());
    size_t start = 0;
    while (start <= folder.size()) {
        const size_t slash = std::min(folder.find('/', start), folder.size());
        if (isIn(kInterfaceFolders, std::string_view(folder).substr(start, slash - start)))
            return false;
        start = slash + 1;
    }
    const auto found = index.pictureUses.find(path);
    const PictureUse* use = found == index.pictureUses.end() ? nullptr : &found->second;
    if (use && use->excluded)
        return false;
    int32_t textureClass = -1;
    if (use && use->colour)
        textureClass = 0;
    else if (use && use->normal)
        textureClass = use->data ? 2 : 1;
    else if (use && use->data)
        textureClass = 2;
    if (textureClass < 0) {
        const HasBasePicture hasBase(index, path);
        textureClass = hasBase("_normal") || hasBase("_n") ? 1 : hasBase("_orm") ? 2 : 0;
    }
    job.kind = "texture";
    job.output = "Cooked/" + path + ".ktex";
    job.textureClass = textureClass;
    job.alphaTested = textureClass == 0 && use && use->masked;
    return true;
}

} // namespace

Plan planCook(const std::filesystem::path& root, const Options& options) {
    Plan plan;
    plan.walked = walkFolder(root, options.packageMode, plan.index);
    learnUses(root, plan.walked, plan.index);
    for (const std::string& path : plan.walked) {
        const std::string extension = AsciiText::lowerExtension(path);
        Job job;
        job.source = path;
        if (isIn(kPictures, extension)) {
            if (!planPicture(plan.index, path, job))
                continue;
        } else if (extension == ".glb" || extension == ".gltf") {
            job.kind = "model";
            job.output = "Cooked/" + path + ".kmesh";
            job.keepVertexOrder = plan.index.vertexOrderModels.count(path) > 0;
        } else if (options.settings.binaryLevels &&
                   (extension == ".klevel" || extension == ".kprefab" || isCellDocument(path, extension))) {
            job.kind = extension == ".kprefab" ? "prefab" : "level";
            job.output = path;
        } else if (options.settings.compileScripts && (extension == ".lua" || extension == ".kgraph") &&
                   AsciiText::lowerCase(path).find("scripts/editor/") == std::string::npos) {
            job.kind = "script";
            job.output = "Cooked/" + path + ".luac";
        } else {
            continue;
        }
        plan.jobs.push_back(std::move(job));
    }
    return plan;
}

} // namespace Cook
