// Files beside a partitioned level on arbitrary bytes: a cell file (JSON text or cooked) with the partition pieces
// it holds merged back, an HLOD proxy file, and a cell file name. Reads either succeed or refuse; nothing crashes
// and no count from the bytes sizes memory before the bytes behind it were checked.

#include "world/Cells.h"
#include "world/HlodFile.h"
#include "world/Pieces.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<nlohmann::json> entities;
    std::string reason;
    if (World::readCellBytes("cell", bytes, entities, reason)) {
        std::map<std::uint64_t, std::vector<nlohmann::json>> pieces;
        for (const nlohmann::json& entity : entities) {
            if (entity.is_object() && entity.contains("partitionPiece")) {
                const auto uid = entity.find("uid");
                pieces[uid != entity.end() && uid->is_number_unsigned() ? uid->get<std::uint64_t>() : 0].push_back(
                    entity);
            }
            (void)World::isEnvironmentJson(entity);
        }
        for (const auto& [uid, list] : pieces) {
            try {
                (void)World::mergePieces(list);
            } catch (const nlohmann::json::exception&) {
            }
        }
    } else if (reason.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    World::HlodMesh mesh;
    if (World::readHlodBytes(bytes, mesh)) {
        for (const std::uint32_t index : mesh.indices) {
            if (index >= mesh.positions.size()) {
                __builtin_trap();
            }
        }
    }
    (void)World::parseCellName(bytes);
    return 0;
}
