#include "game/ui/MapView.h"

#include "game/ui/HudPainter.h"

#include <algorithm>
#include <cmath>

namespace tavrok {

glm::vec2 mapToScreen(float left, float side, glm::vec2 centre, float pixelsPerMetre, float top, float x, float z) {
    return {left + side * 0.5f + (x - centre.x) * pixelsPerMetre, top + side * 0.5f + (z - centre.y) * pixelsPerMetre};
}

bool mapShowsArena(std::string_view mode, bool warmUp) { return !warmUp && (mode == "arena" || mode == "builder"); }

MapFrame minimapFrame(float width, float height, glm::vec2 viewer) {
    float s = hudScale(width, height);
    MapFrame frame;
    frame.side = 276 * s;
    frame.left = width - 292 * s;
    frame.top = 16 * s;
    frame.centre = viewer;
    frame.k = frame.side / 360;
    return frame;
}

MapFrame fullMapFrame(float width, float height, std::string_view mode, bool warmUp, glm::vec2 arenaSpot) {
    MapFrame frame;
    frame.side = 0.86f * std::min(width, height);
    frame.left = (width - frame.side) / 2;
    frame.top = (height - frame.side) / 2;
    frame.k = frame.side / 2000;
    if (mapShowsArena(mode, warmUp)) {
        frame.centre = arenaSpot / 2.0f;
        float reach = std::max(std::fabs(arenaSpot.x), std::fabs(arenaSpot.y)) / 2 + 750;
        frame.k = frame.side / (2 * reach);
    }
    return frame;
}

float placeNameSize(float radius) { return std::clamp(radius * 0.055f + 13, 15.0f, 23.0f); }

float PlaceLabelStack::place(float X, float Y, float w, float h) {
    static constexpr int kOffsets[5] = {0, 1, -1, 2, -2};
    for (int m : kOffsets) {
        Box box{X - 3, Y + m * (h + 3), X + w + 3, Y + m * (h + 3) + h};
        bool free = std::all_of(taken_.begin(), taken_.end(), [&](const Box& t) {
            return box.x1 < t.x0 || box.x0 > t.x1 || box.y1 < t.y0 || box.y0 > t.y1;
        });
        if (free) {
            taken_.push_back(box);
            return box.y0;
        }
    }
    return Y;
}

void mapArrow(glm::vec2 P, float a, float viewYaw, glm::vec2 corners[4]) {
    float theta = (viewYaw + 180) * 0.017453292f;
    float alpha = std::atan2(std::sin(theta), -std::cos(theta));
    float c = std::cos(alpha), sn = std::sin(alpha);
    const glm::vec2 shape[4] = {{0, -1.3f * a}, {0.85f * a, 0.9f * a}, {0, 0.4f * a}, {-0.85f * a, 0.9f * a}};
    for (int i = 0; i < 4; ++i)
        corners[i] = P + glm::vec2(shape[i].x * c - shape[i].y * sn, shape[i].x * sn + shape[i].y * c);
}

} // namespace tavrok
