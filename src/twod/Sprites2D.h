#pragma once
/// The 2D assets as records and files: sprite sheets (".ksprites": named
/// rectangles of one picture), tile sets (".ktileset": a picture cut into a
/// grid, with a solid flag per tile) and flipbooks (".kflipbook": frames of
/// sprite references played at a rate), with their writers; the painting of
/// rounded rectangles into an RGBA8 picture and its PNG writer; and the
/// process-wide list of sorting layers drawn in Y order.
///
/// Records are plain values. The writers may run on any thread; the sorting
/// layer list belongs to the main thread.

#include <cstdint>
#include <string>
#include <vector>

/// One named rectangle of a sprite sheet's picture.
struct SpriteFrame {
    std::string name;
    int32_t rect[4] = {0, 0, 0, 0}; ///< x, y, w, h in pixels, y down
    float pivot[2] = {0.5f, 0.5f}; ///< fraction of the rect
};

struct SpriteSheet {
    std::string path; ///< the sheet's own file; empty when not saved yet
    std::string texture; ///< the picture's path
    int32_t width = 0; ///< pixels of the picture
    int32_t height = 0;
    float pixelsPerUnit = 100.0f; ///< art pixels per metre
    bool smooth = true; ///< linear filtering
    std::vector<SpriteFrame> sprites;
};

struct TileSet {
    std::string path; ///< the tile set's own file
    std::string sheet; ///< the picture or sprite sheet the tiles are cut from
    int32_t tileWidth = 16; ///< pixels
    int32_t tileHeight = 16;
    int32_t margin = 0;
    int32_t spacing = 0;
    std::vector<int32_t> solid; ///< per tile: 1 blocks movement, 0 does not
};

struct FlipbookFrame {
    std::string sprite; ///< sheet path + "#" + sprite name
    float duration = 1.0f; ///< in frames of the flipbook's rate
};

struct FlipbookEvent {
    int32_t frame = 0;
    std::string name;
};

struct Flipbook {
    std::string name;
    float fps = 12.0f;
    bool loop = true;
    std::vector<FlipbookFrame> frames;
    std::vector<FlipbookEvent> events;
};

namespace Sprites2D {

/// Paints a rounded rectangle with a vertical gradient (top row `top`,
/// bottom row `bottom`, RGBA 0..1) over an RGBA8 picture, anti-aliased at
/// its edges. The buffer is first resized (new bytes zero) to width ×
/// height × 4 when it has another size.
void fillRoundedRect(std::vector<uint8_t>& picture, int width, int height, int x, int y, int w, int h, int radius,
                     const float top[4], const float bottom[4]);

/// Writes the picture as a four-channel PNG (parent folders made). False
/// when the buffer is not width × height × 4 bytes or the write fails.
bool savePicture(const std::string& path, const std::vector<uint8_t>& picture, int width, int height);

/// The ".ksprites" document; the texture is stored by file name when it lies
/// in the sheet's folder (`path`, else the sheet's own path).
bool saveSpriteSheet(const SpriteSheet& sheet, const std::string& path, std::string* error = nullptr);
/// The ".ktileset" document; the sheet by file name when in the same folder.
bool saveTileSet(const TileSet& tileSet, const std::string& path, std::string* error = nullptr);
/// The ".kflipbook" document.
bool saveFlipbook(const Flipbook& flipbook, const std::string& path, std::string* error = nullptr);

/// Replaces the sorting layers drawn in Y order (sorted, without repeats).
void setYSortedLayers(const std::vector<int32_t>& layers);
const std::vector<int32_t>& ySortedLayers();

} // namespace Sprites2D
