// The UI's fonts and glyph atlas.
//
// Fonts are read with stb_truetype, compiled into this file alone (static linkage) so that its allocations and its
// internal consistency checks are ours: every allocation it makes is recorded, and a failed check throws instead of
// aborting the program; the recorded blocks are freed when the read that threw is abandoned. Before any table is
// read, the file passes the range checks of FontChecks.cpp, and every glyph index is kept below the font's glyph
// count; a glyph whose outline fails its check keeps its advance and gets no pixels.
//
// The atlas is one 2048 x 2048 coverage texture filled by shelf packing: rows from the top, glyphs from the left,
// one texel between neighbours, the first row and column empty. Glyphs are never evicted; once a glyph does not
// fit, the atlas is full until `reset`. A glyph wider than a row (only possible at extreme widths) keeps its advance
// and gets no pixels.

#include "ui/Fonts.h"

#include "core/Log.h"
#include "files/pak/Pak.h"
#include "ui/FontChecks.h"
#include "ui/Tree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <unordered_set>

namespace UI {
namespace {

struct StbFailure : std::runtime_error {
    StbFailure() : std::runtime_error("the font failed stb_truetype's checks") {}
};

// Blocks stb_truetype holds; freed together when a read throws.
std::unordered_set<void*>& liveBlocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}

void* stbAllocate(std::size_t size) {
    void* block = std::malloc(size);
    if (block != nullptr) {
        liveBlocks().insert(block);
    }
    return block;
}

void stbRelease(void* block) {
    if (block != nullptr) {
        liveBlocks().erase(block);
        std::free(block);
    }
}

[[noreturn]] void stbFail() {
    throw StbFailure();
}

// Runs a stb_truetype read; false (and its blocks freed) when it failed one of its checks.
template <typename Read> bool guardedRead(Read read) {
    try {
        read();
        return true;
    } catch (const StbFailure&) {
        for (void* block : liveBlocks()) {
            std::free(block);
        }
        liveBlocks().clear();
        return false;
    }
}

} // namespace
} // namespace UI

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_malloc(size, user) ((void)(user), UI::stbAllocate(size))
#define STBTT_free(block, user) ((void)(user), UI::stbRelease(block))
#define STBTT_assert(condition) ((condition) ? (void)0 : UI::stbFail())
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wcast-qual"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace UI {

struct Font::Info {
    stbtt_fontinfo stb{};
    FontChecks::Tables tables;
    int glyphCount = 0; ///< glyph indices are kept below this
    std::map<int, int> glyphVerdicts;
};

Font::Font() : info(std::make_unique<Info>()) {}
Font::~Font() = default;

