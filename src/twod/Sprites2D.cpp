// The 2D asset writers and the picture painter. Every asset file is a JSON
// object with "type" and "version", keys in byte order, two spaces of
// indentation and one final newline, replaced safely on disk. A path that
// lies in the asset's own folder is stored by file name, so a folder of
// assets can move as a whole.

#include "twod/Sprites2D.h"

#include "core/Files.h"
#include "files/media/Picture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace Sprites2D {

namespace {

bool writeJsonFile(const std::string& path, const nlohmann::json& document, std::string* error) {
    return Files::writeSafely(path, document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                              error);
}

/// `target` as stored by an asset at `assetPath`: its file name when both
/// lie in one folder, else unchanged.
std::string storedPath(const std::string& target, const std::string& assetPath) {
    const fs::path targetPath(target);
    if (!target.empty() && targetPath.parent_path().lexically_normal() == fs::path(assetPath).parent_path().lexically_normal())
        return targetPath.filename().string();
    return target;
}

std::vector<int32_t>& ySorted() {
    static std::vector<int32_t> layers;
    return layers;
}

uint8_t toByte(float value) {
    const float scaled = std::trunc(value * 255.0f + 0.5f);
    return static_cast<uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

} // namespace

void fillRoundedRect(std::vector<uint8_t>& picture, int width, int height, int x, int y, int w, int h, int radius,
                     const float top[4], const float bottom[4]) {
    const size_t size = size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4;
    if (picture.size() != size)
        picture.resize(size, 0);
    if (w <= 0 || h <= 0)
        return;
    const int r = std::clamp(radius, 0, std::min(w, h) / 2);
    const float halfW = float(w) / 2;
    const float halfH = float(h) / 2;
    for (int py = std::max(y, 0); py < std::min(y + h, height); ++py) {
        const float t = h <= 1 ? 0.0f : float(py - y) / float(h - 1);
        float colour[4];
        for (int c = 0; c < 4; ++c)
            colour[c] = h <= 1 ? top[c] : top[c] * (1 - t) + bottom[c] * t;
        for (int px = std::max(x, 0); px < std::min(x + w, width); ++px) {
            const float bx = std::fabs(float(px) + 0.5f - (float(x) + halfW)) - (halfW - float(r));
            const float by = std::fabs(float(py) + 0.5f - (float(y) + halfH)) - (halfH - float(r));
            const float outside = std::sqrt(std::max(bx, 0.0f) * std::max(bx, 0.0f) + std::max(by, 0.0f) * std::max(by, 0.0f));
            const float distance = outside + std::min(std::max(bx, by), 0.0f) - float(r);
            const float coverage = std::clamp(0.5f - distance, 0.0f, 1.0f);
            if (coverage <= 0.0f)
                continue;
            uint8_t* pixel = &picture[(size_t(py) * size_t(width) + size_t(px)) * 4];
            const float a = colour[3] * coverage;
            const float dstA = pixel[3] / 255.0f;
            const float outA = dstA * (1 - a) + a;
            for (int c = 0; c < 3; ++c)
                pixel[c] = outA > 0 ? toByte((pixel[c] / 255.0f * dstA * (1 - a) + colour[c] * a) / outA) : 0;
            pixel[3] = toByte(outA);
        }
    }
}

bool savePicture(const std::string& path, const std::vector<uint8_t>& picture, int width, int height) {
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    if (width <= 0 || height <= 0 || picture.size() != size_t(width) * size_t(height) * 4)
        return false;
    return Picture::writePng(path, width, height, 4, picture.data(), false);
}

bool saveSpriteSheet(const SpriteSheet& sheet, const std::string& path, std::string* error) {
    nlohmann::json sprites = nlohmann::json::array();
    for (const SpriteFrame& frame : sheet.sprites)
        sprites.push_back({{"name", frame.name},
                           {"rect", {frame.rect[0], frame.rect[1], frame.rect[2], frame.rect[3]}},
                           {"pivot", {double(frame.pivot[0]), double(frame.pivot[1])}}});
    const nlohmann::json document = {{"type", "SpriteSheet"},
                                     {"version", 1},
                                     {"texture", storedPath(sheet.texture, sheet.path.empty() ? path : sheet.path)},
                                     {"pixelsPerUnit", double(sheet.pixelsPerUnit)},
                                     {"smooth", sheet.smooth},
                                     {"sprites", std::move(sprites)}};
    return writeJsonFile(path, document, error);
}

bool saveTileSet(const TileSet& tileSet, const std::string& path, std::string* error) {
    const nlohmann::json document = {{"type", "TileSet"},
                                     {"version", 1},
                                     {"sheet", storedPath(tileSet.sheet, tileSet.path.empty() ? path : tileSet.path)},
                                     {"tileWidth", tileSet.tileWidth},
                                     {"tileHeight", tileSet.tileHeight},
                                     {"margin", tileSet.margin},
                                     {"spacing", tileSet.spacing},
                                     {"solid", tileSet.solid}};
    return writeJsonFile(path, document, error);
}

bool saveFlipbook(const Flipbook& flipbook, const std::string& path, std::string* error) {
    nlohmann::json frames = nlohmann::json::array();
    for (const FlipbookFrame& frame : flipbook.frames)
        frames.push_back({{"sprite", frame.sprite}, {"duration", double(frame.duration)}});
    nlohmann::json events = nlohmann::json::array();
    for (const FlipbookEvent& event : flipbook.events)
        events.push_back({{"frame", event.frame}, {"name", event.name}});
    const nlohmann::json document = {{"type", "Flipbook"},       {"version", 1},
                                     {"fps", double(flipbook.fps)}, {"loop", flipbook.loop},
                                     {"frames", std::move(frames)}, {"events", std::move(events)}};
    return writeJsonFile(path, document, error);
}

void setYSortedLayers(const std::vector<int32_t>& layers) {
    std::vector<int32_t> sorted = layers;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    ySorted() = std::move(sorted);
}

const std::vector<int32_t>& ySortedLayers() {
    return ySorted();
}

} // namespace Sprites2D
