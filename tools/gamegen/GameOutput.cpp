#include "gamegen/GameOutput.h"

#include "core/Files.h"
#include "files/media/Picture.h"
#include "scene/Scene.h"
#include "tools/importers/GltfWriter.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace GameGen {

namespace {

/// The whole regular file at `path`; false when it cannot be read.
bool readAll(const fs::path& path, std::string& bytes) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::string readAll(const fs::path& path) {
    std::string bytes;
    return readAll(path, bytes) ? bytes : std::string();
}

/// The bytes of a file written by a library that only writes to paths: written to a scratch file beside the
/// target, then read back.
template <class Write>
bool bytesThrough(const fs::path& target, std::string& bytes, Write write) {
    fs::path scratch = Files::tempPathBeside(target, "gen");
    bool ok = write(scratch.string());
    if (ok)
        ok = readAll(scratch, bytes);
    std::error_code ignored;
    fs::remove(scratch, ignored);
    return ok;
}

struct WavMemory {
    std::string bytes;
    sf_count_t at = 0;
};

sf_count_t wavLength(void* user) {
    return sf_count_t(static_cast<WavMemory*>(user)->bytes.size());
}
sf_count_t wavSeek(sf_count_t offset, int whence, void* user) {
    WavMemory& m = *static_cast<WavMemory*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : sf_count_t(m.bytes.size());
    m.at = std::max<sf_count_t>(0, base + offset);
    return m.at;
}
sf_count_t wavRead(void* out, sf_count_t count, void* user) {
    WavMemory& m = *static_cast<WavMemory*>(user);
    sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(m.bytes.size()) - m.at));
    std::copy_n(m.bytes.data() + m.at, n, static_cast<char*>(out));
    m.at += n;
    return n;
}
sf_count_t wavWrite(const void* data, sf_count_t count, void* user) {
    WavMemory& m = *static_cast<WavMemory*>(user);
    if (size_t(m.at + count) > m.bytes.size())
        m.bytes.resize(size_t(m.at + count));
    std::copy_n(static_cast<const char*>(data), count, m.bytes.data() + m.at);
    m.at += count;
    return count;
}
sf_count_t wavTell(void* user) {
    return static_cast<WavMemory*>(user)->at;
}

} // namespace

GameOutput::GameOutput(fs::path root) : root_(std::move(root)) {}

std::string GameOutput::prepare(const std::string& relative) {
    fs::path path = root_ / fs::path(relative);
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    return path.string();
}

bool GameOutput::put(const std::string& relative, const std::string& bytes) {
    std::string path = prepare(relative);
    ++written_;
    std::error_code ignored;
    if (fs::is_regular_file(path, ignored) && fs::file_size(path, ignored) == bytes.size() && readAll(path) == bytes)
        return true;
    std::string error;
    if (!Files::writeSafely(path, bytes, &error)) {
        fail("Cannot write " + path + ": " + error);
        return false;
    }
    return true;
}

bool GameOutput::writeBytes(const std::string& relative, const std::string& bytes) {
    return put(relative, bytes);
}

bool GameOutput::writeJson(const std::string& relative, const nlohmann::json& document) {
    return put(relative, document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

bool GameOutput::copyFile(const std::string& relative, const std::string& from) {
    std::string bytes;
    if (!readAll(from, bytes)) {
        fail("Cannot read " + from);
        return false;
    }
    return put(relative, bytes);
}

bool GameOutput::writeGlb(const std::string& relative, const Importers::Scene& scene) {
    fs::path target = prepare(relative);
    std::string bytes;
    if (!bytesThrough(target, bytes, [&](const std::string& path) { return Importers::writeGlb(scene, path); })) {
        fail("Cannot write " + target.string());
        return false;
    }
    return put(relative, bytes);
}

bool GameOutput::writePng(const std::string& relative, int width, int height, int channels,
                          const std::vector<uint8_t>& pixels) {
    fs::path target = prepare(relative);
    if (pixels.size() != size_t(width) * size_t(height) * size_t(channels)) {
        fail("Picture " + relative + ": wrong pixel count");
        return false;
    }
    std::string bytes;
    if (!bytesThrough(target, bytes, [&](const std::string& path) {
            return Picture::writePng(path, width, height, channels, pixels.data(), false);
        })) {
        fail("Cannot write " + target.string());
        return false;
    }
    return put(relative, bytes);
}

bool GameOutput::writeWav(const std::string& relative, const std::vector<float>& samples, int channels) {
    WavMemory memory;
    SF_VIRTUAL_IO io{wavLength, wavSeek, wavRead, wavWrite, wavTell};
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) {
        fail("Sound " + relative + ": " + sf_strerror(nullptr));
        return false;
    }
    // Samples are rounded here, not by the library, so that no dither or clipping choice of its own applies.
    std::vector<short> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = short(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    sf_count_t frames = sf_count_t(pcm.size() / size_t(channels));
    bool ok = sf_writef_short(file, pcm.data(), frames) == frames;
    sf_close(file);
    if (!ok) {
        fail("Sound " + relative + ": short write");
        return false;
    }
    return put(relative, memory.bytes);
}

bool GameOutput::saveLevel(const std::string& relative, ::Scene& scene) {
    return put(relative, ::Scene::levelJsonText(scene.toJson()));
}

void GameOutput::fail(const std::string& message) {
    errors_.push_back(message);
}

} // namespace GameGen
