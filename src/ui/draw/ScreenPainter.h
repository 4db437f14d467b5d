#pragma once
/// Draws the shown trees of a `UI::Screen` into the current framebuffer through the engine's OpenGL layer, after
/// the renderer's frame: brushes (colour, rounded corners, border, nine-slice pictures), texts from the UI's glyph
/// atlas, each widget's world transform and opacity, clip rectangles as scissors, open combo-box popups and the
/// tooltip.
///
/// The painter owns its GL objects (program, buffers, the 2048 x 2048 R8 atlas texture and picture textures) and
/// uploads the atlas again whenever the font registry's generation changed. Every call runs on the thread that owns
/// the GL context, with the context current; `release` must run before the context goes.

#include "ui/Screen.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace UIDraw {

class ScreenPainter {
  public:
    ScreenPainter() = default;
    ~ScreenPainter();
    ScreenPainter(const ScreenPainter&) = delete;
    ScreenPainter& operator=(const ScreenPainter&) = delete;

    /// Builds the program and buffers; false with the reason.
    bool init(std::string* error = nullptr);
    /// Deletes every GL object (the context must be current).
    void release();

    /// Draws the screen's shown entries in order, then their tooltips, over a `viewport` (pixels) framebuffer.
    /// Leaves blending, depth test, scissor and culling as it found them.
    void draw(UI::Screen& screen, glm::ivec2 viewport);
    /// Draws one tree (already laid out).
    void drawTree(UI::Tree& tree, glm::ivec2 viewport);

    struct Vertex {
        float x, y;          ///< pixels, top left origin
        float lx, ly;        ///< position inside the shape, layout units
        float w, h;          ///< the shape's size, layout units
        float radius, border;
        float r, g, b, a;
        float br, bg, bb, ba;
        float u, v;
        float mode; ///< 0 shape, 1 glyph, 2 picture
    };

  private:
    struct Batch {
        std::uint32_t picture = 0;
        bool scissor = false;
        int sx = 0, sy = 0, sw = 0, sh = 0;
        std::size_t first = 0;
        std::size_t count = 0;
    };

    std::uint32_t program_ = 0;
    std::uint32_t vao_ = 0;
    std::uint32_t vbo_ = 0;
    std::uint32_t atlas_ = 0;
    std::uint64_t atlasGeneration_ = 0;
    std::map<std::string, std::uint32_t> pictures_;
    std::vector<Vertex> vertices_;
    std::vector<Batch> batches_;
    glm::ivec2 viewport_{0};

    // The state of the tree being drawn.
    UI::Tree* tree_ = nullptr;
    float scale_ = 1.0f;
    bool clipping_ = false;
    UI::Rect clip_;
    std::uint32_t currentPicture_ = 0;

    void uploadAtlas();
    std::uint32_t pictureTexture(const std::string& path, glm::ivec2& size);
    void drawWidget(UI::Widget& w);
    void drawOwn(UI::Widget& w);
    void drawPopup(UI::Widget& w);
    void drawTooltip(UI::Tree& tree);
    void setClip(bool clipping, const UI::Rect& clip);
    void beginBatch(std::uint32_t picture);
    void quad(const glm::mat3& transform, const UI::Rect& rect, const glm::vec4& color, float radius,
              const glm::vec4& borderColor, float border, int mode, glm::vec2 uv0, glm::vec2 uv1);
    void fillBrush(const UI::Widget& w, const UI::Brush& brush, const UI::Rect& rect);
    void fillRect(const UI::Widget& w, const UI::Rect& rect, const glm::vec4& color, float radius = 0.0f);
    void text(const UI::Widget& w, const std::string& text, const std::string& font, float size,
              const glm::vec4& color, const UI::Rect& box, int hAlign, int vAlign, bool wrap);
    void glyphRun(const glm::mat3& transform, float opacity, const std::string& text, const std::string& font,
                  float size, const glm::vec4& color, glm::vec2 pen);
    void flush();
};

} // namespace UIDraw
