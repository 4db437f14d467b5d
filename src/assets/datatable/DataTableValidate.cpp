// Data table validation: every stored value and column default checked against its column.
//
// The rows are visited in order, then the column defaults under the row name "(default)"; within a row, the
// columns in order. A value that does not fit its type is reported and checked no further. A non-empty `Asset`
// path must name something in the project, and a non-empty `Row` name must name a row of this table or of the
// column's table file. Other tables are read once per pass; one that fails to read is tried (and reported) again
// for every value that names it. Paths come from the file, so a path that leads out of the project, the
// data-table folder and the places assets may be read from counts as missing, and nothing there is read or
// looked at beyond the path itself.

#include "assets/datatable/DataTable.h"
#include "assets/datatable/DataTables.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

/// Path concatenation in which an absolute second part stands alone.
std::string joinPath(const std::string& folder, const std::string& path) {
    const fs::path second(path);
    if (second.is_absolute() || folder.empty()) {
        return path;
    }
    return (fs::path(folder) / second).string();
}

bool existsAt(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

/// Checks of one pass, with the other tables it has read.
class Validation {
public:
    Validation(const DataTable& table, const std::string& projectFolder)
        : table_(table), projectFolder_(projectFolder) {}

    std::vector<DataTable::Problem> run() {
        const auto& names = table_.rowNames();
        for (std::size_t row = 0; row < names.size(); ++row) {
            for (const DataTable::Column& column : table_.columns()) {
                const auto found = table_.rows()[row].find(column.name);
                if (found != table_.rows()[row].end()) {
                    check(names[row], column, *found);
                }
            }
        }
        for (const DataTable::Column& column : table_.columns()) {
            if (!column.rejectedDefault.is_null()) {
                add(DataTable::kDefaultRow, column,
                    "the default is not a " + DataTable::typeName(column.type) + ": " +
                        column.rejectedDefault.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            } else if (!column.defaultValue.is_null()) {
                check(DataTable::kDefaultRow, column, column.defaultValue);
            }
        }
        return std::move(problems_);
    }

private:
    void check(const std::string& row, const DataTable::Column& column, const nlohmann::json& value) {
        if (!DataTable::fits(column.type, value)) {
            add(row, column,
                "not a " + DataTable::typeName(column.type) + ": " +
                    value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            return;
        }
        if (column.type != DataTable::ColumnType::Asset && column.type != DataTable::ColumnType::Row) {
            return;
        }
        const std::string& text = value.get_ref<const std::string&>();
        if (text.empty()) {
            return;
        }
        if (column.type == DataTable::ColumnType::Asset) {
            const std::string place = joinPath(projectFolder_, text);
            if (!DataTables::mayRead(place, projectFolder_) || !existsAt(place)) {
                add(row, column, "no such file in the project: " + text);
            }
        } else if (column.table.empty()) {
            if (table_.rowIndex(text) < 0) {
                add(row, column, "no row called " + text);
            }
        } else if (const DataTable* other = otherTable(column.table)) {
            if (other->rowIndex(text) < 0) {
                add(row, column, "no row called " + text + " in " + column.table);
            }
        } else {
            add(row, column, "the table " + column.table + " cannot be read");
        }
    }

    /// The table file a `Row` column names, read once per pass; null when it cannot be read (not kept, so the
    /// next value that names it tries again).
    const DataTable* otherTable(const std::string& name) {
        const auto kept = others_.find(name);
        if (kept != others_.end()) {
            return &kept->second;
        }
        const std::string path = joinPath(projectFolder_, name);
        if (!DataTables::mayRead(DataTables::resolvePath(path), projectFolder_)) {
            return nullptr;
        }
        DataTable other;
        if (!other.readFile(path)) {
            return nullptr;
        }
        return &others_.emplace(name, std::move(other)).first->second;
    }

    void add(const std::string& row, const DataTable::Column& column, std::string message) {
        problems_.push_back({row, column.name, std::move(message)});
    }

    const DataTable& table_;
    const std::string& projectFolder_;
    std::map<std::string, DataTable> others_;
    std::vector<DataTable::Problem> problems_;
};

} // namespace

std::vector<DataTable::Problem> DataTable::validate(const std::string& projectFolder) const {
    return Validation(*this, projectFolder).run();
}
