// The HUD's panels: the crosshair with the hit marker and the action bar, the build aids, the vitals, the hotbar
// with materials, ammunition and the held item, the vehicle panel, the interaction prompt, the status line under
// the minimap, the sky-phase prompt and the eliminated, spectating and victory banners.

#include "app/TavrokApp.h"
#include "game/data/Catalog.h"
#include "game/data/GameRandom.h"
#include "game/front/hud/HudSections.h"
#include "game/match/Match.h"
#include "game/ui/HudRules.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tavrok {

namespace {

constexpr ImU32 kHudOutline = IM_COL32(0, 0, 0, 153);
constexpr ImU32 kHudStroke = IM_COL32(255, 255, 255, 242);
constexpr ImU32 kHudYellow = IM_COL32(255, 216, 74, 255);
constexpr ImU32 kHudDark = IM_COL32(9, 9, 9, 178);

/// A colour of four floats 0..1, each channel rounded (NaN gives 0).
ImU32 packHudColour(glm::vec4 c) {
    auto byte = [](float v) { return hudByte(v + 0.5f / 255); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

/// The display name of a slot's weapon or item, empty when the catalogue has none.
std::string hudSlotName(const TavrokApp& app, const ItemSlot& slot) {
    if (slot.kind == 1)
        if (const WeaponDef* w = app.catalog.findWeapon(slot.id))
            return w->name;
    if (slot.kind == 2)
        if (const ItemDef* item = app.catalog.findItem(slot.id))
            return item->name;
    return "";
}

std::string hudSlotIcon(const TavrokApp& app, const ItemSlot& slot) {
    if (slot.kind == 1)
        if (const WeaponDef* w = app.catalog.findWeapon(slot.id))
            return w->icon;
    if (slot.kind == 2)
        if (const ItemDef* item = app.catalog.findItem(slot.id))
            return item->icon;
    return "";
}

/// Text measured at a reference size: width and line height in pixels.
ImVec2 measureHudText(const HudFrame& f, float size, const char* text) {
    ImFont* font = f.p.font ? f.p.font : ImGui::GetFont();
    return font->CalcTextSizeA(size * f.s, FLT_MAX, 0.0f, text);
}

void drawHudActionBar(HudFrame& f, const Fighter& L) {
    float p = -1;
    std::string text;
    if (L.useTime > 0) {
        p = std::min(1.0f, L.useTime / std::max(0.01f, L.useDuration));
        const ItemSlot& slot = L.slots[std::clamp(L.selectedSlot, 0, 4)];
        if (const ItemDef* item = slot.kind == 2 ? f.app.catalog.findItem(slot.id) : nullptr)
            text = item->name;
    } else if (L.reloadTime > 0) {
        p = 1 - L.reloadTime / std::max(0.01f, L.reloadDuration);
        text = "RELOADING";
    }
    if (!(p >= 0))
        return;
    float s = f.s;
    f.dl->AddRectFilled({f.c.x - 130 * s, f.c.y + 110 * s}, {f.c.x + 130 * s, f.c.y + 124 * s},
                        IM_COL32(0, 0, 0, 128), 6 * s);
    f.dl->AddRectFilled({f.c.x - 130 * s, f.c.y + 110 * s}, {f.c.x - 130 * s + p * 260 * s, f.c.y + 124 * s},
                        IM_COL32(123, 214, 90, 255), 6 * s);
    f.p.text(22, f.c.x, f.c.y + 80 * s, IM_COL32_WHITE, text.c_str(), 1);
}

} // namespace

Fighter* fighterAt(Match& match, int index) {
    if (index < 0 || index >= static_cast<int>(match.fighters.size()))
        return nullptr;
    return &match.fighters[static_cast<size_t>(index)];
}

const WeaponDef* heldWeaponOf(const TavrokApp& app, const Fighter& fighter) {
    if (fighter.selectedSlot < 0 || fighter.selectedSlot > 4)
        return nullptr;
    const ItemSlot& slot = fighter.slots[fighter.selectedSlot];
    return slot.kind == 1 ? app.catalog.findWeapon(slot.id) : nullptr;
}

void drawCrosshair(HudFrame& f) {
    const Fighter& L = *f.local;
    const WeaponDef* W = f.held;
    float s = f.s;
    ImVec2 c{f.c.x, f.c.y};
    if (W && W->scoped && L.aiming)
        return;
    if (!W) {
        f.dl->AddCircleFilled(c, 3.2f * s, kHudOutline, 16);
        f.dl->AddCircleFilled(c, 2.2f * s, kHudStroke, 16);
    } else if (W->kind == 2) {
        float spread = L.aiming ? W->aimSpread : W->hipSpread;
        float r = std::max(8 * s, spreadPixels(f.h, f.app.camera.fov, spread + L.bloom));
        f.dl->AddCircle(c, r, kHudOutline, 48, 4 * s);
        f.dl->AddCircle(c, r, kHudStroke, 48, 2 * s);
        f.dl->AddCircleFilled(c, 2 * s, kHudStroke, 12);
    } else {
        float g = crosshairGap(s, f.h, f.app.camera.fov, L.aiming, W->aimSpread, W->hipSpread, L.bloom);
        const glm::vec2 dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (glm::vec2 d : dirs) {
            ImVec2 a{c.x + g * d.x, c.y + g * d.y}, b{c.x + (g + 10 * s) * d.x, c.y + (g + 10 * s) * d.y};
            f.dl->AddLine(a, b, kHudOutline, 4 * s);
            f.dl->AddLine(a, b, kHudStroke, 2 * s);
        }
        f.dl->AddCircleFilled(c, 1.6f * s, kHudStroke, 12);
    }
    ImU32 colour = 0;
    float outer = 0;
    if (hitMarkerLook(f.match.hitMarkerTime, f.match.hitMarkerKind, colour, outer)) {
        const glm::vec2 diagonals[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
        for (glm::vec2 d : diagonals)
            f.dl->AddLine({c.x + 5 * s * d.x, c.y + 5 * s * d.y}, {c.x + outer * s * d.x, c.y + outer * s * d.y},
                          colour, 3 * s);
    }
    drawHudActionBar(f, L);
}

namespace {

/// The translucent outline of the piece the current build slot would place: blue on a free slot, red when the
/// last check gave a reason (any reason, shown or not).
void drawHudBuildGhost(HudFrame& f, const Fighter& L) {
    std::vector<glm::vec3> corners = pieceOutline(L.buildSlot);
    if (corners.empty())
        return;
    std::vector<glm::vec4> clip;
    clip.reserve(corners.size());
    for (const glm::vec3& corner : corners)
        clip.push_back(f.viewProjection * glm::vec4(corner, 1.0f));
    int edgeCount = 0;
    const int(*edges)[2] = ghostEdges(L.buildSlot.kind, edgeCount);
    GhostOutline outline =
        projectOutline(clip.data(), static_cast<int>(clip.size()), edges, edgeCount, f.w, f.h);
    const bool free = L.buildReason.empty();
    if (outline.hull.size() >= 3) {
        std::vector<ImVec2> points;
        for (glm::vec2 p : outline.hull)
            points.push_back({p.x, p.y});
        f.dl->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()),
                                  free ? IM_COL32(80, 170, 255, 58) : IM_COL32(255, 80, 70, 58));
    }
    const ImU32 edge = free ? IM_COL32(150, 215, 255, 235) : IM_COL32(255, 120, 100, 235);
    for (size_t i = 0; i + 1 < outline.segments.size(); i += 2)
        f.dl->AddLine({outline.segments[i].x, outline.segments[i].y},
                      {outline.segments[i + 1].x, outline.segments[i + 1].y}, edge, 2 * f.s);
}

} // namespace

void drawBuildAids(HudFrame& f) {
    Fighter& L = *f.local;
    float s = f.s;
    ImVec2 c{f.c.x, f.c.y};
    if (L.building && L.buildSlot.kind >= 0)
        drawHudBuildGhost(f, L);
    if (L.state == StateOnFoot && L.building) {
        f.dl->AddRect({c.x - 6.5f * s, c.y - 6.5f * s}, {c.x + 6.5f * s, c.y + 6.5f * s}, kHudOutline, 0, 0, 3 * s);
        f.dl->AddRect({c.x - 5 * s, c.y - 5 * s}, {c.x + 5 * s, c.y + 5 * s}, kHudStroke, 0, 0, 2 * s);
        f.p.text(22, c.x, c.y + 46 * s, IM_COL32(255, 106, 90, 255), buildNoticeText(L.buildReason), 1);
    }
    if (L.editing && L.editPiece >= 0 &&
        L.editPiece < static_cast<int>(f.match.pieces.size())) {
        f.dl->AddCircleFilled(c, 3.2f * s, kHudOutline, 12);
        f.dl->AddCircleFilled(c, 2.2f * s, kHudStroke, 12);
        f.p.text(22, c.x, f.h - 230 * s, IM_COL32(255, 230, 128, 255),
                 "EDIT:  CLICK / DRAG TILES  -  RELEASE TO CONFIRM  -  RIGHT CLICK RESETS", 1);
    }
    if (L.state != StateOnFoot || L.editing)
        return;
    glm::vec3 eye = f.app.camera.position;
    int target = f.match.editTarget(L, eye, lookDirection(f.app.camera.yaw, f.app.camera.pitch));
    if (target < 0 || target >= static_cast<int>(f.match.pieces.size()))
        return;
    int cost = f.match.repairCost(L, target);
    if (cost < 1)
        return;
    const BuildPiece& piece = f.match.pieces[static_cast<size_t>(target)];
    static const char* const words[3] = {"WOOD", "BRICK", "METAL"};
    int material = std::clamp(piece.material, 0, 2);
    std::string text = "[H]  REPAIR   " + std::to_string(cost) + " " + words[material] + "   (" +
                       std::to_string(vitalsNumber(std::trunc(piece.health))) + " / " +
                       std::to_string(vitalsNumber(std::trunc(piece.maxHealth))) + ")";
    text = f.app.gamepadPromptText(text);
    ImVec2 size = measureHudText(f, 20, text.c_str());
    f.dl->AddRectFilled({c.x - size.x / 2 - 14 * s, c.y + 78 * s}, {c.x + size.x / 2 + 14 * s, c.y + 94 * s + size.y},
                        IM_COL32(15, 15, 15, 199), 10 * s);
    const int held[3] = {L.wood, L.brick, L.metal};
    f.p.text(20, c.x, c.y + 86 * s, held[material] < cost ? IM_COL32(255, 106, 90, 255) : IM_COL32_WHITE,
             text.c_str(), 1);
}

void drawVitals(HudFrame& f) {
    const Fighter& V = *f.viewed;
    if (V.state == StateBus || V.state == StateEliminated)
        return;
    float s = f.s;
    ImVec2 P{98 * s, f.h - 128 * s};
    if (staminaShown(V.stamina, V.sprinting)) {
        float fill = std::clamp(V.stamina / 100, 0.0f, 1.0f);
        f.dl->AddRectFilled(P, {P.x + 228 * s, P.y + 9 * s}, kHudDark);
        if (fill > 0)
            f.dl->AddRectFilled({P.x + 2 * s, P.y + 2 * s}, {P.x + 2 * s + fill * 224 * s, P.y + 7 * s},
                                staminaFillColour(V.stamina, V.staminaDelay));
    }
    float shield = std::clamp(V.shield / 100, 0.0f, 1.0f);
    f.dl->AddRectFilled({P.x, P.y + 14 * s}, {P.x + 380 * s, P.y + 38 * s}, kHudDark);
    f.dl->AddRectFilled({P.x + 3 * s, P.y + 17 * s}, {P.x + 3 * s + shield * 374 * s, P.y + 35 * s},
                        IM_COL32(67, 168, 255, 255));
    for (int k = 1; k <= 3; ++k)
        f.dl->AddLine({P.x + 95 * s * k, P.y + 16 * s}, {P.x + 95 * s * k, P.y + 36 * s}, IM_COL32(9, 9, 9, 204),
                      2 * s);
    float health = std::clamp(V.health / 100, 0.0f, 1.0f);
    f.dl->AddRectFilled({P.x, P.y + 50 * s}, {P.x + 380 * s, P.y + 84 * s}, kHudDark);
    f.dl->AddRectFilled({P.x + 3 * s, P.y + 53 * s}, {P.x + 3 * s + health * 374 * s, P.y + 81 * s},
                        healthFillColour(V.health));
    f.dl->AddRectFilled({P.x + 3 * s, P.y + 53 * s}, {P.x + 3 * s + health * 374 * s, P.y + 61 * s},
                        IM_COL32(255, 255, 255, 56));
    f.p.textAt(26, 28 * s, P.y + 8 * s, IM_COL32(191, 230, 255, 255), std::to_string(vitalsNumber(V.shield)).c_str());
    f.p.textAt(30, 28 * s, P.y + 48 * s, IM_COL32(217, 255, 201, 255),
               std::to_string(vitalsNumber(V.health)).c_str());
}

namespace {

void drawHudBuildSlots(HudFrame& f, const Fighter& L, float R, float B) {
    float s = f.s;
    static const char* const keys[4] = {"Q", "X", "C", "V"};
    for (int i = 0; i < 4; ++i) {
        float x = R - 84 * s * (4 - i) - 6 * s * (3 - i);
        float y = B - 84 * s - (i == L.buildKind ? 10 * s : 0);
        ImVec2 a{x, y}, b{x + 84 * s, y + 84 * s};
        if (i == L.buildKind) {
            f.dl->AddRectFilled(a, b, IM_COL32(42, 85, 216, 255), 10 * s);
            f.dl->AddRect(a, b, kHudYellow, 10 * s, 0, 4 * s);
        } else {
            f.dl->AddRectFilled(a, b, IM_COL32(17, 17, 17, 178), 10 * s);
            f.dl->AddRect(a, b, IM_COL32(255, 255, 255, 51), 10 * s, 0, 2 * s);
        }
        const ImU32 icon = IM_COL32(235, 242, 255, 240);
        ImVec2 q{x + 42 * s, y + 46.2f * s};
        float k = 0.28f * 84 * s;
        auto at = [&](float u, float v) { return ImVec2{q.x + k * u, q.y + k * v}; };
        switch (i) {
        case 0: f.dl->AddRectFilled(at(-1, -0.85f), at(1, 0.85f), icon, 3 * s); break;
        case 1: f.dl->AddQuadFilled(at(-1.1f, 0.35f), at(-0.4f, -0.45f), at(1.1f, -0.45f), at(0.4f, 0.35f), icon); break;
        case 2:
            for (int j = 0; j < 4; ++j) {
                float left = q.x - k + 0.5f * k * j, bottom = q.y + 0.8f * k;
                f.dl->AddRectFilled({left, bottom - 0.42f * k * (j + 1)}, {left + 0.5f * k, bottom}, icon);
            }
            break;
        default: f.dl->AddTriangleFilled(at(-1.1f, 0.6f), at(0, -0.8f), at(1.1f, 0.6f), icon); break;
        }
        f.p.textAt(16, x + 6 * s, y, IM_COL32(255, 230, 128, 255), keys[i]);
    }
}

void drawHudInventorySlots(HudFrame& f, const Fighter& L, float R, float B) {
    static const glm::vec4 shades[6] = {{0.302f, 0.329f, 0.361f, 1}, {0.133f, 0.384f, 0.102f, 1},
                                        {0.071f, 0.247f, 0.522f, 1}, {0.29f, 0.078f, 0.471f, 1},
                                        {0.478f, 0.227f, 0.02f, 1},  {0.478f, 0.361f, 0, 1}};
    float s = f.s;
    for (int j = -1; j <= 4; ++j) {
        bool selected = j == L.selectedSlot;
        float x = R - 76 * s * (5 - j) - 6 * s * (4 - j);
        float y = B - 76 * s - (selected ? 10 * s : 0);
        ImVec2 a{x, y}, b{x + 76 * s, y + 76 * s};
        if (j < 0) {
            f.dl->AddRectFilled(a, b, IM_COL32(36, 36, 36, 217), 10 * s);
            f.dl->AddRect(a, b, selected ? kHudYellow : IM_COL32(255, 255, 255, 64), 10 * s, 0, 3 * s);
            f.p.text(13, x + 38 * s, y + 26 * s, IM_COL32_WHITE, "PICK", 1);
            f.p.textAt(16, x + 5 * s, y, IM_COL32_WHITE, "F");
            continue;
        }
        const ItemSlot& slot = L.slots[j];
        if (slot.kind == 1 || slot.kind == 2) {
            int rarity = std::clamp(slot.rarity, 0, 5);
            glm::vec4 rarityColour = rarityColor(rarity);
            f.dl->AddRectFilled(a, b, packHudColour(0.65f * shades[rarity] + 0.35f * rarityColour), 10 * s);
            f.dl->AddRect(a, b, selected ? kHudYellow : packHudColour(rarityColour), 10 * s, 0, selected ? 4 * s : 3 * s);
            std::string icon = hudSlotIcon(f.app, slot);
            if (std::uint64_t texture = icon.empty() ? 0 : f.app.iconTexture(icon))
                f.dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                               {x + 4 * s, y + 8 * s}, {x + 72 * s, y + 68 * s});
            std::string amount = slot.kind == 1 ? std::to_string(slot.magazine) : "x" + std::to_string(slot.count);
            f.p.text(18, x + 72 * s, y + 50 * s, IM_COL32_WHITE, amount.c_str(), 2);
        } else {
            f.dl->AddRectFilled(a, b, IM_COL32(17, 17, 17, 140), 10 * s);
            f.dl->AddRect(a, b, selected ? kHudYellow : IM_COL32(255, 255, 255, 38), 10 * s, 0,
                          selected ? 3 * s : 2 * s);
        }
        f.p.textAt(16, x + 5 * s, y, IM_COL32_WHITE, std::to_string(j + 1).c_str());
    }
}

} // namespace

