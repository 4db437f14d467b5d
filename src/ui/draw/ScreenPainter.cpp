// Drawing widget trees.
//
// Every visible widget becomes a few quads, collected into one vertex array per frame and drawn in batches that
// break only where the scissor or the picture texture changes. A quad carries its own shape: in shape mode the
// fragment shader cuts a rounded box with an optional border from the quad (a signed distance in layout units,
// anti-aliased over one pixel); in glyph mode it reads coverage from the atlas; in picture mode it samples a
// picture. Corners are transformed on the CPU by the widget's world transform and the tree's scale, so rotated and
// scaled widgets draw correctly; clips are the axis-aligned rectangles layout computed.
//
// Glyphs are rasterised at the pixel size the text has on screen (font size x world scale x tree scale, 4..200)
// and drawn at the font size's layout metrics, so text stays sharp at any UI scale. Looks follow the widget's state:
// disabled, pressed, hovered (or focused) brushes where the kind has them.

#include "ui/draw/ScreenPainter.h"

#include "core/Log.h"
#include "files/media/Picture.h"
#include "gpu/gl/GLProgram.h"
#include "ui/Fonts.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace UIDraw {
namespace {

const char* const kVertexShader = R"(#version 410 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 local;
layout(location = 2) in vec2 size;
layout(location = 3) in vec2 shape;
layout(location = 4) in vec4 color;
layout(location = 5) in vec4 borderColor;
layout(location = 6) in vec2 uv;
layout(location = 7) in float mode;
uniform vec2 viewport;
out vec2 vLocal;
out vec2 vSize;
out vec2 vShape;
out vec4 vColor;
out vec4 vBorder;
out vec2 vUv;
flat out int vMode;
void main() {
    vLocal = local;
    vSize = size;
    vShape = shape;
    vColor = color;
    vBorder = borderColor;
    vUv = uv;
    vMode = int(mode + 0.5);
    gl_Position = vec4(position.x / viewport.x * 2.0 - 1.0, 1.0 - position.y / viewport.y * 2.0, 0.0, 1.0);
}
)";

const char* const kFragmentShader = R"(#version 410 core
precision highp float;
in vec2 vLocal;
in vec2 vSize;
in vec2 vShape;
in vec4 vColor;
in vec4 vBorder;
in vec2 vUv;
flat in int vMode;
uniform sampler2D atlas;
uniform sampler2D picture;
out vec4 fragColor;
float roundBox(vec2 p, vec2 halfSize, float radius) {
    vec2 q = abs(p) - halfSize + vec2(radius);
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - radius;
}
void main() {
    if (vMode == 1) {
        fragColor = vec4(vColor.rgb, vColor.a * texture(atlas, vUv).r);
        return;
    }
    if (vMode == 2) {
        fragColor = texture(picture, vUv) * vColor;
        return;
    }
    vec2 halfSize = vSize * 0.5;
    float radius = min(vShape.x, min(halfSize.x, halfSize.y));
    float d = roundBox(vLocal - halfSize, halfSize, max(radius, 0.0));
    float pixel = max(fwidth(d), 1e-4);
    float coverage = clamp(0.5 - d / pixel, 0.0, 1.0);
    vec4 c = vColor;
    if (vShape.y > 0.0) {
        float inner = clamp(0.5 + (d + vShape.y) / pixel, 0.0, 1.0);
        c = mix(vColor, vBorder, inner);
    }
    fragColor = vec4(c.rgb, c.a * coverage);
}
)";

constexpr int kShape = 0;
constexpr int kGlyph = 1;
constexpr int kPicture = 2;

bool hasLook(int kind) {
    return kind == UI::Button || kind == UI::KeySelector || kind == UI::TextInput || kind == UI::ComboBox ||
           kind == UI::SpinBox || kind == UI::ExpandableArea;
}