namespace {

struct Registry {
    std::vector<std::unique_ptr<Font>> fonts;
    std::map<std::string, int> pathHandles;
    std::vector<std::uint8_t> atlas;
    std::uint64_t generation = 1;
    int penX = 1;
    int penY = 1;
    int rowHeight = 0;
    bool atlasFull = false;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

float scaleFor(const Font& font, float size) {
    return size / static_cast<float>(std::max(1, font.ascent - font.descent));
}

std::int16_t readS16(const std::string& bytes, std::uint32_t at) {
    return static_cast<std::int16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                     static_cast<unsigned char>(bytes[at + 1]));
}

// Checks and initialises a font from its bytes; false when it cannot be read safely.
bool initialise(Font& font) {
    const auto* data = reinterpret_cast<const unsigned char*>(font.bytes.data());
    if (font.bytes.size() < 16) {
        return false;
    }
    int offset = -1;
    if (!guardedRead([&] { offset = stbtt_GetFontOffsetForIndex(data, 0); }) || offset < 0) {
        return false;
    }
    Font::Info& info = *font.info;
    std::string error;
    if (!FontChecks::checkBeforeInit(font.bytes, offset, info.tables, error)) {
        return false;
    }
    int ok = 0;
    if (!guardedRead([&] { ok = stbtt_InitFont(&info.stb, data, offset); }) || ok == 0) {
        return false;
    }
    if (!FontChecks::checkCmapSubtable(font.bytes, static_cast<std::uint32_t>(info.stb.index_map), error) ||
        !FontChecks::checkKerning(font.bytes, info.tables, error)) {
        return false;
    }
    info.glyphCount = info.tables.numGlyphs;
    if (info.tables.glyf == 0) {
        // The CFF reader was handed a 512 MiB window; narrow it (and the font-select window) to the table.
        info.glyphCount = std::min(info.glyphCount, FontChecks::cffGlyphCount(font.bytes, info.tables));
        info.stb.cff.size = static_cast<int>(info.tables.cffLength);
        const std::ptrdiff_t selectStart = info.stb.fdselect.data - info.stb.cff.data;
        if (info.stb.fdselect.data != nullptr) {
            info.stb.fdselect.size =
                selectStart >= 0 && selectStart <= info.stb.cff.size ? info.stb.cff.size - int(selectStart) : 0;
        }
    } else if (info.stb.indexToLocFormat > 1) {
        return false;
    }
    if (info.glyphCount <= 0) {
        return false;
    }
    const std::uint32_t hhea = info.tables.hhea;
    font.ascent = readS16(font.bytes, hhea + 4);
    font.descent = readS16(font.bytes, hhea + 6);
    font.lineGap = readS16(font.bytes, hhea + 8);
    return true;
}

const Glyph& zeroGlyph() {
    static const Glyph zero;
    return zero;
}

// Rasterises a glyph into the atlas at the pen, by shelf packing. False when it has no pixels there.
bool placeInAtlas(Font& font, int glyphIndex, float scale, Glyph& record) {
    Registry& r = registry();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Font::Info& info = *font.info;
    if (!FontChecks::checkGlyph(font.bytes, info.tables, info.stb.indexToLocFormat, glyphIndex, info.glyphVerdicts)) {
        return false;
    }
    if (!guardedRead([&] { stbtt_GetGlyphBitmapBox(&info.stb, glyphIndex, scale, scale, &x0, &y0, &x1, &y1); })) {
        return false;
    }
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (w <= 0 || h <= 0 || r.atlasFull || w + 1 > Fonts::kAtlasSize - 1) {
        return false;
    }
    if (r.penX + w > Fonts::kAtlasSize - 1) {
        r.penX = 1;
        r.penY += r.rowHeight + 1;
        r.rowHeight = 0;
    }
    if (r.penY + h > Fonts::kAtlasSize - 1) {
        r.atlasFull = true;
        Log::print(1, "LogUI", "The UI's glyph atlas is full: some text is not drawn (too many font sizes at once)");
        return false;
    }
    unsigned char* target = r.atlas.data() + static_cast<std::size_t>(r.penY) * Fonts::kAtlasSize + r.penX;
    if (!guardedRead([&] { stbtt_MakeGlyphBitmap(&info.stb, target, w, h, Fonts::kAtlasSize, scale, scale, glyphIndex); })) {
        return false;
    }
    const float atlas = static_cast<float>(Fonts::kAtlasSize);
    record.x0 = static_cast<float>(x0);
    record.y0 = static_cast<float>(y0);
    record.x1 = static_cast<float>(x1);
    record.y1 = static_cast<float>(y1);
    record.texMin = {static_cast<float>(r.penX) / atlas, static_cast<float>(r.penY) / atlas};
    record.texMax = {static_cast<float>(r.penX + w) / atlas, static_cast<float>(r.penY + h) / atlas};
    record.hasBitmap = true;
    r.penX += w + 1;
    r.rowHeight = std::max(r.rowHeight, h);
    ++r.generation;
    return true;
}

int advanceUnits(Font& font, std::uint32_t codePoint) {
    auto found = font.advances.find(codePoint);
    if (found != font.advances.end()) {
        return found->second;
    }
    int advance = 0;
    const int glyph = font.glyphIndex(codePoint);
    if (!guardedRead([&] { stbtt_GetGlyphHMetrics(&font.info->stb, glyph, &advance, nullptr); })) {
        advance = 0;
    }
    font.advances.emplace(codePoint, advance);
    return advance;
}

} // namespace

int Font::glyphIndex(std::uint32_t codePoint) {
    auto found = glyphIndices.find(codePoint);
    if (found != glyphIndices.end()) {
        return found->second;
    }
    auto lookUp = [this](std::uint32_t c) {
        int index = 0;
        if (c > 0x10FFFF || !guardedRead([&] { index = stbtt_FindGlyphIndex(&info->stb, static_cast<int>(c)); })) {
            index = 0;
        }
        return index >= 0 && index < info->glyphCount ? index : 0;
    };
    int index = lookUp(codePoint);
    if (index == 0 && codePoint > 0x20 && codePoint != 0xFFFD) {
        index = lookUp('?');
    }
    glyphIndices.emplace(codePoint, index);
    return index;
}

