// The island's two maps: the minimap in the HUD's top-right corner (360 m around the viewer) and the full-screen
// map of the whole island with its lettered grid, place names and closing hint. Both show the island picture on
// sea blue, the arena platform, the storm's circles and shading, the dashed path to the next circle, the bus
// route and the viewer's arrow. An index of the viewer or spectated fighter that names no fighter (online, before
// the first snapshot) draws no arrow, path or bus line.

#include "app/TavrokApp.h"
#include "game/front/hud/HudSections.h"
#include "game/match/Match.h"
#include "game/ui/HudPainter.h"
#include "game/ui/MapView.h"
#include "game/ui/PlaceNames.h"
#include "scene/Scene.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

ImVec2 mapPoint(glm::vec2 v) { return {v.x, v.y}; }

/// The world point (x, z) the map centres on and draws the arrow at; false when no fighter is there to show.
bool mapViewerPoint(Match& match, glm::vec2& p) {
    const Fighter* f = fighterAt(match, match.localIndex);
    if (!f)
        return false;
    if (f->state == StateEliminated) {
        // A spectate index that names no fighter counts as none.
        const Fighter* target = fighterAt(match, match.spectateIndex);
        p = target ? glm::vec2(target->position.x, target->position.z) : glm::vec2(f->position.x, f->position.z);
    } else if (f->state == StateBus) {
        float u = std::clamp(match.busTime * match.busSpeed / match.busRouteLength, 0.0f, 1.0f);
        if (!std::isfinite(u))
            u = 0;
        p = glm::vec2(match.busStart.x, match.busStart.z) +
            (glm::vec2(match.busEnd.x, match.busEnd.z) - glm::vec2(match.busStart.x, match.busStart.z)) * u;
    } else {
        p = {f->position.x, f->position.z};
    }
    return std::isfinite(p.x) && std::isfinite(p.y);
}

void drawMapPlaceNames(TavrokApp& app, ImDrawList* dl, const MapFrame& frame, float s, ImFont* font) {
    readMapLocations(mapLocations, mapLocationsPath(Scene::assetRoot()));
    PlaceLabelStack stack;
    const ImU32 outline = IM_COL32(16, 22, 34, 235);
    for (const MapLocation& place : mapLocations.places) {
        float h = placeNameSize(place.radius) * s;
        const char* name = place.name.c_str();
        float w = font->CalcTextSizeA(h, FLT_MAX, 0.0f, name).x;
        glm::vec2 anchor = frame.toScreen({place.x, place.z});
        float X = anchor.x - w / 2, Y = anchor.y + 4 * s;
        float y = stack.place(X, Y, w, h);
        float x = std::max(frame.left + 4 * s, X);
        x = std::min(x, frame.left + frame.side - w - 4 * s);
        float o = std::max(h * 0.085f, 1.0f);
        for (int j = 0; j < 8; ++j) {
            float a = j * 45 * kHudPi / 180;
            dl->AddText(font, h, {x + std::cos(a) * o, y + std::sin(a) * o + o / 2}, outline, name);
        }
        dl->AddText(font, h, {x, y}, IM_COL32_WHITE, name);
    }
    (void)app;
}

} // namespace

