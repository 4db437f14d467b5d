#include "game/match/building/BuildGrid.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tavrok {

const char* const kPieceKindNames[4] = {"wall", "floor", "stairs", "roof"};
const char* const kMaterialNames[3] = {"wood", "brick", "metal"};

namespace {

constexpr float kPlacement[12] = {90, 99, 110, 84, 93, 101, 84, 93, 101, 84, 93, 101};
constexpr float kFull[12] = {150, 300, 500, 140, 280, 460, 140, 280, 460, 140, 280, 460};
constexpr float kBuildTime[12] = {4, 11.5f, 24.5f, 3.5f, 12, 22.5f, 3.5f, 12, 22.5f, 3.5f, 12, 22.5f};

float tableValue(const float* table, int kind, int material) {
    if (kind < 0 || kind > 3 || material < 0 || material > 2)
        return 0.0f;
    return table[kind * 3 + material];
}

float wrapLevel(float v) { return std::fmod(std::fmod(v, kLevelHeight) + kLevelHeight, kLevelHeight); }

} // namespace

float placementHealth(int kind, int material) { return tableValue(kPlacement, kind, material); }
float fullHealth(int kind, int material) { return tableValue(kFull, kind, material); }
float buildTime(int kind, int material) { return tableValue(kBuildTime, kind, material); }

BuildSlot slotOf(const BuildPiece& p) { return BuildSlot{p.kind, p.rotation, p.cellX, p.level, p.cellZ, p.base}; }

PieceOrigin pieceOrigin(const BuildSlot& s) {
    const float x0 = float(s.cellX) * kCellSize;
    const float z0 = float(s.cellZ) * kCellSize;
    const float y = float(s.level) * kLevelHeight + s.base;
    if (s.kind == 0) {
        if (s.rotation == 0)
            return {{x0 + kHalfCell, y, z0}, 0.0f};
        return {{x0, y, z0 + kHalfCell}, kQuarterTurn};
    }
    if (s.kind == 2)
        return {{x0 + kHalfCell, y, z0 + kHalfCell}, float(s.rotation) * kQuarterTurn};
    return {{x0 + kHalfCell, y, z0 + kHalfCell}, 0.0f};
}

float centreLift(int kind) { return kind == 1 ? 0.0f : kind == 3 ? 0.96f : 1.92f; }

glm::vec3 pieceCentre(const BuildSlot& s) { return pieceOrigin(s).position + glm::vec3(0.0f, centreLift(s.kind), 0.0f); }

glm::mat4 pieceMatrix(const BuildSlot& s) {
    const PieceOrigin o = pieceOrigin(s);
    return glm::rotate(glm::translate(glm::mat4(1.0f), o.position), o.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::vec3 quarterTurnForward(int r) {
    const float a = float(r) * kQuarterTurn;
    return {-std::sin(a), 0.0f, -std::cos(a)};
}

int quarterTurnOf(float x, float z) {
    const float l = std::sqrt(x * x + z * z);
    if (l < 0.00001f)
        return 0;
    x /= l;
    z /= l;
    int best = 0;
    float bestDot = -std::sin(0.0f) * x - std::cos(0.0f) * z;
    for (int r = 1; r < 4; ++r) {
        const float a = float(r) * kQuarterTurn;
        const float dot = -std::sin(a) * x + -std::cos(a) * z;
        if (dot > bestDot) {
            bestDot = dot;
            best = r;
        }
    }
    return best;
}

std::array<BuildNode, 4> pieceNodes(const BuildSlot& s) {
    const int x = s.cellX, l = s.level, z = s.cellZ;
    if (s.kind == 0) {
        if (s.rotation == 0)
            return {BuildNode{x, l, z}, BuildNode{x + 1, l, z}, BuildNode{x, l + 1, z}, BuildNode{x + 1, l + 1, z}};
        return {BuildNode{x, l, z}, BuildNode{x, l, z + 1}, BuildNode{x, l + 1, z}, BuildNode{x, l + 1, z + 1}};
    }
    std::array<BuildNode, 4> nodes = {BuildNode{x, l, z}, BuildNode{x + 1, l, z}, BuildNode{x, l, z + 1},
                                      BuildNode{x + 1, l, z + 1}};
    if (s.kind == 2) {
        const glm::vec3 f = quarterTurnForward(s.rotation);
        for (BuildNode& n : nodes) {
            const float ox = n.x == x ? -0.5f : 0.5f;
            const float oz = n.z == z ? -0.5f : 0.5f;
            if (ox * f.x + oz * f.z > 0.0f)
                n.level += 1;
        }
    }
    return nodes;
}

std::string pieceKey(const BuildSlot& s) {
    char text[64];
    if (s.kind == 0)
        std::snprintf(text, sizeof text, "W%d|%d|%d|%d", s.rotation, s.cellX, s.level, s.cellZ);
    else if (s.kind == 1)
        std::snprintf(text, sizeof text, "F|%d|%d|%d", s.cellX, s.level, s.cellZ);
    else
        std::snprintf(text, sizeof text, "V|%d|%d|%d", s.cellX, s.level, s.cellZ);
    return text;
}

float gridBaseFromText(const char* text) {
    if (!text)
        return 0.0f;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v))
        return 0.0f;
    return wrapLevel(float(v));
}

int stairsSections(std::uint32_t variant, StairsSection out[2]) {
    constexpr float q = kQuarterTurn;
    switch (variant) {
    case 1:
        out[0] = {-1.28f, 0, 0, 5.12f, 2.56f, 0, 3.84f};
        return 1;
    case 2:
        out[0] = {1.28f, 0, 0, 5.12f, 2.56f, 0, 3.84f};
        return 1;
    case 3:
        out[0] = {0, 0, q, 5.12f, 5.12f, 0, 3.84f};
        return 1;
    case 4:
        out[0] = {0, 0, -q, 5.12f, 5.12f, 0, 3.84f};
        return 1;
    case 5:
        out[0] = {-1.28f, 0, 0, 5.12f, 2.56f, 0, 1.92f};
        out[1] = {1.28f, -1.28f, -q, 2.56f, 2.56f, 1.92f, 3.84f};
        return 2;
    case 6:
        out[0] = {1.28f, 0, 0, 5.12f, 2.56f, 0, 1.92f};
        out[1] = {-1.28f, -1.28f, q, 2.56f, 2.56f, 1.92f, 3.84f};
        return 2;
    default:
        out[0] = {0, 0, 0, 5.12f, 5.12f, 0, 3.84f};
        return 1;
    }
}

} // namespace tavrok
