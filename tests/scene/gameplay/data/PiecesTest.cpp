#include "scene/gameplay/data/Pieces.h"
#include "scene/gameplay/data/Definitions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using GameFramework::PieceDef;
using GameFramework::PieceShape;
using nlohmann::json;

class BuildPieces : public ::testing::Test {
protected:
    void TearDown() override { GameFramework::clearDefinitions(true); }

    static PieceDef read(const json& source) {
        PieceDef piece;
        std::string error;
        EXPECT_TRUE(GameFramework::readPiece(source, piece, &error)) << source.dump() << ": " << error;
        return piece;
    }
};

TEST_F(BuildPieces, LookupIgnoresCaseAndPrefersScriptMadePieces) {
    for (const char* name : {"wall", "WALL", "Wall"}) {
        const PieceDef* found = GameFramework::pieceDefinitions(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->id, "Wall");
    }
    EXPECT_EQ(GameFramework::pieceDefinitions("Roof")->shape, PieceShape::Roof);
    EXPECT_EQ(GameFramework::pieceDefinitions("Door"), nullptr);

    PieceDef mine;
    mine.id = "wall";
    mine.thickness = 0.5f;
    GameFramework::definePiece(mine);
    EXPECT_EQ(GameFramework::pieceDefinitions("WALL")->thickness, 0.5f);
    GameFramework::clearDefinitions(false);
    EXPECT_EQ(GameFramework::pieceDefinitions("Wall")->thickness, 0.5f); // only the end of play forgets it
    GameFramework::clearDefinitions(true);
    EXPECT_EQ(GameFramework::pieceDefinitions("Wall")->thickness, 0.2f);
}

TEST_F(BuildPieces, ReadingRefinesTheRecordItIsGiven) {
    EXPECT_EQ(read({{"like", "Floor"}}).shape, PieceShape::Floor);
    const PieceDef liked = read({{"like", "floor"}, {"shape", "roof"}, {"edit_min_cells", 4}});
    EXPECT_EQ(liked.shape, PieceShape::Floor);
    EXPECT_EQ(liked.thickness, 0.2f);
    EXPECT_EQ(liked.edit_columns, 3);
    EXPECT_EQ(read({{"shape", "RAMP"}}).shape, PieceShape::Ramp);
    EXPECT_EQ(read({{"shape", "dome"}}).shape, PieceShape::Wall);

    const PieceDef grid = read({{"edit", json::array({4, 8})}});
    EXPECT_EQ(grid.edit_columns, 4);
    EXPECT_EQ(grid.edit_rows, 8);
    const PieceDef narrowed = read({{"edit", json::array({4, 8})}, {"edit_columns", 2}});
    EXPECT_EQ(narrowed.edit_columns, 2);
    EXPECT_EQ(narrowed.edit_rows, 8);
    EXPECT_EQ(read({{"edit", json::array({9})}}).edit_columns, 3);

    // "like" copies no minimum, and the reader resets nothing it is not given.
    PieceDef kept;
    kept.id = "Kept";
    kept.edit_min_cells = 5;
    ASSERT_TRUE(GameFramework::readPiece(json{{"like", "Ramp"}}, kept));
    EXPECT_EQ(kept.id, "Kept");
    EXPECT_EQ(kept.edit_min_cells, 5);
    EXPECT_EQ(read({{"id", "Named"}}).id, "Named");
}

TEST_F(BuildPieces, RefusalsAndTheGridBound) {
    PieceDef piece;
    std::string error;
    EXPECT_FALSE(GameFramework::readPiece(json::array(), piece, &error));
    EXPECT_EQ(error, "a piece is an object");
    for (const json& source : {json{{"edit", json::array({6, 6})}}, json{{"edit_columns", 1e30}, {"edit_rows", 1e30}},
                               json{{"edit_columns", -100000}, {"edit_rows", -100000}}}) {
        EXPECT_FALSE(GameFramework::readPiece(source, piece, &error)) << source.dump();
        EXPECT_EQ(error, "an edit grid has at most 32 cells");
    }
    EXPECT_FALSE(GameFramework::readPiece(json{{"thickness", "thin"}}, piece, &error));
    EXPECT_EQ(error, "[json.exception.type_error.302] type must be number, but is string");
}

TEST_F(BuildPieces, StoringHoldsTheGridToEightByFour) {
    struct Case {
        std::int32_t columns, rows, storedColumns, storedRows;
    };
    for (const Case& c : {Case{8, 4, 8, 4}, Case{16, 2, 8, 2}, Case{-3, -1, 0, 0}}) {
        PieceDef piece;
        piece.id = "Grid";
        piece.edit_columns = c.columns;
        piece.edit_rows = c.rows;
        GameFramework::definePiece(piece);
        const PieceDef* stored = GameFramework::pieceDefinitions("grid");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->edit_columns, c.storedColumns);
        EXPECT_EQ(stored->edit_rows, c.storedRows);
    }
    PieceDef unnamed;
    GameFramework::definePiece(unnamed);
    EXPECT_EQ(GameFramework::pieceDefinitions(""), nullptr);
    EXPECT_STREQ(GameFramework::materialName(-1), "Wood");
    EXPECT_STREQ(GameFramework::materialName(1), "Stone");
    EXPECT_STREQ(GameFramework::materialName(7), "Metal");
}

} // namespace