void drawHotbar(HudFrame& f) {
    const Fighter& L = *f.local;
    float s = f.s;
    float R = f.w - 24 * s, B = f.h - 24 * s;
    if (L.building)
        drawHudBuildSlots(f, L, R, B);
    else
        drawHudInventorySlots(f, L, R, B);

    float T = B - 76 * s - 18 * s;
    const int counts[3] = {L.wood, L.brick, L.metal};
    const ImU32 swatches[3] = {IM_COL32(214, 143, 77, 255), IM_COL32(209, 102, 71, 255), IM_COL32(153, 173, 199, 255)};
    float mx = R - 86 * s;
    for (int k = 0; k < 3; ++k) {
        float y = T - 30 * s * (3 - k);
        f.dl->AddRectFilled({mx, y + 4 * s}, {mx + 22 * s, y + 26 * s}, swatches[k]);
        std::string count = std::to_string(counts[k]);
        if (k == L.buildMaterial)
            f.p.textAt(28, mx + 30 * s, y - 2 * s, kHudYellow, count.c_str());
        else
            f.p.textAt(24, mx + 30 * s, y, IM_COL32_WHITE, count.c_str());
    }

    static const struct {
        const char* name;
        unsigned rgb;
    } classes[5] = {{"light", 0x7FD8FF}, {"medium", 0x7BD65A}, {"heavy", 0xC0573A}, {"shells", 0xE8463A},
                    {"rockets", 0xFF9A2E}};
    int rows = 0;
    for (const auto& ammo : classes) {
        auto it = L.ammo.find(ammo.name);
        rows += it != L.ammo.end() && it->second >= 1;
    }
    float u = R - 134 * s;
    float y = T - 32 * s * rows;
    for (const auto& ammo : classes) {
        auto it = L.ammo.find(ammo.name);
        if (it == L.ammo.end() || it->second < 1)
            continue;
        const ImU32 casing = IM_COL32(28, 26, 34, 255);
        const ImU32 colour = IM_COL32((ammo.rgb >> 16) & 0xFF, (ammo.rgb >> 8) & 0xFF, ammo.rgb & 0xFF, 255);
        f.dl->AddRectFilled({u + 9 * s, y + 10 * s}, {u + 21 * s, y + 28 * s}, casing, 2 * s);
        f.dl->AddRectFilled({u + 10.5f * s, y + 11.5f * s}, {u + 19.5f * s, y + 26.5f * s},
                            std::string_view(ammo.name) == "shells" ? IM_COL32(214, 58, 44, 255)
                                                                    : IM_COL32(226, 179, 60, 255),
                            1 * s);
        f.dl->AddCircleFilled({u + 15 * s, y + 10 * s}, 5.5f * s, casing, 12);
        f.dl->AddCircleFilled({u + 15 * s, y + 10 * s}, 4 * s, colour, 12);
        f.p.text(22, u - 6 * s, y + 3 * s, IM_COL32_WHITE, std::to_string(it->second).c_str(), 2);
        y += 32 * s;
    }

    float xr = rows > 0 ? R - 202 * s : R - 104 * s;
    std::string name = L.selectedSlot == -1 ? "Harvesting Tool"
                       : L.selectedSlot >= 0 && L.selectedSlot <= 4 ? hudSlotName(f.app, L.slots[L.selectedSlot])
                                                                     : "";
    const WeaponDef* weapon = heldWeaponOf(f.app, L);
    if (weapon) {
        auto it = L.ammo.find(weapon->ammo);
        std::string reserve = "  " + std::to_string(it == L.ammo.end() ? 0 : it->second);
        float wr = f.p.text(26, xr, T - 34 * s, IM_COL32(200, 212, 255, 255), reserve.c_str(), 2);
        f.p.text(44, xr - wr, T - 50 * s, IM_COL32_WHITE, std::to_string(L.slots[L.selectedSlot].magazine).c_str(),
                 2);
        f.p.text(22, xr, T - 80 * s, IM_COL32_WHITE, name.c_str(), 2);
    } else if (!name.empty()) {
        f.p.text(22, xr, T - 30 * s, IM_COL32_WHITE, name.c_str(), 2);
    }
}