const UI::Brush& lookOf(const UI::Widget& w, const UI::Tree& tree) {
    if (!hasLook(w.kind)) return w.brush;
    if (!w.enabled && (w.kind == UI::Button || w.kind == UI::KeySelector)) return w.disabled;
    if ((w.isPressed || (w.kind == UI::KeySelector && w.listening)) &&
        (w.kind == UI::Button || w.kind == UI::KeySelector)) {
        return w.pressed;
    }
    if (w.isHovered || (tree.focusedId == w.id && tree.navigating) ||
        (tree.focusedId == w.id && w.kind == UI::TextInput)) {
        return w.hovered;
    }
    return w.brush;
}

UI::Rect inset(const UI::Rect& r, const glm::vec4& padding) {
    return {r.x + padding.x, r.y + padding.y, std::max(0.0f, r.w - padding.x - padding.z),
            std::max(0.0f, r.h - padding.y - padding.w)};
}

std::string valueText(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    return buffer;
}

float fraction(const UI::Widget& w) {
    return w.maxValue > w.minValue ? std::clamp((w.value - w.minValue) / (w.maxValue - w.minValue), 0.0f, 1.0f)
                                   : std::clamp(w.value, 0.0f, 1.0f);
}

} // namespace

ScreenPainter::~ScreenPainter() = default;

bool ScreenPainter::init(std::string* error) {
    program_ = GL::buildProgram(kVertexShader, kFragmentShader, "UI screen");
    if (program_ == 0) {
        if (error != nullptr) *error = "the UI program did not build";
        return false;
    }
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = sizeof(Vertex);
    const struct {
        GLuint location;
        GLint components;
        std::size_t offset;
    } attributes[] = {{0, 2, offsetof(Vertex, x)},  {1, 2, offsetof(Vertex, lx)}, {2, 2, offsetof(Vertex, w)},
                      {3, 2, offsetof(Vertex, radius)}, {4, 4, offsetof(Vertex, r)}, {5, 4, offsetof(Vertex, br)},
                      {6, 2, offsetof(Vertex, u)},  {7, 1, offsetof(Vertex, mode)}};
    for (const auto& a : attributes) {
        glEnableVertexAttribArray(a.location);
        glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(a.offset));
    }
    glBindVertexArray(0);
    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, UI::Fonts::kAtlasSize, UI::Fonts::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    atlasGeneration_ = 0;
    return true;
}

void ScreenPainter::release() {
    if (program_ != 0) glDeleteProgram(program_);
    if (vbo_ != 0) glDeleteBuffers(1, &vbo_);
    if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
    if (atlas_ != 0) glDeleteTextures(1, &atlas_);
    for (const auto& [path, texture] : pictures_) {
        if (texture != 0) glDeleteTextures(1, &texture);
    }
    pictures_.clear();
    program_ = vbo_ = vao_ = atlas_ = 0;
}

void ScreenPainter::uploadAtlas() {
    const std::uint64_t generation = UI::Fonts::atlasGeneration();
    if (generation == atlasGeneration_) return;
    const std::vector<std::uint8_t>& pixels = UI::Fonts::atlasPixels();
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, UI::Fonts::kAtlasSize, UI::Fonts::kAtlasSize, GL_RED, GL_UNSIGNED_BYTE,
                    pixels.data());
    atlasGeneration_ = generation;
}

std::uint32_t ScreenPainter::pictureTexture(const std::string& path, glm::ivec2& size) {
    auto found = pictures_.find(path);
    if (found == pictures_.end()) {
        int width = 0, height = 0;
        unsigned char* pixels = Picture::load(UI::resolvePath(path), &width, &height, 4);
        std::uint32_t texture = 0;
        if (pixels != nullptr) {
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            Picture::free(pixels);
        }
        found = pictures_.emplace(path, texture).first;
    }
    size = UI::pictureSize(path);
    return found->second;
}

