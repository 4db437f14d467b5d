#pragma once
/// The island's build grid: cells of 5.12 m in x and z, levels of 3.84 m above the grid base, and the geometry
/// that turns a slot (kind, rotation, cell, level, base) into a world position, a matrix, its four grid nodes and
/// its compact text key. Pure functions on the match's records; any thread.

#include "game/match/Match.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <string>

namespace tavrok {

inline constexpr float kCellSize = 5.12f;
inline constexpr float kHalfCell = 2.56f;
inline constexpr float kLevelHeight = 3.84f;
inline constexpr float kQuarterTurn = 1.5707963f;

/// Kind and material names, indexed by kind (wall, floor, stairs, roof) and material (wood, brick, metal).
extern const char* const kPieceKindNames[4];
extern const char* const kMaterialNames[3];

/// Health at placement, full health and build time (seconds) of a kind and material; 0 for values out of range.
float placementHealth(int kind, int material);
float fullHealth(int kind, int material);
float buildTime(int kind, int material);

/// The slot of a piece (its first six fields).
BuildSlot slotOf(const BuildPiece& piece);

/// The anchor point (bottom centre) and the yaw (radians) of a slot.
struct PieceOrigin {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
};
PieceOrigin pieceOrigin(const BuildSlot& slot);
inline glm::vec3 pieceOriginOf(const BuildPiece& piece) { return pieceOrigin(slotOf(piece)).position; }
/// 0 for floors, 0.96 for roofs, 1.92 for walls and stairs.
float centreLift(int kind);
glm::vec3 pieceCentre(const BuildSlot& slot);
/// Translation to the origin times the rotation about +y by the yaw.
glm::mat4 pieceMatrix(const BuildSlot& slot);
/// The direction in which stairs of rotation r climb: (-sin(r pi/2), 0, -cos(r pi/2)).
glm::vec3 quarterTurnForward(int rotation);
/// The rotation 0..3 whose forward direction best matches the horizontal direction; 0 for a zero direction.
int quarterTurnOf(float x, float z);
/// The four grid points a slot touches.
std::array<BuildNode, 4> pieceNodes(const BuildSlot& slot);
/// The compact key of a slot's place: "W%d|%d|%d|%d", "F|%d|%d|%d" or "V|%d|%d|%d".
std::string pieceKey(const BuildSlot& slot);
/// The grid base a text names: ((v mod 3.84) + 3.84) mod 3.84; 0 for no number or one that is not finite.
float gridBaseFromText(const char* text);

/// One flight of stairs in the piece's frame: it climbs from `bottom` at local +z (run / 2) to `top` at -z.
struct StairsSection {
    float offsetX, offsetZ, yaw, run, width, bottom, top;
};
/// The one or two flights of a stairs edit variant (any unknown variant gives the whole stairs).
int stairsSections(std::uint32_t variant, StairsSection out[2]);

} // namespace tavrok
