#pragma once
/// The sections of one HUD frame: the frame's shared values (`HudFrame`,
/// built by `TavrokApp::drawHud` on its stack) and one function per section,
/// drawn in the frame's order. Internal to the HUD's source files; main
/// thread only; nothing here outlives the frame.

#include "game/ui/HudPainter.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

struct ImDrawList;

namespace tavrok {

inline constexpr float kHudPi = 3.14159265f;

class TavrokApp;
class Match;
struct Fighter;
struct WeaponDef;

/// The values every section of one frame shares.
struct HudFrame {
    TavrokApp& app;
    Match& match;
    ImDrawList* dl = nullptr;
    HudPainter& p;
    float w = 0, h = 0, s = 1; ///< display pixels and the HUD scale
    glm::vec2 c{0, 0};         ///< the screen centre
    Fighter* local = nullptr;  ///< this machine's fighter; null before it exists
    Fighter* viewed = nullptr; ///< the fighter the HUD shows (the spectated one, or `local`)
    bool viewedIsLocal = false;
    const WeaponDef* held = nullptr; ///< the viewed fighter's held weapon, or null
    glm::mat4 viewProjection{1.0f};  ///< the camera's, for the aspect width / max(height, 1)
};

/// The fighter at an index, or null when the index names none.
Fighter* fighterAt(Match& match, int index);
/// The catalogue weapon in the fighter's selected slot, or null.
const WeaponDef* heldWeaponOf(const TavrokApp& app, const Fighter& fighter);

void drawStormTint(HudFrame& f, float dt);
void drawDamageFlash(HudFrame& f);
void drawScope(HudFrame& f);
void drawDamageArc(HudFrame& f);
void drawFloatingTexts(HudFrame& f);
void drawKillFeed(HudFrame& f);
void drawFrameMeter(HudFrame& f, float dt, bool shown);
void drawCrosshair(HudFrame& f);
void drawBuildAids(HudFrame& f);
void drawVitals(HudFrame& f);
void drawHotbar(HudFrame& f);
void drawVehiclePanel(HudFrame& f);
void drawInteractionPrompt(HudFrame& f);
void drawStatus(HudFrame& f);
void drawSkyPrompt(HudFrame& f);
void drawBanners(HudFrame& f);

} // namespace tavrok
