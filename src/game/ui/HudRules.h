#pragma once
/// The rules of the in-match HUD that are plain arithmetic on the frame's
/// values: which colour a bar takes, how a timer fades a marker, where the
/// kill feed's rows go, how a projected outline is cut at the camera plane,
/// and the frame-rate meter and storm fade that live for the program. The
/// HUD screens read the match and call these; keeping them here lets them be
/// checked without an application. Sizes are pixels for the given HUD scale
/// `s`; colours are draw-list colours (IM_COL32). Main thread for the kept
/// states; the rest are pure.

#include "game/ui/HudState.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavrok {

/// A colour channel or alpha of 0..1 as a byte: int(v x 255) within 0..255; NaN gives 0.
int hudByte(float value);

// ---- status line and prompts ---------------------------------------------------------------------------------

/// What the status banner under the minimap depends on.
struct StatusBannerInput {
    bool warmUp = false;
    bool busCountdownKnown = false; ///< an online client with a bus countdown of 0 or more
    float busCountdown = 0;         ///< seconds
    std::string_view mode;
    int stormPhase = -1;
    bool stormShrinking = false;
    float stormRadius = 0;   ///< metres
    std::string_view clock;  ///< time to the end of the shrink, or to the next one, as "m:ss"
    int localState = 0;      ///< the local fighter's state
};

/// The banner text; empty when none applies.
std::string statusBanner(const StatusBannerInput& in);

/// The sky-phase prompt of the local fighter: on the bus the doors' count or
/// the jump key, skydiving and gliding the height (whole metres, 0 when not
/// positive); empty for other states.
std::string skyPrompt(int state, float doorsOpenIn, float heightAboveGround);

// ---- vitals ----------------------------------------------------------------------------------------------------

/// A vitals number: rounded up ("100.2" shows 101).
int vitalsNumber(float value);
/// Health fill: green above 35, else red.
ImU32 healthFillColour(float health);
/// Whether the stamina bar shows: below 99.5 or while sprinting.
bool staminaShown(float stamina, bool sprinting);
/// Stamina fill: orange while the regeneration delay runs below 20, else yellow.
ImU32 staminaFillColour(float stamina, float staminaDelay);

// ---- crosshair, hit marker -------------------------------------------------------------------------------------

/// Distance in pixels from the centre at which an angle in degrees is drawn
/// for a display `height` pixels high and a vertical field of view in degrees.
float spreadPixels(float height, float fovDegrees, float angleDegrees);
/// The gap of the crosshair's ticks: never closer than 4s.
float crosshairGap(float s, float height, float fovDegrees, bool aiming, float aimSpread, float hipSpread,
                   float bloom);

/// The hit marker of a timer t (seconds left) and kind: false when none;
/// else its colour (alpha int(min(1, 4 t) x 255)) and the outer end of its
/// strokes in reference pixels along each axis (the inner end is 5).
bool hitMarkerLook(float t, int kind, ImU32& colour, float& outer);

// ---- build ghost -----------------------------------------------------------------------------------------------

/// The edges of a piece outline: 12 for walls, floors and stairs (8 corners), 8 for a roof (5 corners).
const int (*ghostEdges(int kind, int& count))[2];

/// A projected outline: the segments on screen and the points of its fill.
struct GhostOutline {
    std::vector<glm::vec2> segments; ///< pairs of end points
    std::vector<glm::vec2> hull;     ///< the fill polygon; fewer than three points: no fill
};

/// Projects clip-space corners (w at or below `cut` is behind the camera)
/// onto a width x height screen, cutting edges at w = cut.
GhostOutline projectOutline(const glm::vec4* clip, int corners, const int (*edges)[2], int edgeCount, float width,
                            float height, float cut = 0.06f);

/// The convex hull of points (sorted by x then y; collinear points dropped).
std::vector<glm::vec2> convexHull(std::vector<glm::vec2> points);

/// The screen point of a clip point.
glm::vec2 clipToScreen(const glm::vec4& clip, float width, float height);

/// The shown text of a build notice ("mats" -> "NOT ENOUGH MATERIALS"); empty for others.
const char* buildNoticeText(std::string_view notice);

/// The edit tiles of a piece kind: wall 0..8, floor 0..3, stairs 0..8 without 4, roof none.
std::vector<int> editTiles(int kind);

// ---- screen effects --------------------------------------------------------------------------------------------

/// Whether the viewed fighter gets the storm tint: a phase has begun, it is
/// farther than the radius from the centre and neither on the bus nor out.
bool outsideStorm(int stormPhase, glm::vec2 stormCentre, float stormRadius, glm::vec2 position, int state);

/// Alpha of the damage flash at hurt time t: 150 at 1.6 t >= 1, else int(150 x 1.6 t).
int damageFlashAlpha(float t);
/// Alpha of the damage direction arc: 217 scaled the same way.
int damageArcAlpha(float t);
/// Screen angle (radians, y down, -pi/2 up) of the arc for an attacker offset (x, z) and the camera's view yaw.
float damageArcAngle(glm::vec2 offset, float viewYaw);
/// Inner radius of the scope ring: 0.42 of the height.
float scopeRadius(float height);

// ---- floating texts and kill feed ------------------------------------------------------------------------------

/// A floating text's opacity and size factor at an age; false when it is gone.
bool floatingTextLook(float age, float& opacity, float& sizeFactor);
/// A kill feed line's alpha at an age: 255 before 6 s, fading to 0 at 7 s; -1 once not drawn.
int feedAlpha(float age);

// ---- vehicle panel and prompts ---------------------------------------------------------------------------------

/// Splits "label|n" into the label and the colour number (atoi; -1 when there is no "|").
void splitPrompt(const std::string& prompt, std::string& label, int& colourNumber);

/// A car's health share of its kind's full health (720 sports car, 950 others), within 0..1.
float carHealthFraction(int kind, float health);

// ---- emote wheel -----------------------------------------------------------------------------------------------

/// An emote's label: upper case (ASCII letters), over 13 characters cut to 12 and ".".
std::string emoteLabel(const std::string& displayName);

// ---- frame-rate meter ------------------------------------------------------------------------------------------

/// The grade colour of a frame rate: good at 55 and above, middle at 30, else bad.
ImU32 fpsGradeColour(float fps);
/// One bar of the graph for a frame time in ms: its height in reference pixels and colour (alpha 220).
void meterBar(float ms, float& height, ImU32& colour);

} // namespace tavrok