void ScreenPainter::setClip(bool clipping, const UI::Rect& clip) {
    clipping_ = clipping;
    clip_ = clip;
    beginBatch(currentPicture_);
}

void ScreenPainter::beginBatch(std::uint32_t picture) {
    Batch next;
    next.picture = picture;
    next.first = vertices_.size();
    if (clipping_) {
        // Clips far off the screen are cut to a range every int holds.
        auto pixels = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1e6f, 1e6f); };
        const float x0 = pixels(std::floor(clip_.x * scale_)), y0 = pixels(std::floor(clip_.y * scale_));
        const float x1 = pixels(std::ceil((clip_.x + clip_.w) * scale_));
        const float y1 = pixels(std::ceil((clip_.y + clip_.h) * scale_));
        next.scissor = true;
        next.sx = static_cast<int>(x0);
        next.sy = viewport_.y - static_cast<int>(y1);
        next.sw = std::max(0, static_cast<int>(x1 - x0));
        next.sh = std::max(0, static_cast<int>(y1 - y0));
    }
    if (!batches_.empty()) {
        Batch& last = batches_.back();
        last.count = vertices_.size() - last.first;
        if (last.count == 0) {
            last = next;
            currentPicture_ = picture;
            return;
        }
        if (last.picture == next.picture && last.scissor == next.scissor && last.sx == next.sx &&
            last.sy == next.sy && last.sw == next.sw && last.sh == next.sh) {
            return;
        }
    }
    batches_.push_back(next);
    currentPicture_ = picture;
}

void ScreenPainter::quad(const glm::mat3& transform, const UI::Rect& rect, const glm::vec4& color, float radius,
                         const glm::vec4& borderColor, float border, int mode, glm::vec2 uv0, glm::vec2 uv1) {
    if (rect.w <= 0.0f || rect.h <= 0.0f || (color.a <= 0.0f && (border <= 0.0f || borderColor.a <= 0.0f))) return;
    const glm::vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 c = corners[i];
        const glm::vec3 p = transform * glm::vec3(rect.x + c.x * rect.w, rect.y + c.y * rect.h, 1.0f);
        v[i] = Vertex{p.x * scale_, p.y * scale_, c.x * rect.w, c.y * rect.h, rect.w, rect.h, radius, border,
                      color.r, color.g, color.b, color.a, borderColor.r, borderColor.g, borderColor.b, borderColor.a,
                      uv0.x + c.x * (uv1.x - uv0.x), uv0.y + c.y * (uv1.y - uv0.y), static_cast<float>(mode)};
    }
    for (int index : {0, 1, 2, 0, 2, 3}) vertices_.push_back(v[index]);
}

void ScreenPainter::fillRect(const UI::Widget& w, const UI::Rect& rect, const glm::vec4& color, float radius) {
    glm::vec4 c = color;
    c.a *= w.worldOpacity;
    quad(w.worldTransform, rect, c, radius, glm::vec4(0.0f), 0.0f, kShape, {}, {});
}

void ScreenPainter::fillBrush(const UI::Widget& w, const UI::Brush& brush, const UI::Rect& rect) {
    glm::vec4 color = brush.color;
    color.a *= w.worldOpacity;
    glm::vec4 border = brush.borderColor;
    border.a *= w.worldOpacity;
    if (brush.image.empty()) {
        quad(w.worldTransform, rect, color, brush.radius, border, brush.borderWidth, kShape, {}, {});
        return;
    }
    glm::ivec2 size(0);
    const std::uint32_t texture = pictureTexture(brush.image, size);
    if (texture == 0 || size.x <= 0 || size.y <= 0) {
        quad(w.worldTransform, rect, color, brush.radius, border, brush.borderWidth, kShape, {}, {});
        return;
    }
    beginBatch(texture);
    const glm::vec4 s = brush.slice;
    if (s == glm::vec4(0.0f)) {
        quad(w.worldTransform, rect, color, 0.0f, glm::vec4(0.0f), 0.0f, kPicture, {0, 0}, {1, 1});
    } else {
        // Nine slices: the margins keep their picture size, the middle stretches.
        const float xs[4] = {rect.x, rect.x + s.x, rect.x + std::max(s.x, rect.w - s.z), rect.x + rect.w};
        const float ys[4] = {rect.y, rect.y + s.y, rect.y + std::max(s.y, rect.h - s.w), rect.y + rect.h};
        const float us[4] = {0.0f, s.x / size.x, 1.0f - s.z / size.x, 1.0f};
        const float vs[4] = {0.0f, s.y / size.y, 1.0f - s.w / size.y, 1.0f};
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                quad(w.worldTransform, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, color, 0.0f,
                     glm::vec4(0.0f), 0.0f, kPicture, {us[i], vs[j]}, {us[i + 1], vs[j + 1]});
            }
        }
    }
    beginBatch(0);
}

