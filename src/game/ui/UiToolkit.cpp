// The lobby toolkit.
//
// Everything the lobby shows is rebuilt each frame from these routines: a
// screen sets the reference system from the display size, then issues
// rectangles and texts into a draw list and asks the hit test whether the
// mouse is over a widget. The hit test knows two blocking rules, so that the
// modal overlays and the friends panel can sit over other widgets without
// those reacting: `hoverBlocked` turns every widget off, and the open
// panel's rectangle turns off every widget outside the panel's own drawing.
//
// The only state kept across frames is the text field with the keyboard
// focus and the widget whose hover sound played last (so the sound plays once
// per entry); both survive screen changes on purpose.

#include "game/ui/UiToolkit.h"

#include "audio/engine/AudioVoices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavrok::ui {

namespace {

constexpr float shadowAlpha = 0.35f;
constexpr float widgetRounding = 10;

bool mouseInPixels(const ImVec2& mouse, float x0, float y0, float x1, float y1) {
    return mouse.x >= x0 && mouse.x <= x1 && mouse.y >= y0 && mouse.y <= y1;
}

/// Reference coordinates truncated to integers, as widget ids carry them.
std::string positionId(float x, float y) {
    return std::to_string(static_cast<long long>(x)) + std::to_string(static_cast<long long>(y));
}

bool keyPressed(ImGuiKey key, bool repeat) {
    const int index = ImGui::GetKeyIndex(key);
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
}

/// The label of a button or pill, centred in its rectangle.
void drawLabel(ImDrawList* dl, ImFont* font, const std::string& label, float x, float y, float w, float h,
               float textSize, const Colour& colour) {
    textCentred(dl, font, label, textSize, x + w / 2, y + (h - textSize) / 2 - 1, colour);
}

void playClick() { Audio::playSound("ui_click", 0.6f, 1); }

} // namespace

void setReference(float displayWidth, float displayHeight) {
    if (!(displayWidth > 0) || !(displayHeight > 0)) {
        scale = 1;
        refWidth = 1920;
        refHeight = 1080;
        return;
    }
    scale = std::min(displayHeight / 1080.0f, displayWidth / 1920.0f);
    refWidth = displayWidth / scale;
    refHeight = displayHeight / scale;
}

bool hovered(float x, float y, float w, float h) {
    if (hoverBlocked)
        return false;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (!insidePanel && panelRect.w > 0 &&
        mouseInPixels(mouse, panelRect.x * scale, panelRect.y * scale, (panelRect.x + panelRect.w) * scale,
                      (panelRect.y + panelRect.h) * scale))
        return false;
    return mouseInPixels(mouse, x * scale, y * scale, (x + w) * scale, (y + h) * scale);
}

bool clicked(float x, float y, float w, float h) { return hovered(x, y, w, h) && ImGui::IsMouseClicked(0); }

ImU32 rgba(float red, float green, float blue, float alpha) {
    const auto channel = [](float c) -> ImU32 {
        if (!(c >= 0))
            return 0;
        if (c > 1)
            return 255;
        return static_cast<ImU32>(std::trunc(c * 255.0f + 0.5f));
    };
    return channel(red) | channel(green) << 8 | channel(blue) << 16 | channel(alpha) << 24;
}

void fillRect(ImDrawList* dl, float x, float y, float w, float h, const Colour& colour, float rounding) {
    dl->AddRectFilled(ImVec2(x * scale, y * scale), ImVec2((x + w) * scale, (y + h) * scale), rgba(colour),
                      rounding * scale);
}

float textWidth(ImFont* font, const std::string& text, float size) {
    if (!font || text.empty())
        return 0;
    const ImVec2 measured = font->CalcTextSizeA(size * scale, FLT_MAX, 0, text.data(), text.data() + text.size());
    return measured.x / scale;
}

namespace {

void drawShadowed(ImDrawList* dl, ImFont* font, const std::string& text, float size, float x, float y,
                  const Colour& colour, float shadow, int alignment) {
    if (!dl || !font || text.empty())
        return;
    const float pixelSize = size * scale;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const float w = font->CalcTextSizeA(pixelSize, FLT_MAX, 0, begin, end).x;
    float px = x * scale;
    if (alignment == AlignCentre)
        px -= w / 2;
    else if (alignment == AlignRight)
        px -= w;
    dl->AddText(font, pixelSize, ImVec2(px, y * scale + 2 * scale), rgba(0, 0, 0, shadow), begin, end);
    dl->AddText(font, pixelSize, ImVec2(px, y * scale), rgba(colour), begin, end);
}

} // namespace

void text(ImDrawList* dl, ImFont* font, const std::string& text, float size, float x, float y, const Colour& colour,
          int alignment) {
    drawShadowed(dl, font, text, size, x, y, colour, shadowAlpha * colour.a, alignment);
}

void textCentred(ImDrawList* dl, ImFont* font, const std::string& t, float size, float x, float y,
                 const Colour& colour) {
    text(dl, font, t, size, x, y, colour, AlignCentre);
}

void textRight(ImDrawList* dl, ImFont* font, const std::string& t, float size, float x, float y,
               const Colour& colour) {
    text(dl, font, t, size, x, y, colour, AlignRight);
}

void textLeft(ImDrawList* dl, ImFont* font, const std::string& t, float size, float x, float y,
              const Colour& colour) {
    text(dl, font, t, size, x, y, colour, AlignLeft);
}

void goldText(ImDrawList* dl, ImFont* font, const std::string& t, float size, float x, float y, int alignment) {
    drawShadowed(dl, font, t, size, x, y, gold, shadowAlpha, alignment);
}

