// Gameplay definition files on arbitrary bytes: the text is parsed as the registry parses a definition file
// (comments allowed, depth bounded), then read by each definition reader. A reader either refuses with a
// message or accepts; what it accepts is written, read again and written again to the same document.

#include "scene/gameplay/data/Definitions.h"
#include "scene/gameplay/data/Pieces.h"

#include "core/JsonParse.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

/// Reads the document with `read`; when accepted, the written form must read back to itself.
template <typename R, typename Read, typename Write> void check(const json& document, Read read, Write write) {
    R record;
    std::string error;
    if (!read(document, record, &error)) {
        if (error.empty()) {
            std::abort(); // a refusal always says why
        }
        return;
    }
    const json written = write(record);
    R again;
    if (!read(json::parse(written.dump()), again, &error) || write(again) != written) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json document;
    std::string error;
    if (!Json::parse(text, document, error, Json::Comments::Skipped)) {
        return 0;
    }
    check<GameFramework::ItemDef>(document, GameFramework::readItem, GameFramework::writeItem);
    check<GameFramework::LootTable>(document, GameFramework::readLootTable, GameFramework::writeLootTable);
    check<GameFramework::EffectDef>(document, GameFramework::readEffect, GameFramework::writeEffect);
    check<GameFramework::AbilityDef>(document, GameFramework::readAbility, GameFramework::writeAbility);

    GameFramework::LootTable table;
    if (GameFramework::readLootTable(document, table)) {
        std::uint32_t word = static_cast<std::uint32_t>(size) | 1u;
        for (const GameFramework::LootStack& stack : GameFramework::rollLoot(table, word)) {
            if (stack.count < 1) {
                std::abort();
            }
        }
    }
    GameFramework::PieceDef piece;
    if (GameFramework::readPiece(document, piece, &error) &&
        std::int64_t(piece.edit_columns) * piece.edit_rows > GameFramework::kMaxEditCells) {
        std::abort();
    }
    return 0;
}