void ScreenPainter::glyphRun(const glm::mat3& transform, float opacity, const std::string& text,
                             const std::string& font, float size, const glm::vec4& color, glm::vec2 pen) {
    if (text.empty() || size <= 0.0f) return;
    const int handle = UI::Fonts::handleFor(font);
    const float worldScale = glm::length(glm::vec2(transform[0])) * scale_;
    const int pixels = std::clamp(static_cast<int>(std::lround(size * worldScale)), 4, 200);
    const float perPixel = size / static_cast<float>(pixels);
    glm::vec4 c = color;
    c.a *= opacity;
    bool hasPrevious = false;
    std::uint32_t previous = 0;
    for (std::size_t p = 0; p < text.size();) {
        const std::uint32_t cp = UI::decodeUtf8(text, p);
        if (cp == '\r' || cp == '\n') continue;
        if (hasPrevious) pen.x += UI::Fonts::kerning(handle, size, previous, cp);
        const UI::Glyph& g = UI::Fonts::glyph(handle, pixels, cp);
        if (g.hasBitmap) {
            quad(transform, {pen.x + g.x0 * perPixel, pen.y + g.y0 * perPixel, (g.x1 - g.x0) * perPixel,
                             (g.y1 - g.y0) * perPixel},
                 c, 0.0f, glm::vec4(0.0f), 0.0f, kGlyph, g.texMin, g.texMax);
        }
        pen.x += UI::Fonts::advance(handle, size, cp);
        hasPrevious = true;
        previous = cp;
    }
}

void ScreenPainter::text(const UI::Widget& w, const std::string& shown, const std::string& font, float size,
                         const glm::vec4& color, const UI::Rect& box, int hAlign, int vAlign, bool wrap) {
    if (shown.empty()) return;
    std::vector<UI::TextLine> lines;
    UI::measureText(font, size, shown, wrap ? box.w : 0.0f, &lines);
    const float lineHeight = UI::lineHeightFor(font, size);
    const float ascent = UI::Fonts::ascent(UI::Fonts::handleFor(font), size);
    const float total = lineHeight * static_cast<float>(lines.size());
    float y = box.y;
    if (vAlign == UI::AlignVCenter) y += (box.h - total) * 0.5f;
    else if (vAlign == UI::AlignBottom) y += box.h - total;
    for (const UI::TextLine& line : lines) {
        float x = box.x;
        if (hAlign == UI::AlignHCenter) x += (box.w - line.width) * 0.5f;
        else if (hAlign == UI::AlignRight) x += box.w - line.width;
        const std::string part = shown.substr(line.start, line.end - line.start);
        if (w.shadowColor.a > 0.0f) {
            glyphRun(w.worldTransform, w.worldOpacity, part, font, size, w.shadowColor,
                     {x + w.shadowOffset.x, y + ascent + w.shadowOffset.y});
        }
        glyphRun(w.worldTransform, w.worldOpacity, part, font, size, color, {x, y + ascent});
        y += lineHeight;
    }
}