Colour hoverFill(const Colour& fill) {
    if (fill == darkButton)
        return darkButtonHovered;
    const auto brighten = [](float c) { return std::min(1.0f, c * 1.12f + 0.03f); };
    return {brighten(fill.r), brighten(fill.g), brighten(fill.b), std::min(1.0f, fill.a * 1.12f)};
}

bool button(ImDrawList* dl, ImFont* font, const std::string& label, float x, float y, float w, float h,
            float textSize, const Colour& fill, const Colour& textColour) {
    const bool isHovered = hovered(x, y, w, h);
    hoverSound("btn" + label + positionId(x, y), isHovered);
    fillRect(dl, x, y, w, h, isHovered ? hoverFill(fill) : fill, widgetRounding);
    drawLabel(dl, font, label, x, y, w, h, textSize, textColour);
    const bool wasClicked = clicked(x, y, w, h);
    if (wasClicked)
        playClick();
    return wasClicked;
}

bool enabledButton(ImDrawList* dl, ImFont* font, const std::string& label, float x, float y, float w, float h,
                   float textSize, const Colour& fill, bool enabled, const Colour& textColour) {
    if (enabled)
        return button(dl, font, label, x, y, w, h, textSize, fill, textColour);
    hoverSound("btn" + label + positionId(x, y), false);
    fillRect(dl, x, y, w, h, {0.152f, 0.152f, 0.152f, 0.85f}, widgetRounding);
    drawLabel(dl, font, label, x, y, w, h, textSize, withAlpha(white, 0.45f));
    return false;
}

float pill(ImDrawList* dl, ImFont* font, const std::string& label, float x, float y, float h, float textSize,
           bool selected, bool& clickedOut, float padding, float minimumWidth) {
    const float width = std::max(2 * padding + textWidth(font, label, textSize), minimumWidth);
    const bool isHovered = hovered(x, y, width, h);
    hoverSound("pill" + label + positionId(x, y), isHovered);
    Colour fill, ink;
    if (selected) {
        fill = withAlpha(white, isHovered ? 1.0f : 0.97f);
        ink = darkText;
    } else {
        fill = isHovered ? darkButtonHovered : darkButton;
        ink = white;
    }
    fillRect(dl, x, y, width, h, fill, widgetRounding);
    drawLabel(dl, font, label, x, y, width, h, textSize, ink);
    clickedOut = isHovered && ImGui::IsMouseClicked(0);
    if (clickedOut)
        playClick();
    return width;
}

bool textField(ImDrawList* dl, ImFont* font, const char* id, char* buffer, std::size_t capacity, const char* hint,
               float x, float y, float w) {
    constexpr float h = textFieldHeight;
    const std::string name = id ? id : "";
    const bool isHovered = hovered(x, y, w, h);
    if (ImGui::IsMouseClicked(0)) {
        if (isHovered)
            focusedField = name;
        else if (focusedField == name)
            focusedField.clear();
    }
    if (focusedField != name) {
        fillRect(dl, x, y, w, h, withAlpha(white, isHovered ? 0.1f : 0.07f), widgetRounding);
        textLeft(dl, font, buffer && buffer[0] ? std::string(buffer) : std::string(hint ? hint : ""), h * 0.42f,
                 x + 16, y + h * 0.27f, buffer && buffer[0] ? white : withAlpha(white, 0.4f));
        return false;
    }

    bool entered = false;
    ImGuiIO& io = ImGui::GetIO();
    if (buffer && capacity > 0) {
        std::size_t length = std::strlen(buffer);
        for (const ImWchar c : io.InputQueueCharacters) {
            if (c >= 32 && c <= 126 && length + 1 < capacity) {
                buffer[length++] = static_cast<char>(c);
                buffer[length] = 0;
            }
        }
        if (keyPressed(ImGuiKey_Backspace, true) && length > 0)
            buffer[--length] = 0;
    }
    io.InputQueueCharacters.resize(0);
    if (keyPressed(ImGuiKey_Enter, false) || keyPressed(ImGuiKey_KeyPadEnter, false)) {
        focusedField.clear();
        entered = true;
    } else if (keyPressed(ImGuiKey_Escape, false)) {
        focusedField.clear();
    }

    // Drawn as focused in the frame the focus is taken away by Enter or Escape as well.
    fillRect(dl, x, y, w, h, withAlpha(white, 0.14f), widgetRounding);
    dl->AddRect(ImVec2(x * scale, y * scale), ImVec2((x + w) * scale, (y + h) * scale), rgba(withAlpha(gold, 0.8f)),
                widgetRounding * scale, 0, 2 * scale);
    const std::string content = buffer ? buffer : "";
    const float size = h * 0.42f;
    textLeft(dl, font, content.empty() ? std::string(hint ? hint : "") : content, size, x + 16, y + h * 0.27f,
             content.empty() ? withAlpha(white, 0.4f) : white);
    if (std::fmod(ImGui::GetTime(), 1.0) < 0.55) {
        const float caretX = x + 16 + textWidth(font, content, size) + 2;
        fillRect(dl, caretX, y + h * 0.22f, 2, h * 0.56f, white, 0);
    }
    return entered;
}

void hoverSound(const std::string& id, bool isHovered) {
    if (isHovered && id != lastHovered) {
        lastHovered = id;
        Audio::playSound("ui_hover", 0.35f, 1);
    } else if (!isHovered && id == lastHovered) {
        lastHovered.clear();
    }
}

std::string thousands(std::int32_t value) {
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0)
        out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace tavrok::ui
