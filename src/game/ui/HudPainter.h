#pragma once
/// The drawing conventions of the in-match HUD and the small routines that
/// carry them. Positions, sizes and font sizes of the HUD are reference
/// pixels of a 1920 x 1080 screen times the frame's HUD scale `s`; colours
/// are draw-list colours (red in the low byte, alpha in the high byte, as
/// IM_COL32 packs them).
///
/// `HudPainter` and `OverlayPrinter` are built on the stack for one frame;
/// they hold the draw list and font by reference and own nothing. Main
/// thread only (ImGui's draw lists belong to it).

#include <glm/vec3.hpp>
#include <imgui.h>

namespace tavrok {

/// The HUD scale of a display: min(height / 1080, width / 1920).
float hudScale(float width, float height);

/// The black shadow of a text colour: alpha x 45 / 100 (remainder dropped).
ImU32 hudShadowColour(ImU32 colour);

/// The unit view vector of a yaw and pitch in degrees: yaw 0, pitch 0 looks
/// along -z; (-sin a cos b, sin b, -cos a cos b).
glm::vec3 lookDirection(float yaw, float pitch);

/// Shadowed HUD text on one draw list with the HUD font.
struct HudPainter {
    ImDrawList& drawList;
    ImFont* font = nullptr; ///< the HUD font; ImGui's current font when null
    float s = 1;            ///< the frame's HUD scale

    /// Draws `text` at font size `size` x s with its top at y, starting at x
    /// (align 0), centred on x (1) or ending at x (2), over a shadow 2s right
    /// and down; returns the width in pixels (0 for an empty text).
    float text(float size, float x, float y, ImU32 colour, const char* text, int align) const;
    /// `text` with align 0.
    float textAt(float size, float x, float y, ImU32 colour, const char* text) const;
    /// Width in pixels of `text` at font size `size` x s.
    float width(float size, const char* text) const;
    /// Plain text without a shadow at a font size in pixels.
    void plain(float pixels, ImVec2 at, ImU32 colour, const char* text) const;
};

/// The line cursor of the profiler overlay: each line is printed without a
/// shadow at 15s, 12s right of the column's edge, and moves the cursor down.
struct OverlayPrinter {
    ImDrawList& drawList;
    ImFont* font = nullptr; ///< the overlay font; ImGui's current font when null
    float s = 1;
    float x = 0;    ///< left edge of the column, pixels
    float y = 0;    ///< top of the next line, pixels
    float step = 0; ///< line step, pixels

    /// Prints one formatted line (at most 159 characters; longer ones are
    /// cut) and returns the top of the following line.
    float line(ImU32 colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

} // namespace tavrok