void drawVehiclePanel(HudFrame& f) {
    const Fighter& V = *f.viewed;
    if (V.car < 0 || V.car >= static_cast<int>(f.match.cars.size()))
        return;
    const Car& car = f.match.cars[static_cast<size_t>(V.car)];
    float s = f.s;
    ImVec2 P{98 * s, f.h - 220 * s};
    std::string title = std::string(car.kind == 0 ? "Sports Car" : "Police Car") +
                        (V.seat == 1 ? "   -   PASSENGER" : "   -   DRIVER");
    f.p.textAt(22, P.x, P.y, IM_COL32_WHITE, title.c_str());
    float health = carHealthFraction(car.kind, car.health);
    f.dl->AddRectFilled({P.x, P.y + 30 * s}, {P.x + 380 * s, P.y + 46 * s}, kHudDark);
    f.dl->AddRectFilled({P.x + 2 * s, P.y + 32 * s}, {P.x + 2 * s + health * 376 * s, P.y + 44 * s},
                        health > 0.35f ? IM_COL32(232, 232, 232, 255) : IM_COL32(255, 122, 60, 255));
    if (car.kind == 0) {
        f.dl->AddRectFilled({P.x, P.y + 52 * s}, {P.x + 228 * s, P.y + 61 * s}, kHudDark);
        float nitro = std::isfinite(car.nitro) ? car.nitro : 0;
        f.dl->AddRectFilled({P.x + 2 * s, P.y + 54 * s}, {P.x + 2 * s + 224 * s * nitro / 100, P.y + 59 * s},
                            car.boosting ? IM_COL32(255, 162, 58, 255) : IM_COL32(79, 208, 255, 255));
        f.p.textAt(14, P.x + 236 * s, P.y + 49 * s, IM_COL32(159, 180, 232, 255), "NITRO  [SHIFT]");
    }
    if (f.viewedIsLocal)
        f.p.text(18, f.c.x, f.h - 230 * s, IM_COL32(255, 255, 255, 220),
                 "W / S  DRIVE    A / D  STEER    SPACE  HANDBRAKE    E  GET OUT", 1);
}