void TavrokApp::drawMap(ImDrawList* dl, float width, float height, bool full) {
    if (!match || !dl)
        return;
    Match& m = *match;
    float s = hudScale(width, height);
    ImFont* font = bodyFont ? bodyFont : ImGui::GetFont();
    glm::vec2 p{0, 0};
    bool hasViewer = mapViewerPoint(m, p);
    const Fighter* own = fighterAt(m, m.localIndex);
    MapFrame frame = full ? fullMapFrame(width, height, m.setup.mode, false,
                                         {m.platformSpot.x, m.platformSpot.z})
                          : minimapFrame(width, height, p);
    float x0 = frame.left, y0 = frame.top, S = frame.side;

    if (full) {
        for (int i = 6; i >= 1; --i) {
            float g = 2 * i * s;
            dl->AddRect({x0 - g, y0 - g}, {x0 + S + g, y0 + S + g}, IM_COL32(0, 0, 0, 4 + 5 * (6 - i)), 6 * s, 0,
                        4 * s);
        }
        dl->AddRect({x0 - 2 * s, y0 - 2 * s}, {x0 + S + 2 * s, y0 + S + 2 * s}, IM_COL32(10, 22, 44, 255), 4 * s, 0,
                    4 * s);
    }
    dl->PushClipRect({x0, y0}, {x0 + S, y0 + S}, true);
    dl->AddRectFilled({x0, y0}, {x0 + S, y0 + S}, IM_COL32(8, 66, 138, 255));
    if (std::uint64_t picture = iconTexture("__map"))
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(picture)),
                     mapPoint(frame.toScreen({-1000, -1000})), mapPoint(frame.toScreen({1000, 1000})));
    if (mapShowsArena(m.setup.mode, false)) {
        glm::vec2 a = frame.toScreen({m.platformSpot.x - 64, m.platformSpot.z - 64});
        glm::vec2 b = frame.toScreen({m.platformSpot.x + 64, m.platformSpot.z + 64});
        dl->AddRectFilled(mapPoint(a), mapPoint(b), IM_COL32(150, 156, 166, 255));
        dl->AddRect(mapPoint(a), mapPoint(b), IM_COL32(60, 66, 80, 255), 0, 0, 2 * s);
    }
    if (full) {
        for (int i = 1; i <= 7; ++i) {
            dl->AddLine({x0 + i * S / 8, y0}, {x0 + i * S / 8, y0 + S}, IM_COL32(255, 255, 255, 30), 1);
            dl->AddLine({x0, y0 + i * S / 8}, {x0 + S, y0 + i * S / 8}, IM_COL32(255, 255, 255, 30), 1);
        }
        for (int i = 0; i < 8; ++i) {
            char letter[2] = {char('A' + i), 0}, digit[2] = {char('1' + i), 0};
            dl->AddText(font, 17 * s, {x0 + (i + 0.5f) * S / 8 - 4.25f * s, y0 + 5 * s},
                        IM_COL32(255, 255, 255, 150), letter);
            dl->AddText(font, 17 * s, {x0 + 8 * s, y0 + (i + 0.5f) * S / 8 - 8.5f * s}, IM_COL32(255, 255, 255, 150),
                        digit);
        }
    }
    if (m.stormPhase >= 0) {
        glm::vec2 Q = frame.toScreen(m.stormCentre);
        float R = m.stormRadius * frame.k;
        if (R < 3 * S) {
            float T = std::max(1.5f * S, 400.0f);
            dl->PathArcTo(mapPoint(Q), R + T / 2, 0, 2 * kHudPi, 128);
            dl->PathStroke(IM_COL32(110, 40, 180, 90), ImDrawFlags_Closed, T);
        }
        dl->AddCircle(mapPoint(Q), R, IM_COL32(191, 89, 255, 242), 128, 4 * s);
        if (m.stormRadius > 0.5f)
            dl->AddCircle(mapPoint(frame.toScreen(m.stormTargetCentre)), m.stormTargetRadius * frame.k,
                          IM_COL32(255, 255, 255, 242), 128, (full ? 3 : 2) * s);
        glm::vec2 toViewer = p - m.stormTargetCentre;
        float d = std::sqrt(toViewer.x * toViewer.x + toViewer.y * toViewer.y);
        if (hasViewer && own && own->state != StateEliminated && d > m.stormTargetRadius) {
            glm::vec2 E = m.stormTargetCentre + toViewer * (m.stormTargetRadius / d);
            glm::vec2 A = frame.toScreen(p), B = frame.toScreen(E);
            float L = std::hypot(B.x - A.x, B.y - A.y);
            float dash = (full ? 9 : 6) * s;
            if (L > 0 && dash > 0 && L / dash < 100000)
                for (float t = 0; t < L; t += 2 * dash)
                    dl->AddLine(mapPoint(A + (B - A) * (t / L)), mapPoint(A + (B - A) * (std::min(t + dash, L) / L)),
                                IM_COL32(255, 255, 255, 235), (full ? 3 : 2) * s);
        }
    }
    if (hasViewer && own && !m.busDone && own->state == StateBus)
        dl->AddLine(mapPoint(frame.toScreen({m.busStart.x, m.busStart.z})), mapPoint(frame.toScreen({m.busEnd.x, m.busEnd.z})),
                    IM_COL32(255, 255, 255, 204), (full ? 4 : 3) * s);
    if (full)
        drawMapPlaceNames(*this, dl, frame, s, font);
    if (hasViewer) {
        glm::vec2 corners[4];
        mapArrow(frame.toScreen(p), (full ? 13 : 11) * s, camera.yaw, corners);
        const ImU32 gold = IM_COL32(255, 216, 74, 255);
        dl->AddTriangleFilled(mapPoint(corners[0]), mapPoint(corners[1]), mapPoint(corners[2]), gold);
        dl->AddTriangleFilled(mapPoint(corners[0]), mapPoint(corners[2]), mapPoint(corners[3]), gold);
        const ImVec2 outline[4] = {mapPoint(corners[0]), mapPoint(corners[1]), mapPoint(corners[2]), mapPoint(corners[3])};
        dl->AddPolyline(outline, 4, IM_COL32(13, 13, 13, 255), ImDrawFlags_Closed, 2 * s);
    }
    dl->PopClipRect();
    if (full) {
        dl->AddText(font, 22 * s, {x0 + 12 * s, y0 + S - 34 * s}, IM_COL32(0, 0, 0, 115), "M / ESC  close");
        dl->AddText(font, 22 * s, {x0 + 12 * s, y0 + S - 36 * s}, IM_COL32(255, 255, 255, 217), "M / ESC  close");
    }
}

} // namespace tavrok
