// The splash's coverage bitmaps.
//
// The logo is a fixed list of straight-edged polygons in a 74 x 62 design box,
// sampled 4 x 4 per pixel with the even-odd rule, so every byte is one of 17
// levels. The text line is laid out here (pen positions in single precision,
// extra letter spacing of 0.06 of the pixel height, kerning between
// neighbours) and each glyph is rasterised by stb_truetype at its sub-pixel
// offset, then composed with max(): overlapping glyphs never add up.
//
// stb_truetype trusts the font it is given. The table directory is checked
// against the file's size before the font is handed over, so a short or
// mangled file is refused rather than read past its end.

#include "gpu/display/Splash.h"

#include "files/pak/Pak.h"

#include <stb_truetype.h>

#include <cmath>
#include <cstdint>

namespace Splash {
namespace {

constexpr float kBoxLeft = 13.0f;
constexpr float kBoxTop = 19.0f;
constexpr float kBoxWidth = 74.0f;
constexpr float kBoxHeight = 62.0f;

bool insidePolygon(const std::vector<Point>& polygon, float x, float y) {
    bool inside = false;
    size_t previous = polygon.size() - 1;
    for (size_t i = 0; i < polygon.size(); previous = i++) {
        const Point& a = polygon[previous];
        const Point& b = polygon[i];
        if ((b.y > y) != (a.y > y) && x < (y - b.y) * (a.x - b.x) / (a.y - b.y) + b.x) {
            inside = !inside;
        }
    }
    return inside;
}

uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// True when the table directory of the font at `offset` lies inside the file
// and every table it lists does too.
bool tableDirectoryFits(const std::string& file, int offset) {
    const size_t size = file.size();
    if (offset < 0 || size < 12 || static_cast<size_t>(offset) > size - 12) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(file.data());
    const unsigned char* directory = data + offset;
    const size_t tables = (size_t(directory[4]) << 8) | directory[5];
    if (static_cast<size_t>(offset) + 12 + tables * 16 > size) {
        return false;
    }
    for (size_t i = 0; i < tables; ++i) {
        const unsigned char* record = directory + 12 + i * 16;
        const uint64_t start = readBigEndian32(record + 8);
        const uint64_t length = readBigEndian32(record + 12);
        if (start + length > size) {
            return false;
        }
    }
    return true;
}

} // namespace

const std::vector<std::vector<Point>>& logoShape() {
    // A "K": the stem, the upper arm leaving it and the lower leg.
    static const std::vector<std::vector<Point>> shape = {
        {{13.0f, 19.0f}, {31.0f, 19.0f}, {31.0f, 81.0f}, {13.0f, 81.0f}},
        {{31.0f, 44.0f}, {64.0f, 19.0f}, {87.0f, 19.0f}, {31.0f, 62.0f}},
        {{44.0f, 52.0f}, {56.0f, 43.0f}, {87.0f, 81.0f}, {64.0f, 81.0f}},
    };
    return shape;
}

std::vector<unsigned char> rasterizeLogo(int width, int& outWidth, int& outHeight) {
    const int bitmapWidth = width > 0 ? width : 1;
    int bitmapHeight = static_cast<int>(std::lround(static_cast<float>(width) * kBoxHeight / kBoxWidth));
    if (bitmapHeight <= 0) {
        bitmapHeight = 1;
    }
    const std::vector<std::vector<Point>>& shape = logoShape();
    std::vector<unsigned char> bitmap(static_cast<size_t>(bitmapWidth) * bitmapHeight);
    for (int i = 0; i < bitmapHeight; ++i) {
        for (int j = 0; j < bitmapWidth; ++j) {
            int inside = 0;
            for (int k = 0; k < 4; ++k) {
                const float y = kBoxTop + kBoxHeight * (static_cast<float>(i) + (k + 0.5f) * 0.25f) / bitmapHeight;
                for (int l = 0; l < 4; ++l) {
                    const float x = kBoxLeft + kBoxWidth * (static_cast<float>(j) + (l + 0.5f) * 0.25f) / bitmapWidth;
                    for (const std::vector<Point>& polygon : shape) {
                        if (insidePolygon(polygon, x, y)) {
                            ++inside;
                            break;
                        }
                    }
                }
            }
            bitmap[static_cast<size_t>(i) * bitmapWidth + j] = static_cast<unsigned char>(inside * 255 / 16);
        }
    }
    outWidth = bitmapWidth;
    outHeight = bitmapHeight;
    return bitmap;
}

std::vector<unsigned char> rasterizeText(const std::string& text, const std::string& fontPath, int pixelHeight,
                                         int& outWidth, int& outHeight) {
    outWidth = 0;
    outHeight = 0;
    std::string file;
    if (!Pak::readFile(fontPath, file) || file.size() < 16) {
        return {};
    }
    std::vector<unsigned char> fontData(file.begin(), file.end());
    const int offset = stbtt_GetFontOffsetForIndex(fontData.data(), 0);
    if (!tableDirectoryFits(file, offset)) {
        return {};
    }
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, fontData.data(), offset)) {
        return {};
    }
    const float scale = stbtt_ScaleForPixelHeight(&font, static_cast<float>(pixelHeight));
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);

    const float spacing = 0.06f * static_cast<float>(pixelHeight);
    std::vector<float> pens(text.size());
    float pen = 1.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        const int codepoint = static_cast<unsigned char>(text[i]);
        pens[i] = pen;
        int advance = 0;
        int leftBearing = 0;
        stbtt_GetCodepointHMetrics(&font, codepoint, &advance, &leftBearing);
        pen += static_cast<float>(advance) * scale + spacing;
        if (i + 1 < text.size()) {
            const int next = static_cast<unsigned char>(text[i + 1]);
            pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&font, codepoint, next)) * scale;
        }
    }
    const int width = static_cast<int>(std::ceil(pen - spacing)) + 2;
    const int height = static_cast<int>(std::ceil(static_cast<float>(ascent - descent) * scale)) + 2;
    const int baseline = static_cast<int>(std::lround(static_cast<float>(ascent) * scale)) + 1;
    std::vector<unsigned char> bitmap(static_cast<size_t>(width) * height);

    std::vector<unsigned char> scratch;
    for (size_t i = 0; i < text.size(); ++i) {
        const int codepoint = static_cast<unsigned char>(text[i]);
        const float whole = std::floor(pens[i]);
        const float shift = pens[i] - whole;
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        stbtt_GetCodepointBitmapBoxSubpixel(&font, codepoint, scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
        const int glyphWidth = x1 - x0;
        const int glyphHeight = y1 - y0;
        if (glyphWidth < 1 || glyphHeight < 1) {
            continue;
        }
        const size_t glyphBytes = static_cast<size_t>(glyphWidth) * glyphHeight;
        if (scratch.size() < glyphBytes) {
            scratch.resize(glyphBytes);
        }
        std::fill(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(glyphBytes), 0);
        stbtt_MakeCodepointBitmapSubpixel(&font, scratch.data(), glyphWidth, glyphHeight, glyphWidth, scale, scale,
                                          shift, 0.0f, codepoint);
        const int left = static_cast<int>(whole) + x0;
        const int top = baseline + y0;
        for (int r = 0; r < glyphHeight; ++r) {
            const int y = top + r;
            if (y < 0 || y >= height) {
                continue;
            }
            for (int c = 0; c < glyphWidth; ++c) {
                const int x = left + c;
                if (x < 0 || x >= width) {
                    continue;
                }
                unsigned char& target = bitmap[static_cast<size_t>(y) * width + x];
                target = std::max(target, scratch[static_cast<size_t>(r) * glyphWidth + c]);
            }
        }
    }
    outWidth = width;
    outHeight = height;
    return bitmap;
}

} // namespace Splash