void drawInteractionPrompt(HudFrame& f) {
    const Fighter& L = *f.local;
    if (f.match.prompt.empty() || L.state == StateEliminated)
        return;
    std::string label;
    int n = -1;
    splitPrompt(f.match.prompt, label, n);
    std::string shown = f.app.gamepadPromptText(label);
    ImVec2 size = measureHudText(f, 22, shown.c_str());
    float s = f.s;
    ImVec2 a{f.c.x + 60 * s, f.c.y + 40 * s}, b{f.c.x + 60 * s + size.x + 28 * s, f.c.y + 40 * s + size.y + 22 * s};
    f.dl->AddRectFilled(a, b, IM_COL32(15, 15, 15, 199), 10 * s);
    f.dl->AddRect(a, b, n >= 0 && n <= 5 ? packHudColour(rarityColor(n)) : kHudYellow, 10 * s, 0, 2 * s);
    f.p.textAt(22, f.c.x + 74 * s, f.c.y + 50 * s, IM_COL32_WHITE, shown.c_str());
    float progress = f.match.promptHold;
    if (progress > 0)
        f.dl->AddRectFilled({f.c.x + 66 * s, b.y - 7 * s},
                            {f.c.x + 66 * s + (size.x + 16 * s) * std::min(1.0f, progress), b.y - 3 * s}, kHudYellow,
                            2 * s);
}

