#pragma once
/// Build piece definitions: the kinds of piece that players place on a build grid (wall, floor, ramp, roof),
/// their thickness and the grid of cells an edit may take out. The four built-in pieces, the pieces scripts
/// define, the lookup by name (case blind) and the names of the three build materials.
///
/// Pieces have no files. The table of script-made pieces is the game thread's; it is emptied with the other
/// script-made definitions (`clearDefinitions`, Definitions.h).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace GameFramework {

enum class PieceShape : std::uint8_t { Wall = 0, Floor = 1, Ramp = 2, Roof = 3 };

struct PieceDef {
    std::string id; ///< the name it is stored under and found by
    PieceShape shape = PieceShape::Wall;
    float thickness = 0.2f; ///< metres
    std::int32_t edit_columns = 3; ///< of the edit grid; 0: not editable
    std::int32_t edit_rows = 3;
    std::int32_t edit_min_cells = 1; ///< fewest cells an edit must leave (below 1 counts as 1)
};

/// The most cells an edit grid may have: an edit is a 32-bit mask, one bit per cell.
constexpr std::int32_t kMaxEditCells = 32;

/// The built-in pieces "Wall", "Floor", "Ramp" and "Roof", made on first use and kept until the process ends.
const std::vector<PieceDef>& builtinPieces();
/// The piece whose name equals `name` without regard to ASCII case: script-made pieces first, in byte order of
/// their names, then the built-in "Wall", "Floor", "Ramp" and "Roof". Null when none has it. The pointer stays
/// valid until the script-made pieces are cleared or that name is defined again.
const PieceDef* pieceDefinitions(const std::string& name);
/// Reads a JSON value over `piece`, which is not reset first; false with the reason in `error` (when given): "a
/// piece is an object", "an edit grid has at most 32 cells", or the JSON library's text for a value of the
/// wrong type.
bool readPiece(const nlohmann::json& source, PieceDef& piece, std::string* error = nullptr);
/// Stores a copy among the script-made pieces, its grid held to 8 columns and 4 rows (a negative count is 0). A
/// piece without a name is ignored.
void definePiece(const PieceDef& piece);
/// Forgets every script-made piece.
void clearDefinedPieces();
/// "Wood", "Stone", "Metal"; the index is clamped to 0..2.
const char* materialName(int index);

} // namespace GameFramework
