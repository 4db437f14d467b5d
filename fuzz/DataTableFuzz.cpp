// Fuzzes data table files (".ktable"): the input is the whole text of a file. What reads is validated in a scratch
// project (whose other tables and files the input may name), and its document must read again and write the same
// document and the same bytes.

#include "assets/Assets.h"
#include "assets/datatable/DataTable.h"
#include "assets/datatable/DataTables.h"
#include "core/JsonParse.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

/// A project folder with an asset and two other tables (one that reads, one that does not); it is also the
/// tables' base folder and the content root, so nothing outside it is read. Removed at exit.
struct ScratchProject {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("kelmor-ktable-fuzz-" + std::to_string(getpid()));

    ScratchProject() {
        std::filesystem::create_directories(root / "Content");
        std::ofstream(root / "Content/icon.png") << "x";
        std::ofstream(root / "items.ktable") << R"({"columns": [], "rows": [{"name": "Sword"}, {"name": "Axe"}]})";
        std::ofstream(root / "broken.ktable") << "{";
        DataTables::setFolder(root.string());
        Assets::setContentRoot(root.string());
    }
    ~ScratchProject() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
};

const std::string& scratchProject() {
    static const ScratchProject project;
    static const std::string folder = project.root.string();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string& project = scratchProject();
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    nlohmann::json document;
    std::string error;
    if (!Json::parse(text, document, error)) {
        return 0;
    }
    DataTable table;
    if (!table.fromJson(document, &error)) {
        if (error.empty()) {
            std::abort(); // every refusal says why
        }
        return 0;
    }
    for (const DataTable::Problem& problem : table.validate(project)) {
        if (problem.message.empty() || table.columnIndex(problem.column) < 0) {
            std::abort();
        }
    }
    for (std::size_t row = 0; row < table.rowNames().size(); ++row) {
        for (std::size_t column = 0; column < table.columns().size(); ++column) {
            (void)table.cell(static_cast<int>(row), static_cast<int>(column));
        }
    }

    const nlohmann::json written = table.toJson();
    DataTable again;
    if (!again.fromJson(written, &error) || again.toJson() != written || again.toText() != table.toText()) {
        std::abort();
    }
    return 0;
}