void drawStatus(HudFrame& f) {
    float s = f.s;
    float x = f.w - 292 * s, y0 = 298 * s;
    x += f.p.textAt(18, x, y0 + 8 * s, IM_COL32(207, 224, 255, 255), "ALIVE") + 8 * s;
    x += f.p.textAt(28, x, y0, IM_COL32_WHITE, std::to_string(f.match.aliveCount()).c_str()) + 14 * s;
    x += f.p.textAt(18, x, y0 + 8 * s, IM_COL32(255, 208, 192, 255), "ELIMS") + 8 * s;
    f.p.textAt(28, x, y0, IM_COL32_WHITE, std::to_string(f.viewed ? f.viewed->eliminations : 0).c_str());

    const Match& m = f.match;
    StatusBannerInput in;
    in.warmUp = false; // the match has no warm-up phase of its own yet
    in.mode = m.setup.mode;
    in.stormPhase = m.stormPhase;
    in.stormShrinking = m.stormShrinking != 0;
    in.stormRadius = m.stormRadius;
    std::string clock = formatClock(m.stormTimeLeft());
    in.clock = clock;
    in.localState = f.local ? f.local->state : StateOnFoot;
    std::string banner = statusBanner(in);
    f.p.textAt(22, f.w - 292 * s, y0 + 40 * s, IM_COL32(230, 200, 255, 255), banner.c_str());
}

