// DataTable::readFile of a table of 10,000 rows and 8 columns (one of each type, and a second float) against
// nlohmann's bare json::parse of the same file. Both read the whole file into memory first; the difference is the
// depth check, the shape and name checks and taking the rows out of the document.

#include "assets/datatable/DataTable.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TableFile {
    fs::path path;

    TableFile() {
        path = fs::temp_directory_path() / ("kelmor-datatable-bench-" + std::to_string(::getpid()) + ".ktable");
        nlohmann::json columns = nlohmann::json::array({
            {{"name", "Auto"}, {"type", "bool"}},
            {{"name", "Damage"}, {"type", "int"}, {"default", 1}},
            {{"name", "Rate"}, {"type", "float"}},
            {{"name", "Label"}, {"type", "text"}},
            {{"name", "Tint"}, {"type", "color"}},
            {{"name", "Icon"}, {"type", "asset"}},
            {{"name", "Upgrade"}, {"type", "row"}},
            {{"name", "Weight"}, {"type", "float"}},
        });
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < 10000; ++i) {
            const std::string name = "Weapon " + std::to_string(i);
            rows.push_back({{"name", name},
                            {"Auto", i % 2 == 0},
                            {"Damage", i * 3},
                            {"Rate", 0.25 + i * 0.001},
                            {"Label", "A weapon of kind " + std::to_string(i % 37)},
                            {"Tint", {0.5, 0.25, i % 7 * 0.125, 1.0}},
                            {"Icon", "Content/Icons/weapon_" + std::to_string(i % 100) + ".png"},
                            {"Upgrade", "Weapon " + std::to_string((i + 1) % 10000)},
                            {"Weight", 1.0 + i % 13}});
        }
        std::ofstream(path, std::ios::binary) << nlohmann::json{{"columns", columns}, {"rows", rows}}.dump(2) << "\n";
    }
    ~TableFile() {
        std::error_code error;
        fs::remove(path, error);
    }
};

const TableFile& tableFile() {
    static const TableFile file;
    return file;
}

void DataTableReadFile(benchmark::State& state) {
    const std::string path = tableFile().path.string();
    for (auto _ : state) {
        DataTable table;
        if (!table.readFile(path) || table.rowNames().size() != 10000) {
            state.SkipWithError("the table did not read");
            return;
        }
        benchmark::DoNotOptimize(table);
    }
}

void BareJsonParse(benchmark::State& state) {
    const fs::path& path = tableFile().path;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        nlohmann::json document = nlohmann::json::parse(text.str());
        benchmark::DoNotOptimize(document);
    }
}

} // namespace

BENCHMARK(DataTableReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BareJsonParse)->Unit(benchmark::kMillisecond);