int Fonts::load(const std::string& path) {
    auto font = std::make_unique<Font>();
    font->path = path;
    if (!Pak::readFile(resolvePath(path), font->bytes) || !initialise(*font)) {
        return 0;
    }
    Registry& r = registry();
    r.fonts.push_back(std::move(font));
    return static_cast<int>(r.fonts.size());
}

int Fonts::handleFor(const std::string& asked) {
    Registry& r = registry();
    const std::string path = asked.empty() ? kDefaultFont : asked;
    auto found = r.pathHandles.find(path);
    if (found != r.pathHandles.end()) {
        return found->second;
    }
    int handle = load(path);
    if (handle == 0 && path != kDefaultFont) {
        Log::print(1, "LogUI", "Font %s could not be read: the default font is used", path.c_str());
        handle = handleFor(kDefaultFont);
    } else if (handle == 0) {
        handle = load(kLastResortFont);
        if (handle == 0) {
            Log::print(1, "LogUI", "The default font %s could not be read: text is not drawn", kDefaultFont);
        }
    }
    r.pathHandles[path] = handle;
    return handle;
}

Font* Fonts::get(int handle) {
    Registry& r = registry();
    return handle >= 1 && handle <= static_cast<int>(r.fonts.size()) ? r.fonts[handle - 1].get() : nullptr;
}

float Fonts::lineHeight(int handle, float size) {
    const Font* font = get(handle);
    return font ? static_cast<float>(font->ascent - font->descent + font->lineGap) * scaleFor(*font, size) : size;
}

float Fonts::ascent(int handle, float size) {
    const Font* font = get(handle);
    return font ? static_cast<float>(font->ascent) * scaleFor(*font, size) : 0.8f * size;
}

float Fonts::advance(int handle, float size, std::uint32_t codePoint) {
    Font* font = get(handle);
    return font ? static_cast<float>(advanceUnits(*font, codePoint)) * scaleFor(*font, size) : 0.0f;
}

float Fonts::kerning(int handle, float size, std::uint32_t left, std::uint32_t right) {
    Font* font = get(handle);
    if (font == nullptr || (font->info->tables.gpos == 0 && font->info->tables.kern == 0)) {
        return 0.0f;
    }
    const int a = font->glyphIndex(left);
    const int b = font->glyphIndex(right);
    int units = 0;
    if (!guardedRead([&] { units = stbtt_GetGlyphKernAdvance(&font->info->stb, a, b); })) {
        units = 0;
    }
    return static_cast<float>(units) * scaleFor(*font, size);
}

const Glyph& Fonts::glyph(int handle, int pixelSize, std::uint32_t codePoint) {
    Font* font = get(handle);
    if (font == nullptr) {
        return zeroGlyph();
    }
    const int size = std::clamp(pixelSize, 4, 200);
    const std::uint64_t key = (static_cast<std::uint64_t>(size) << 32) | codePoint;
    auto found = font->glyphs.find(key);
    if (found != font->glyphs.end()) {
        return found->second;
    }
    atlasPixels();
    const float scale = scaleFor(*font, static_cast<float>(size));
    Glyph record;
    record.advance = static_cast<float>(advanceUnits(*font, codePoint)) * scale;
    if (!placeInAtlas(*font, font->glyphIndex(codePoint), scale, record)) {
        const float advance = record.advance;
        record = Glyph{};
        record.advance = advance;
    }
    return font->glyphs.emplace(key, record).first->second;
}

const std::vector<std::uint8_t>& Fonts::atlasPixels() {
    Registry& r = registry();
    if (r.atlas.empty()) {
        r.atlas.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
    }
    return r.atlas;
}

std::uint64_t Fonts::atlasGeneration() {
    return registry().generation;
}

void Fonts::reset() {
    Registry& r = registry();
    r.fonts.clear();
    r.pathHandles.clear();
    r.atlas.clear();
    r.atlas.shrink_to_fit();
    r.penX = 1;
    r.penY = 1;
    r.rowHeight = 0;
    r.atlasFull = false;
    ++r.generation;
}

bool fontFitsFile(const std::string& file, int offset, std::string* error) {
    FontChecks::Tables tables;
    std::string reason;
    const bool fits = FontChecks::checkBeforeInit(file, offset, tables, reason);
    if (!fits && error != nullptr) {
        *error = reason;
    }
    return fits;
}

} // namespace UI
