#pragma once
/// The UI's fonts and its glyph atlas, and the text routines built on them.
///
/// `UI::Fonts` is one process-wide registry, made on first use: font paths map to handles (position + 1, 0 for no
/// font), metrics are cached per code point, and glyphs of any font and pixel size are rasterised on first request
/// into one 2048 x 2048 8-bit coverage atlas by shelf packing. Fonts are checked before stb_truetype reads them: the
/// table directory and the ranges of the tables its metric, kerning and outline reads index must lie inside the
/// file. Main thread only; pointers returned stay valid until `reset`.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace UI {

struct Glyph {
    float advance = 0.0f; ///< pixels
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f; ///< bitmap box from the pen on the baseline, y down, pixels
    glm::vec2 texMin{0.0f};
    glm::vec2 texMax{0.0f};
    bool hasBitmap = false;
};

struct Font {
    Font();
    ~Font();
    std::string path;
    std::string bytes;
    struct Info;
    std::unique_ptr<Info> info; ///< stb_truetype's font info, pointing into `bytes`
    int ascent = 0, descent = 0, lineGap = 0; ///< font units
    std::map<std::uint64_t, Glyph> glyphs;    ///< (pixel size << 32) | code point
    std::map<std::uint32_t, int> advances;
    std::map<std::uint32_t, int> glyphIndices;
    int glyphIndex(std::uint32_t codePoint);
};

class Fonts {
  public:
    static constexpr int kAtlasSize = 2048;
    static constexpr const char* kDefaultFont = "assets/fonts/Inter-Regular.otf";
    static constexpr const char* kLastResortFont = "assets/fonts/Roboto-Medium.ttf";

    static int handleFor(const std::string& path);
    static int load(const std::string& path);
    static Font* get(int handle);
    static float lineHeight(int handle, float size);
    static float ascent(int handle, float size);
    static float advance(int handle, float size, std::uint32_t codePoint);
    static float kerning(int handle, float size, std::uint32_t left, std::uint32_t right);
    static const Glyph& glyph(int handle, int pixelSize, std::uint32_t codePoint);
    static const std::vector<std::uint8_t>& atlasPixels();
    static std::uint64_t atlasGeneration();
    static void reset();
};

/// Whether stb_truetype may read the font at `offset` of `file`: the table directory and the tables its metric,
/// kerning, cmap and outline reads index lie inside the file. The reason in `error` when not.
bool fontFitsFile(const std::string& file, int offset, std::string* error = nullptr);

// ---- UTF-8 and measuring --------------------------------------------------------------------------------------------

struct TextLine {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    float width = 0.0f;
};

std::uint32_t decodeUtf8(const std::string& text, std::size_t& position);
std::size_t previousUtf8(const std::string& text, std::size_t position);
void appendUtf8(std::string& text, std::uint32_t codePoint);
glm::vec2 measureText(const std::string& font, float size, const std::string& text, float wrapWidth,
                      std::vector<TextLine>* lines = nullptr);
float lineHeightFor(const std::string& font, float size);

// ---- rich text ----------------------------------------------------------------------------------------------------

struct Widget;

struct RichRun {
    std::string text;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fontSize = 24.0f;
    bool bold = false;
    bool lineBreak = false;
};

std::vector<RichRun> parseRichText(Widget& widget);
glm::vec2 measureRichText(Widget& widget);

} // namespace UI