void ScreenPainter::drawOwn(UI::Widget& w) {
    const UI::Rect r = w.rect;
    const UI::Brush& look = lookOf(w, *tree_);
    const std::string& shown = w.displayText();
    switch (w.kind) {
    case UI::Text:
        fillBrush(w, w.brush, r);
        text(w, shown, w.font, w.fontSize, w.color, r, w.textAlign, w.textVAlign, w.wrap);
        return;
    case UI::RichText: {
        fillBrush(w, w.brush, r);
        float y = r.y, x = r.x, lineHeight = 0.0f;
        const std::vector<UI::RichRun> runs = UI::parseRichText(w);
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i <= runs.size(); ++i) {
            if (i < runs.size() && !runs[i].lineBreak) continue;
            float ascent = 0.0f;
            lineHeight = i < runs.size() ? UI::lineHeightFor(w.font, runs[i].fontSize) : 0.0f;
            for (std::size_t k = lineStart; k < i; ++k) {
                lineHeight = std::max(lineHeight, UI::lineHeightFor(w.font, runs[k].fontSize));
                ascent = std::max(ascent, UI::Fonts::ascent(UI::Fonts::handleFor(w.font), runs[k].fontSize));
            }
            x = r.x;
            for (std::size_t k = lineStart; k < i; ++k) {
                const glm::vec4 c(runs[k].color[0], runs[k].color[1], runs[k].color[2], runs[k].color[3]);
                glyphRun(w.worldTransform, w.worldOpacity, runs[k].text, w.font, runs[k].fontSize, c, {x, y + ascent});
                if (runs[k].bold) {
                    glyphRun(w.worldTransform, w.worldOpacity, runs[k].text, w.font, runs[k].fontSize, c,
                             {x + runs[k].fontSize * 0.04f, y + ascent});
                }
                x += UI::measureText(w.font, runs[k].fontSize, runs[k].text, 0.0f).x;
            }
            y += lineHeight;
            lineStart = i + 1;
        }
        return;
    }
    case UI::Button: case UI::KeySelector: {
        fillBrush(w, look, r);
        const std::string label = w.kind == UI::KeySelector && w.listening ? w.placeholder : shown;
        if (w.children.empty()) {
            text(w, label, w.font, w.fontSize, w.color, UI::Rect{inset(r, w.padding)}, w.textAlign, w.textVAlign, false);
        }
        return;
    }
    case UI::ProgressBar: {
        fillBrush(w, w.brush, r);
        const float f = fraction(w);
        UI::Rect part = r;
        switch (w.fillDirection) {
        case UI::RightToLeft: part = {r.x + r.w * (1.0f - f), r.y, r.w * f, r.h}; break;
        case UI::BottomToTop: part = {r.x, r.y + r.h * (1.0f - f), r.w, r.h * f}; break;
        case UI::TopToBottom: part = {r.x, r.y, r.w, r.h * f}; break;
        default: part = {r.x, r.y, r.w * f, r.h}; break;
        }
        fillBrush(w, w.fillBrush, part);
        return;
    }
    case UI::Slider: {
        const bool horizontal = w.orientation == UI::Horizontal;
        const float thickness = horizontal ? r.h : r.w;
        const float f = fraction(w);
        const UI::Rect track = horizontal ? UI::Rect{r.x + thickness * 0.5f, r.y + r.h * 0.375f, r.w - thickness, r.h * 0.25f}
                                          : UI::Rect{r.x + r.w * 0.375f, r.y + thickness * 0.5f, r.w * 0.25f, r.h - thickness};
        fillBrush(w, w.brush, track);
        const UI::Rect filled = horizontal ? UI::Rect{track.x, track.y, track.w * f, track.h}
                                           : UI::Rect{track.x, track.y + track.h * (1.0f - f), track.w, track.h * f};
        fillBrush(w, w.fillBrush, filled);
        const glm::vec2 centre = horizontal ? glm::vec2(track.x + track.w * f, r.y + r.h * 0.5f)
                                            : glm::vec2(r.x + r.w * 0.5f, track.y + track.h * (1.0f - f));
        const float radius = std::min(w.handle.radius > 0.0f ? w.handle.radius : thickness * 0.5f, thickness * 0.5f);
        UI::Brush knob = w.handle;
        knob.radius = radius;
        fillBrush(w, knob, {centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f});
        return;
    }
    case UI::CheckBox: {
        const UI::Rect box{r.x, r.y + (r.h - w.size.y) * 0.5f, w.size.x, w.size.y};
        fillBrush(w, w.brush, box);
        if (w.checked) fillBrush(w, w.fillBrush, inset(box, glm::vec4(5.0f)));
        const float left = w.size.x + 8.0f;
        text(w, shown, w.font, w.fontSize, w.color, {r.x + left, r.y, std::max(0.0f, r.w - left), r.h}, UI::AlignLeft,
             UI::AlignVCenter, false);
        return;
    }
    case UI::TextInput: {
        fillBrush(w, look, r);
        const UI::Rect inner = inset(r, w.padding);
        const bool empty = w.text.empty();
        glm::vec4 colour = w.color;
        if (empty) colour.a *= 0.45f;
        text(w, empty ? w.placeholder : w.shownText(), w.font, w.fontSize, colour,
             {inner.x - w.textScroll, inner.y, inner.w + w.textScroll, inner.h}, UI::AlignLeft, UI::AlignVCenter, false);
        if (tree_->focusedId == w.id) {
            const float lineHeight = UI::lineHeightFor(w.font, w.fontSize);
            fillRect(w, {inner.x + w.caretX() - w.textScroll, inner.y + (inner.h - lineHeight) * 0.5f, 1.5f, lineHeight},
                     w.color);
        }
        return;
    }
    case UI::SpinBox: {
        fillBrush(w, look, r);
        fillBrush(w, w.fillBrush, {r.x, r.y, r.w * fraction(w), r.h});
        text(w, valueText(w.value), w.font, w.fontSize, w.color, inset(r, w.padding), w.textAlign, UI::AlignVCenter,
             false);
        return;
    }
    case UI::ComboBox: {
        fillBrush(w, w.popupOpen ? w.pressed : look, r);
        if (w.selected >= 0 && w.selected < static_cast<int>(w.items.size())) {
            text(w, w.items[w.selected], w.font, w.fontSize, w.color, inset(r, w.padding), UI::AlignLeft,
                 UI::AlignVCenter, false);
        }
        const float mark = std::min(8.0f, r.h * 0.25f);
        fillRect(w, {r.x + r.w - w.padding.z - mark * 2.0f, r.y + r.h * 0.5f - mark * 0.5f, mark * 2.0f, mark}, w.color,
                 mark * 0.5f);
        return;
    }
    case UI::ListView: {
        fillBrush(w, w.brush, r);
        const UI::Rect bounds = UI::worldBounds(w);
        const UI::Rect own = w.clipped ? UI::intersectRects(bounds, w.clipRect) : bounds;
        setClip(true, own);
        for (std::size_t i = 0; i < w.items.size(); ++i) {
            const UI::Rect row{r.x, r.y + static_cast<float>(i) * w.itemHeight - w.scrollOffset.y, r.w, w.itemHeight};
            if (row.y + row.h < r.y || row.y > r.y + r.h) continue;
            if (static_cast<int>(i) == w.selected) fillRect(w, row, w.pressed.color);
            else if (static_cast<int>(i) == w.highlighted) fillRect(w, row, w.hovered.color);
            text(w, w.items[i], w.font, w.fontSize, w.color, inset(row, {w.padding.x, 0, w.padding.z, 0}),
                 UI::AlignLeft, UI::AlignVCenter, false);
        }
        if (w.contentSize.y > r.h + 0.5f) {
            const float part = r.h / w.contentSize.y;
            const float top = w.scrollOffset.y / w.contentSize.y * r.h;
            fillBrush(w, w.fillBrush, {r.x + r.w - 5.0f, r.y + top, 3.0f, r.h * part});
        }
        setClip(w.clipped, w.clipRect);
        return;
    }
    case UI::ScrollBox:
        fillBrush(w, w.brush, r);
        return;
    case UI::Throbber: {
        fillBrush(w, w.brush, r);
        const int dots = std::clamp(w.columns, 1, 64);
        const float radius = std::min(r.w, r.h) * 0.5f;
        const float dot = std::max(1.0f, radius * 0.18f);
        for (int i = 0; i < dots; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(dots);
            const glm::vec2 c(r.x + r.w * 0.5f + std::sin(angle) * (radius - dot),
                              r.y + r.h * 0.5f - std::cos(angle) * (radius - dot));
            glm::vec4 colour = w.color;
            colour.a *= 0.25f + 0.75f * static_cast<float>(i + 1) / static_cast<float>(dots);
            fillRect(w, {c.x - dot, c.y - dot, dot * 2.0f, dot * 2.0f}, colour, dot);
        }
        return;
    }
    case UI::ExpandableArea: {
        const float header = w.padding.y + w.padding.w + UI::lineHeightFor(w.font, w.fontSize);
        const UI::Rect head{r.x, r.y, r.w, header};
        fillBrush(w, look, head);
        const float mark = header * 0.3f;
        const UI::Rect marker{r.x + w.padding.x, r.y + (header - mark) * 0.5f, w.checked ? mark : mark * 0.5f,
                              w.checked ? mark * 0.5f : mark};
        fillRect(w, marker, w.color);
        text(w, shown, w.font, w.fontSize, w.color, {r.x + w.padding.x + header, r.y, r.w, header}, UI::AlignLeft,
             UI::AlignVCenter, false);
        return;
    }
    default:
        fillBrush(w, w.brush, r);
        return;
    }
}

