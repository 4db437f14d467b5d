// The HUD's effects over the whole screen (storm tint and fog, damage flash, scope ring, damage direction), the
// texts that float over the world, the kill feed and the frame-rate meter.

#include "app/TavrokApp.h"
#include "game/front/hud/HudSections.h"
#include "game/match/Match.h"
#include "game/ui/HudRules.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrok {

namespace {

/// A horizontal or vertical band fading from `colour` at one edge to transparent at the other.
void hudEdgeBand(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, int fadeTo) {
    const ImU32 clear = colour & ~IM_COL32_A_MASK;
    // fadeTo: 0 fades to the right, 1 to the left, 2 downward, 3 upward.
    ImU32 ul = colour, ur = colour, br = colour, bl = colour;
    switch (fadeTo) {
    case 0: ur = br = clear; break;
    case 1: ul = bl = clear; break;
    case 2: bl = br = clear; break;
    default: ul = ur = clear; break;
    }
    dl->AddRectFilledMultiColor(a, b, ul, ur, br, bl);
}

} // namespace

void drawStormTint(HudFrame& f, float dt) {
    const Match& m = f.match;
    bool outside = f.viewed && outsideStorm(m.stormPhase, m.stormCentre, m.stormRadius,
                                            {f.viewed->position.x, f.viewed->position.z}, f.viewed->state);
    float fade = f.app.stormFade.step(outside, dt);
    f.app.renderer.fogOverride.color = {0.218f, 0.02f, 0.7f};
    f.app.renderer.fogOverride.density = 0.011f;
    f.app.renderer.fogOverride.amount = fade;
    if (fade <= 0.001f)
        return;
    f.dl->AddRectFilled({0, 0}, {f.w, f.h}, IM_COL32(128, 33, 230, int(26 * fade)));
    ImU32 side = IM_COL32(128, 33, 230, int(80 * fade));
    hudEdgeBand(f.dl, {0, 0}, {260 * f.s, f.h}, side, 0);
    hudEdgeBand(f.dl, {f.w - 260 * f.s, 0}, {f.w, f.h}, side, 1);
}

void drawDamageFlash(HudFrame& f) {
    float t = f.match.hurtFlash;
    if (!(t > 0))
        return;
    ImU32 colour = IM_COL32(230, 20, 13, damageFlashAlpha(t));
    float d = 220 * f.s;
    hudEdgeBand(f.dl, {0, 0}, {d, f.h}, colour, 0);
    hudEdgeBand(f.dl, {f.w - d, 0}, {f.w, f.h}, colour, 1);
    hudEdgeBand(f.dl, {0, 0}, {f.w, d}, colour, 2);
    hudEdgeBand(f.dl, {0, f.h - d}, {f.w, f.h}, colour, 3);
}

void drawScope(HudFrame& f) {
    float r1 = scopeRadius(f.h), r2 = std::hypot(f.w, f.h);
    const ImU32 black = IM_COL32(0, 0, 0, 255);
    for (int k = 0; k < 96; ++k) {
        float a0 = 2 * kHudPi * k / 96, a1 = 2 * kHudPi * (k + 1) / 96;
        ImVec2 i0{f.c.x + std::cos(a0) * r1, f.c.y + std::sin(a0) * r1};
        ImVec2 i1{f.c.x + std::cos(a1) * r1, f.c.y + std::sin(a1) * r1};
        ImVec2 o0{f.c.x + std::cos(a0) * r2, f.c.y + std::sin(a0) * r2};
        ImVec2 o1{f.c.x + std::cos(a1) * r2, f.c.y + std::sin(a1) * r2};
        f.dl->AddQuadFilled(i0, o0, o1, i1, black);
    }
    const ImU32 line = IM_COL32(0, 0, 0, 204);
    f.dl->AddLine({0, f.c.y}, {f.w, f.c.y}, line, 2 * f.s);
    f.dl->AddLine({f.c.x, 0}, {f.c.x, f.h}, line, 2 * f.s);
}