void drawSkyPrompt(HudFrame& f) {
    const Fighter& L = *f.local;
    float height = 0;
    if (L.state == StateSkydive || L.state == StateGlide)
        height = L.position.y - f.match.groundHeight(L.position.x, L.position.z);
    std::string text = skyPrompt(L.state, f.match.busJumpDelay - f.match.matchTime, height);
    if (text.empty())
        return;
    text = f.app.gamepadPromptText(text);
    f.p.text(34, f.c.x, f.h - 230 * f.s, IM_COL32_WHITE, text.c_str(), 1);
}

void drawBanners(HudFrame& f) {
    const Fighter& L = *f.local;
    float s = f.s;
    if (L.state == StateEliminated) {
        std::string title = "#" + std::to_string(L.placement) + "  ELIMINATED";
        f.p.text(46, f.c.x, f.c.y - 230 * s, IM_COL32(255, 216, 74, 255), title.c_str(), 1);
        if (!f.viewedIsLocal) {
            std::string line = "SPECTATING " + f.viewed->name + "   -   ESC: menu";
            f.p.text(26, f.c.x, f.h - 200 * s, IM_COL32_WHITE, line.c_str(), 1);
        }
    } else if (f.match.matchOver) {
        float t = std::clamp(2 * f.app.matchOverTimer, 0.0f, 1.0f);
        f.p.text((1.3f - 0.3f * t) * 46, f.c.x, f.c.y - 230 * s, IM_COL32(255, 216, 74, int(t * 255)),
                 "#1 VICTORY TAVROK", 1);
    }
}

} // namespace tavrok