void ScreenPainter::drawWidget(UI::Widget& w) {
    if (w.visibility == UI::Hidden || w.visibility == UI::Collapsed) return;
    setClip(w.clipped, w.clipRect);
    drawOwn(w);
    if (w.kind == UI::ExpandableArea && !w.checked) return;
    if (w.kind == UI::WidgetSwitcher) {
        if (!w.children.empty()) {
            drawWidget(*w.children[std::clamp(w.selected, 0, static_cast<int>(w.children.size()) - 1)]);
        }
        return;
    }
    std::vector<UI::Widget*> order;
    for (const auto& child : w.children) order.push_back(child.get());
    if (w.kind == UI::Canvas) {
        std::stable_sort(order.begin(), order.end(),
                         [](const UI::Widget* a, const UI::Widget* b) { return a->zOrder < b->zOrder; });
    }
    for (UI::Widget* child : order) drawWidget(*child);
    if (w.kind == UI::ScrollBox) {
        setClip(w.clipped, w.clipRect);
        const bool vertical = w.orientation == UI::Vertical;
        const float content = vertical ? w.contentSize.y : w.contentSize.x;
        const float extent = vertical ? w.rect.h : w.rect.w;
        if (content > extent + 0.5f) {
            const float part = extent / content * extent;
            const float start = (vertical ? w.scrollOffset.y : w.scrollOffset.x) / content * extent;
            fillBrush(w, w.fillBrush,
                      vertical ? UI::Rect{w.rect.x + w.rect.w - 5.0f, w.rect.y + start, 3.0f, part}
                               : UI::Rect{w.rect.x + start, w.rect.y + w.rect.h - 5.0f, part, 3.0f});
        }
    }
}

