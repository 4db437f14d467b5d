#pragma once
/// How a project's content is cooked and packaged: the "cook" member of the "Settings" object of the project file,
/// read into `Cook::Settings`. The cook copies the record into its options; worker threads only read it. Reading
/// and writing are pure functions; the three format lists are constants built once (thread-safe).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct ProjectDescriptor;

namespace Cook {

/// One rule placing a package's files into a numbered chunk pak.
struct ChunkRule {
    std::string kind = "folder"; ///< "folder", "level" or "dataLayer"; anything else acts as "folder"
    std::string match; ///< what the rule claims, read by kind; empty claims nothing
    int32_t chunk = 1; ///< chunk number, never negative once read
};

struct Settings {
    bool cook = true; ///< with usePaks: the content mode of packaging
    bool usePaks = true;
    int32_t compression = 6; ///< DEFLATE level of pak entries, 0..8
    std::string colourFormat = "BC1/BC3"; ///< one of colourFormats()
    std::string normalFormat = "BC5"; ///< one of normalFormats()
    std::string dataFormat = "BC7"; ///< one of dataFormats()
    bool optimiseMeshes = true;
    bool quantiseMeshes = true;
    bool binaryLevels = true;
    bool compileScripts = true;
    bool keepSourcePictures = false;
    std::string version = "1.0"; ///< the game's version, carried into packages
    std::vector<ChunkRule> chunks;

    bool operator==(const Settings&) const = default;
};

inline bool operator==(const ChunkRule& a, const ChunkRule& b) {
    return a.kind == b.kind && a.match == b.match && a.chunk == b.chunk;
}

/// The accepted names of each texture role's format; the first is the default and replaces any other name.
const std::vector<std::string>& colourFormats();
const std::vector<std::string>& normalFormats();
const std::vector<std::string>& dataFormats();

/// Reads a "cook" object. Anything but an object gives the defaults. A known key of the wrong JSON type throws the
/// JSON library's type_error (302); format names outside their lists, compression outside 0..8 and negative chunks
/// are mended silently.
Settings readSettings(const nlohmann::json& value);

/// readSettings of the descriptor's "Settings"."cook" (an empty object when absent). Throws as readSettings does.
Settings settingsOf(const ProjectDescriptor& project);

/// The stored form: exactly the thirteen keys, "chunks" an array of {"kind", "match", "chunk"}.
nlohmann::json settingsToJson(const Settings& settings);

/// Replaces the descriptor's "Settings"."cook" with settingsToJson (a null "Settings" becomes an object first).
/// A "Settings" of another type throws the JSON library's type_error (305) and leaves the descriptor unchanged.
/// The caller saves the project.
void storeSettings(ProjectDescriptor& project, const Settings& settings);

} // namespace Cook
