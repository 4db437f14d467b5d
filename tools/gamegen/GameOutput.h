#pragma once
/// Where the game folder's generator writes: one root folder, files named by "/"-separated paths under it. Every
/// writer creates the missing folders, counts what it wrote and keeps the first failure; a file whose bytes are
/// already on disk is left untouched, so a second generation changes no time stamp. Nothing is written outside
/// the root. One thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Importers {
struct Scene;
}

class Scene;

namespace GameGen {

class GameOutput {
public:
    explicit GameOutput(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    /// The disk path of a relative path, its folder created.
    std::string prepare(const std::string& relative);

    bool writeBytes(const std::string& relative, const std::string& bytes);
    /// JSON with two-space indentation, keys in ascending order, one final newline.
    bool writeJson(const std::string& relative, const nlohmann::json& document);
    bool copyFile(const std::string& relative, const std::string& from);
    bool writeGlb(const std::string& relative, const Importers::Scene& scene);
    /// RGBA8 or RGB8 rows, top row first.
    bool writePng(const std::string& relative, int width, int height, int channels,
                  const std::vector<uint8_t>& pixels);
    /// 48 kHz 16-bit PCM WAV; `samples` interleaved, -1..1.
    bool writeWav(const std::string& relative, const std::vector<float>& samples, int channels);
    bool saveLevel(const std::string& relative, ::Scene& scene);

    /// Records a failure (the first one is kept for the summary).
    void fail(const std::string& message);
    bool failed() const { return !errors_.empty(); }
    const std::vector<std::string>& errors() const { return errors_; }
    size_t filesWritten() const { return written_; }

private:
    /// Writes through a temporary beside the target unless the target already holds the bytes.
    bool put(const std::string& relative, const std::string& bytes);

    std::filesystem::path root_;
    std::vector<std::string> errors_;
    size_t written_ = 0;
};

} // namespace GameGen
