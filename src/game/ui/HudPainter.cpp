#include "game/ui/HudPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tavrok {

namespace {

ImFont* fontOr(ImFont* font) { return font ? font : ImGui::GetFont(); }

} // namespace

float hudScale(float width, float height) { return std::min(height / 1080.0f, width / 1920.0f); }

ImU32 hudShadowColour(ImU32 colour) {
    ImU32 alpha = (colour >> IM_COL32_A_SHIFT) & 0xFF;
    return (alpha * 45 / 100) << IM_COL32_A_SHIFT;
}

glm::vec3 lookDirection(float yaw, float pitch) {
    float a = yaw * 0.017453292f;
    float b = pitch * 0.017453292f;
    return {-std::sin(a) * std::cos(b), std::sin(b), -std::cos(a) * std::cos(b)};
}

float HudPainter::width(float size, const char* text) const {
    if (!text || !*text)
        return 0;
    return fontOr(font)->CalcTextSizeA(size * s, FLT_MAX, 0.0f, text).x;
}

void HudPainter::plain(float pixels, ImVec2 at, ImU32 colour, const char* text) const {
    if (text && *text)
        drawList.AddText(fontOr(font), pixels, at, colour, text);
}

float HudPainter::text(float size, float x, float y, ImU32 colour, const char* text, int align) const {
    if (!text || !*text)
        return 0;
    float f = size * s;
    float w = width(size, text);
    float left = align == 1 ? x - w / 2 : align == 2 ? x - w : x;
    ImU32 shadow = hudShadowColour(colour);
    if (shadow)
        plain(f, {left + 2 * s, y + 2 * s}, shadow, text);
    plain(f, {left, y}, colour, text);
    return w;
}

float HudPainter::textAt(float size, float x, float y, ImU32 colour, const char* text) const {
    return this->text(size, x, y, colour, text, 0);
}

float OverlayPrinter::line(ImU32 colour, const char* format, ...) {
    char buffer[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (buffer[0])
        drawList.AddText(fontOr(font), 15 * s, {x + 12 * s, y}, colour, buffer);
    y += step;
    return y;
}

} // namespace tavrok
