#pragma once
/// The small file and path services of the cook: where a project's cooked
/// files live, whole-file reads and writes, lower-case extensions, finding
/// the project file that a reference inside an asset means, the companion
/// picture test that classes textures, and the model references of a JSON
/// document. Also the project index the cook builds before it plans.
///
/// Project-relative paths are UTF-8 texts with "/" separators. Every function
/// may run on several threads at once; they share only the project index,
/// which they read.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Cook {

/// How the project's assets use one picture; the walk only ever sets flags.
struct PictureUse {
    bool colour = false;
    bool normal = false;
    bool data = false;
    bool masked = false;
    bool excluded = false; ///< an interface picture: not cooked
};

/// What the cook learns about the project before it plans (one per run).
struct ProjectIndex {
    std::map<std::string, PictureUse> pictureUses; ///< walked path -> use
    std::set<std::string> vertexOrderModels; ///< walked paths of models whose vertex order must stay
    std::map<std::string, std::string> files; ///< Pak::normalizeKey(walked path) -> walked path
};

/// project/Saved/Cooked/<platform> with "/" separators; an empty platform is
/// the host platform.
std::string cookedFolder(const std::string& project, const std::string& platform);

/// Removes cookedFolder(project, platform) and everything in it. True when no
/// error was reported (a missing folder is none).
bool removeCookedFolder(const std::string& project, const std::string& platform);

/// Reads a whole regular file into `bytes`. False (bytes untouched) when it
/// is missing, not a regular file, or cannot be read.
bool readWholeFile(const std::filesystem::path& path, std::string& bytes);

/// Writes `bytes` through a temporary file beside `path`, making its folders.
bool writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

/// The project-relative path of the file that `reference`, written in
/// `referringFile`, means: as given, then under each content folder in order,
/// then beside the referring file. Empty when none is in the index.
std::string resolveReference(const ProjectIndex& index, const std::string& reference, const std::string& referringFile);

/// Whether a picture has a companion without a given suffix in its folder
/// (Rock_N.png and Rock.png), made for one picture.
class HasBasePicture {
public:
    HasBasePicture(const ProjectIndex& index, const std::string& picturePath);
    bool operator()(const std::string& suffix) const;

private:
    const ProjectIndex& index_;
    std::string picturePath_;
    std::string lowerStem_;
};

/// Appends every string anywhere in `value` whose lower extension is ".glb"
/// or ".gltf", as written, in document order.
void collectModelReferences(const nlohmann::json& value, std::vector<std::string>& list);

/// Records in the index how the document at `assetPath` uses pictures, and
/// which models cloth, hair and geometry collections use. `keyPath` holds the
/// lower-cased member names from the root (restored on return); `parent` is
/// the nearest enclosing object or null; `interfaceAsset` marks every picture
/// as excluded. Runs on the planning thread only.
void collectPictureUses(ProjectIndex& index, const nlohmann::json& value, std::vector<std::string>& keyPath,
                        const nlohmann::json* parent, const std::string& assetPath, bool interfaceAsset);

} // namespace Cook
