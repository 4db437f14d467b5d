#pragma once
/// The lobby's drawing toolkit: every lobby screen, the match-over, loading
/// and credits screens and the K-Bucks store overlay are drawn in immediate
/// mode through these routines into an ImGui draw list, and read the mouse
/// and keyboard from ImGui's input state. No ImGui window or widget is used;
/// each widget here is a few draw-list primitives and a hit test.
///
/// Positions and sizes are reference units of a 1920 x 1080 design: each
/// top-level screen calls `setReference` with the display size at the start
/// of its drawing, and the routines multiply by `scale`. Colours are four
/// floats (`Colour`: red, green, blue, alpha, 0..1).
///
/// Main thread only: the shared state below is unsynchronised, and the draw
/// lists and fonts handed in live for the current ImGui frame.

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrok::ui {

/// A rectangle in reference units.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

// Shared lobby state (main thread only).
inline float scale = 1;        ///< pixels per reference unit
inline float refWidth = 1920;  ///< display width in reference units
inline float refHeight = 1080; ///< display height in reference units
/// While set nothing counts as hovered (a modal overlay covers the widgets beneath).
inline bool hoverBlocked = false;
/// The friends panel's rectangle while it is open, all zero when closed.
inline Rect panelRect;
/// Set by the friends panel while it draws its own widgets.
inline bool insidePanel = false;
/// Id of the text field that has the keyboard focus, empty when none.
inline std::string focusedField;
/// Id of the widget whose hover sound played last, empty when none.
inline std::string lastHovered;
/// The friends list's scroll offset (reference units, 0 at the top).
inline float friendsScroll = 0;

/// A colour: red, green, blue and alpha, each 0..1.
struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

// Named colours of the lobby.
inline constexpr Colour gold{1.0f, 0.847f, 0.29f, 1.0f};
inline constexpr Colour white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Colour darkButton{0.0488f, 0.0488f, 0.0488f, 0.8f};
inline constexpr Colour darkButtonHovered{0.14f, 0.14f, 0.14f, 0.92f};
inline constexpr Colour darkText{0.09f, 0.09f, 0.09f, 1.0f};
inline constexpr Colour goodGreen{0.482f, 0.839f, 0.353f, 1.0f};
inline constexpr Colour badRed{1.0f, 0.6f, 0.5f, 1.0f};
inline constexpr Colour statBox{0.0413f, 0.0413f, 0.0413f, 0.85f};

/// The same colour with another alpha.
inline constexpr Colour withAlpha(const Colour& colour, float alpha) { return {colour.r, colour.g, colour.b, alpha}; }

/// Text alignment of the text routines: x is the left edge, the centre or the right edge.
enum Align : int { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

/// Sets `scale` = min(H / 1080, W / 1920) and the reference width and height from a display of W x H pixels
/// (a size of 0 or less keeps scale 1).
void setReference(float displayWidth, float displayHeight);

/// True when the mouse lies in the rectangle (edges included), nothing blocks hovering and the open friends
/// panel does not cover the mouse (unless the panel itself draws).
bool hovered(float x, float y, float w, float h);
/// Hovered and the left button went down this frame.
bool clicked(float x, float y, float w, float h);

/// Packs a colour for a draw list: red in the low byte, alpha in the high byte, each channel clamped to 0..1.
ImU32 rgba(float red, float green, float blue, float alpha);
inline ImU32 rgba(const Colour& c) { return rgba(c.r, c.g, c.b, c.a); }

void fillRect(ImDrawList* dl, float x, float y, float w, float h, const Colour& colour, float rounding);

/// Text with a drop shadow (black, 0.35 of the colour's alpha, 2 units down); y is the top of the text.
void text(ImDrawList* dl, ImFont* font, const std::string& text, float size, float x, float y, const Colour& colour,
          int alignment);
void textCentred(ImDrawList* dl, ImFont* font, const std::string& text, float size, float x, float y,
                 const Colour& colour);
void textRight(ImDrawList* dl, ImFont* font, const std::string& text, float size, float x, float y,
               const Colour& colour);
void textLeft(ImDrawList* dl, ImFont* font, const std::string& text, float size, float x, float y,
              const Colour& colour);
void goldText(ImDrawList* dl, ImFont* font, const std::string& text, float size, float x, float y, int alignment);
/// Width of a text at a reference size, in reference units.
float textWidth(ImFont* font, const std::string& text, float size);

/// The fill a button shows while hovered: dark button becomes dark button hovered, any other colour brightens.
Colour hoverFill(const Colour& fill);

/// The standard button: rounded rectangle, centred label, hover sound, "ui_click" on a click. True when clicked.
bool button(ImDrawList* dl, ImFont* font, const std::string& label, float x, float y, float w, float h,
            float textSize, const Colour& fill, const Colour& textColour);
/// As `button` when enabled; disabled it is drawn grey, never sounds and never clicks.
bool enabledButton(ImDrawList* dl, ImFont* font, const std::string& label, float x, float y, float w, float h,
                   float textSize, const Colour& fill, bool enabled, const Colour& textColour);
/// A rounded selectable label (tabs). Sets `clickedOut` and returns the width drawn, in reference units.
float pill(ImDrawList* dl, ImFont* font, const std::string& label, float x, float y, float h, float textSize,
           bool selected, bool& clickedOut, float padding, float minimumWidth);

/// Height of a text field, in reference units.
inline constexpr float textFieldHeight = 52;
/// A one-line text field of height 52 editing `buffer` (capacity in bytes, the terminator included). True in
/// the frame Enter is pressed in the focused field.
bool textField(ImDrawList* dl, ImFont* font, const char* id, char* buffer, std::size_t capacity, const char* hint,
               float x, float y, float w);

/// Plays "ui_hover" once each time the mouse enters the widget named `id`.
void hoverSound(const std::string& id, bool isHovered);

/// Decimal with "," between groups of three and "-" in front of a negative value.
std::string thousands(std::int32_t value);

} // namespace tavrok::ui