void drawDamageArc(HudFrame& f) {
    float t = f.match.hurtFlash;
    if (!(t > 0) || !f.local)
        return;
    const Fighter* attacker = fighterAt(f.match, f.local->killer);
    if (!attacker)
        return;
    glm::vec3 d = attacker->position - f.local->position;
    float a = damageArcAngle({d.x, d.z}, f.app.camera.yaw);
    if (!std::isfinite(a))
        return;
    f.dl->PathArcTo({f.c.x, f.c.y}, 92 * f.s, a - 0.32f, a + 0.32f, 16);
    f.dl->PathStroke(IM_COL32(255, 51, 38, damageArcAlpha(t)), 0, 8 * f.s);
}

void drawFloatingTexts(HudFrame& f) {
    for (const DamageText& text : f.match.damageTexts) {
        glm::vec4 clip = f.viewProjection * glm::vec4(text.position.x, text.position.y + 0.8f * text.age,
                                                      text.position.z, 1.0f);
        if (!(clip.w > 0.05f) || clip.z / clip.w >= 1)
            continue;
        float opacity = 0, size = 1;
        if (!floatingTextLook(text.age, opacity, size))
            continue;
        glm::vec2 at = clipToScreen(clip, f.w, f.h);
        if (!std::isfinite(at.x) || !std::isfinite(at.y))
            continue;
        float fontSize = 34 * text.scale * size;
        if (!(fontSize > 0) || !std::isfinite(fontSize))
            continue;
        ImU32 colour = IM_COL32(hudByte(text.colour.r), hudByte(text.colour.g), hudByte(text.colour.b),
                                hudByte(opacity * text.colour.a));
        f.p.text(fontSize, at.x, at.y, colour, text.text.c_str(), 1);
    }
}

void drawKillFeed(HudFrame& f) {
    // `feed` is newest first; the rows go oldest first, newest lowest.
    int n = std::min<int>(5, static_cast<int>(f.match.feed.size()));
    float y0 = f.h - 150 * f.s - 28 * f.s * n;
    for (int row = 0; row < n; ++row) {
        const FeedEntry& entry = f.match.feed[static_cast<size_t>(n - 1 - row)];
        int alpha = feedAlpha(entry.age);
        if (alpha < 0)
            continue;
        ImU32 colour = entry.mine ? IM_COL32(255, 216, 74, alpha) : IM_COL32(255, 255, 255, alpha);
        f.p.textAt(20, 28 * f.s, y0 + 28 * f.s * row, colour, entry.text.c_str());
    }
}

void drawFrameMeter(HudFrame& f, float dt, bool shown) {
    FrameRateMeter& meter = f.app.frameMeter;
    meter.measure(dt);
    if (!shown)
        return;
    float s = f.s;
    char fpsText[16], msText[24];
    std::snprintf(fpsText, sizeof fpsText, "%d", int(meter.fps + 0.5f));
    std::snprintf(msText, sizeof msText, "%.1f ms", meter.ms);
    float wF = f.p.width(24, fpsText), wL = f.p.width(15, "FPS"), wM = f.p.width(15, msText);
    ImVec2 a{16 * s, 12 * s}, b{16 * s + 130 * s + wF + wL + wM, 12 * s + 34 * s};
    f.dl->AddRectFilled(a, b, IM_COL32(12, 12, 12, 158), 14 * s);
    f.dl->AddRect(a, b, IM_COL32(255, 255, 255, 31), 14 * s, 0, 1.0f);
    f.dl->AddCircleFilled({32 * s, 29 * s}, 5.5f * s, fpsGradeColour(meter.fps), 12);
    const ImU32 label = IM_COL32(159, 180, 232, 255);
    f.p.textAt(24, 46 * s, 15 * s, IM_COL32_WHITE, fpsText);
    float x = 46 * s + wF + 8 * s;
    f.p.textAt(15, x, 26 * s, label, "FPS");
    x += wL + 8 * s;
    f.p.textAt(15, x, 26 * s, label, msText);
    float x0 = x + wM + 8 * s;
    for (int i = 0; i < meter.count; ++i) {
        float height = 0;
        ImU32 colour = 0;
        meterBar(meter.samples[i], height, colour);
        f.dl->AddRectFilled({x0 + i * s, 42 * s - height * s}, {x0 + (i + 1) * s, 42 * s}, colour);
    }
}

} // namespace tavrok