void ScreenPainter::drawPopup(UI::Widget& w) {
    setClip(false, {});
    const UI::Rect popup = w.comboPopupRect();
    fillBrush(w, w.fillBrush, popup);
    const int n = static_cast<int>(w.items.size());
    const int rows = std::min(n, 8);
    const int first = std::clamp(w.selected - rows + 1, 0, n > 8 ? n - 8 : 0);
    for (int i = 0; i < rows; ++i) {
        const int item = first + i;
        const UI::Rect row{popup.x, popup.y + static_cast<float>(i) * w.itemHeight, popup.w, w.itemHeight};
        if (item == w.highlighted) fillRect(w, row, w.pressed.color, 0.0f);
        text(w, w.items[item], w.font, w.fontSize, w.color, inset(row, {w.padding.x, 0, w.padding.z, 0}), UI::AlignLeft,
             UI::AlignVCenter, false);
    }
}

void ScreenPainter::drawTooltip(UI::Tree& tree) {
    if (tree.tooltipText.empty()) return;
    setClip(false, {});
    UI::Widget box;
    box.worldTransform = glm::mat3(1.0f);
    const float size = 18.0f;
    const glm::vec2 textSize = UI::measureText("", size, tree.tooltipText, 0.0f);
    const glm::vec2 at = tree.tooltipPosition / scale_ + glm::vec2(16.0f, 20.0f) / scale_;
    const UI::Rect r{at.x, at.y, textSize.x + 16.0f, textSize.y + 8.0f};
    UI::Brush brush;
    brush.color = {0.05f, 0.06f, 0.08f, 0.95f};
    brush.radius = 4.0f;
    brush.borderColor = {1.0f, 1.0f, 1.0f, 0.25f};
    brush.borderWidth = 1.0f;
    fillBrush(box, brush, r);
    text(box, tree.tooltipText, "", size, glm::vec4(1.0f), inset(r, {8.0f, 4.0f, 8.0f, 4.0f}), UI::AlignLeft,
         UI::AlignTop, false);
}

