// The in-match HUD's frame. One HUD frame decides which fighter it shows (this machine's fighter, or the one it
// spectates from 2.5 s after its elimination), builds the frame's painter and draws the sections in a fixed order
// so that later ones lie over earlier ones: storm tint and damage flash, scope, floating texts, the local
// fighter's aiming and building aids, the frame-rate meter, the minimap with the status line, the vehicle panel,
// the vitals, the kill feed, the hotbar group and interaction prompt, the sky-phase prompt, the banners and last
// the emote wheel. The HUD changes no match state; the only states it keeps are the storm tint's fade and the
// frame-rate meter's samples (members of the application, kept for the program's life).
//
// Online, the match's indices come from the server: before the first snapshot the local fighter may not exist yet,
// and a spectate target may name no fighter. Every section that needs a fighter skips itself then.

#include "app/TavrokApp.h"
#include "game/front/hud/HudSections.h"
#include "game/front/lobby/LobbyRules.h"
#include "game/match/Match.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

namespace tavrok {

void TavrokApp::drawHud(ImDrawList* list, float dt) {
    if (!match || !list)
        return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    drawHudFrame(list, display.x, display.y, dt);
}

void TavrokApp::drawHudFrame(ImDrawList* list, float width, float height, float dt) {
    Match& m = *match;
    float s = hudScale(width, height);
    HudPainter painter{*list, bodyFont, s};
    HudFrame f{*this, m, list, painter};
    f.w = width;
    f.h = height;
    f.s = s;
    f.c = {width / 2, height / 2};
    f.local = fighterAt(m, m.localIndex);
    f.viewed = f.local;
    if (f.local && f.local->state == StateEliminated && m.spectateTime > 2.5f)
        if (Fighter* target = fighterAt(m, m.spectateIndex))
            f.viewed = target;
    f.viewedIsLocal = f.viewed == f.local;
    f.viewProjection = camera.projection(width / std::max(height, 1.0f)) * camera.view();

    drawStormTint(f, dt);
    drawDamageFlash(f);
    if (f.viewed)
        f.held = heldWeaponOf(*this, *f.viewed);
    const bool localPlays = f.local && f.viewedIsLocal && f.local->state != StateEliminated;
    if (localPlays && f.local->aiming && f.held && f.held->scoped)
        drawScope(f);
    drawFloatingTexts(f);
    if (localPlays) {
        drawBuildAids(f);
        if (f.local->state == StateOnFoot && f.local->car < 0 && !f.local->building && !f.local->editing)
            drawCrosshair(f);
        drawDamageArc(f);
    }
    drawFrameMeter(f, dt, settings.showFps);
    drawMap(list, width, height, false);
    drawStatus(f);
    if (f.viewed) {
        drawVehiclePanel(f);
        drawVitals(f);
    }
    drawKillFeed(f);
    if (f.local && f.viewedIsLocal && f.local->state == StateOnFoot && f.local->car < 0) {
        drawHotbar(f);
        drawInteractionPrompt(f);
    }
    if (f.local) {
        drawSkyPrompt(f);
        drawBanners(f);
    }
    if (emoteWheelOpen)
        drawEmoteWheel(list, width, height);
}

int TavrokApp::nextEmoteClip() {
    std::array<std::string, 6> slots;
    std::copy(profile.emotes.begin(), profile.emotes.end(), slots.begin());
    int clip = -1;
    lobby::nextEmote(slots, [this](const std::string& id) { return catalog.cosmeticAnim(id); }, nextEmoteSlot, clip);
    return clip;
}

} // namespace tavrok
