// Build piece definitions: the built-in pieces, the script-made ones and the reader scripts define them with.
//
// The reader reads over the record it is given (a script's definition starts from the defaults), and "like"
// copies the shape and grid of a piece found by name before the keys that follow it refine them. The grid's size
// is checked as a 64-bit product, so no pair of counts read from a table can overflow it.

#include "scene/gameplay/data/Pieces.h"

#include "scene/gameplay/data/DefinitionJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>

using nlohmann::json;

namespace GameFramework {
namespace {

/// The script-made pieces by name as written (byte order); the game thread's.
std::map<std::string, PieceDef>& definedPieces() {
    static std::map<std::string, PieceDef> pieces;
    return pieces;
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && toLower(a) == toLower(b);
}

PieceShape shapeNamed(const std::string& name) {
    static constexpr std::array<const char*, 4> kShapes = {"wall", "floor", "ramp", "roof"};
    const std::string lowered = toLower(name);
    for (std::size_t i = 0; i < kShapes.size(); ++i) {
        if (lowered == kShapes[i]) {
            return static_cast<PieceShape>(i);
        }
    }
    return PieceShape::Wall;
}

bool readPieceKeys(const json& source, PieceDef& piece, std::string* error) {
    if (const json* id = JsonRead::find(source, "id")) {
        piece.id = JsonRead::toText(*id);
    }
    piece.shape = shapeNamed(JsonRead::valueText(source, "shape", "wall"));
    if (const PieceDef* like = pieceDefinitions(JsonRead::valueText(source, "like", ""))) {
        piece.shape = like->shape;
        piece.thickness = like->thickness;
        piece.edit_columns = like->edit_columns;
        piece.edit_rows = like->edit_rows;
    }
    piece.thickness = JsonRead::valueFloat(source, "thickness", piece.thickness);
    if (const json* edit = JsonRead::find(source, "edit"); edit && edit->is_array() && edit->size() >= 2) {
        piece.edit_columns = JsonRead::toInt32((*edit)[0]);
        piece.edit_rows = JsonRead::toInt32((*edit)[1]);
    }
    piece.edit_columns = JsonRead::valueInt(source, "edit_columns", piece.edit_columns);
    piece.edit_rows = JsonRead::valueInt(source, "edit_rows", piece.edit_rows);
    piece.edit_min_cells = JsonRead::valueInt(source, "edit_min_cells", piece.edit_min_cells);
    if (std::int64_t(piece.edit_columns) * std::int64_t(piece.edit_rows) > kMaxEditCells) {
        return JsonRead::refuse(error, "an edit grid has at most 32 cells");
    }
    return true;
}

} // namespace

const std::vector<PieceDef>& builtinPieces() {
    static const std::vector<PieceDef> pieces = [] {
        std::vector<PieceDef> list;
        for (const auto& [name, shape] : {std::pair{"Wall", PieceShape::Wall}, std::pair{"Floor", PieceShape::Floor},
                                          std::pair{"Ramp", PieceShape::Ramp}, std::pair{"Roof", PieceShape::Roof}}) {
            PieceDef piece;
            piece.id = name;
            piece.shape = shape;
            list.push_back(piece);
        }
        return list;
    }();
    return pieces;
}

const PieceDef* pieceDefinitions(const std::string& name) {
    const std::vector<PieceDef>& builtins = builtinPieces();
    for (const auto& [stored, piece] : definedPieces()) {
        if (sameName(stored, name)) {
            return &piece;
        }
    }
    for (const PieceDef& piece : builtins) {
        if (sameName(piece.id, name)) {
            return &piece;
        }
    }
    return nullptr;
}

bool readPiece(const json& source, PieceDef& piece, std::string* error) {
    if (!source.is_object()) {
        return JsonRead::refuse(error, "a piece is an object");
    }
    return JsonRead::readGuarded(error, [&] { return readPieceKeys(source, piece, error); });
}

void definePiece(const PieceDef& piece) {
    if (piece.id.empty()) {
        return;
    }
    PieceDef stored = piece;
    stored.edit_columns = std::clamp(stored.edit_columns, 0, 8);
    stored.edit_rows = std::clamp(stored.edit_rows, 0, 4);
    definedPieces()[stored.id] = stored;
}

void clearDefinedPieces() {
    definedPieces().clear();
}

const char* materialName(int index) {
    static constexpr std::array<const char*, 3> kMaterials = {"Wood", "Stone", "Metal"};
    return kMaterials[static_cast<std::size_t>(std::clamp(index, 0, 2))];
}

} // namespace GameFramework