void ScreenPainter::drawTree(UI::Tree& tree, glm::ivec2 viewport) {
    if (!tree.root || program_ == 0) return;
    viewport_ = viewport;
    tree_ = &tree;
    scale_ = tree.scale;
    vertices_.clear();
    batches_.clear();
    clipping_ = false;
    currentPicture_ = 0;
    beginBatch(0);
    drawWidget(*tree.root);
    tree.forEach([this](UI::Widget& w) {
        if (w.kind == UI::ComboBox && w.popupOpen && tree_->popupId == w.id) drawPopup(w);
    });
    drawTooltip(tree);
    tree_ = nullptr;
    flush();
}

void ScreenPainter::flush() {
    if (!batches_.empty()) batches_.back().count = vertices_.size() - batches_.back().first;
    if (vertices_.empty()) return;
    uploadAtlas();
    const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST),
                    scissor = glIsEnabled(GL_SCISSOR_TEST), cull = glIsEnabled(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, viewport_.x, viewport_.y);
    glUseProgram(program_);
    glUniform2f(glGetUniformLocation(program_, "viewport"), static_cast<float>(viewport_.x),
                static_cast<float>(viewport_.y));
    glUniform1i(glGetUniformLocation(program_, "atlas"), 0);
    glUniform1i(glGetUniformLocation(program_, "picture"), 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    for (const Batch& batch : batches_) {
        if (batch.count == 0) continue;
        if (batch.scissor) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(batch.sx, batch.sy, batch.sw, batch.sh);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, batch.picture);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(batch.first), static_cast<GLsizei>(batch.count));
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glUseProgram(0);
    blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    vertices_.clear();
    batches_.clear();
}

void ScreenPainter::draw(UI::Screen& screen, glm::ivec2 viewport) {
    for (UI::Screen::Entry& entry : screen.entries) {
        if (entry.shown && entry.tree) drawTree(*entry.tree, viewport);
    }
}

} // namespace UIDraw
