// Fuzz target: a save slot whose ".json" holds arbitrary bytes beside a valid ".bak". Reading never fails (the
// backup answers when the current file is bad) and never throws; a write over the bad file stores the new value,
// which then reads back.

#include "tools/saves/SaveGame.h"

#include "ScratchFolder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder() {
    static const std::string path = [] {
        const std::string& made = FuzzScratch::folder("kelmor-saves-fuzz");
        SaveGame::setFolder(made);
        return made;
    }();
    return path;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    writeBytes(folder() + "/slot.json", bytes);
    writeBytes(folder() + "/slot.bak", R"({"data": "backup", "version": 1})");
    nlohmann::json value;
    if (!SaveGame::read("slot", value))
        __builtin_trap();
    nlohmann::json direct;
    if (SaveGame::readSlotFile(folder() + "/slot.json", direct) != (value != "backup" || direct == "backup"))
        __builtin_trap();
    if (!SaveGame::write("slot", value) || !SaveGame::read("slot", direct) || direct != value)
        __builtin_trap();
    SaveGame::remove("slot");
    return 0;
}
