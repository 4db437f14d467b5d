// Data tables: type rules, lookups and editing.
//
// A table is three parallel facts: the ordered columns (unique names), the ordered row names (unique) and, at the
// same index as each row name, a JSON object of that row's stored values keyed by column name. A row may leave any
// column out; its value is then the column default (the column's own, else the type's built-in one). Stored values
// are not type-checked when a file is read (only `setValue` checks, and `validate` reports), and keys that name no
// column may sit in a row object: lookups never return them and the writer drops them.
//
// Columns and rows are found by a linear scan comparing whole names: tables are small, edited by hand, and read
// far more often than searched by a program. Every editing operation checks everything first and changes the
// table only once it knows it will succeed, so a refusal leaves the table as it was.

#include "assets/datatable/DataTable.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

/// The built-in default of each type, in `ColumnType` order.
const nlohmann::json& builtInDefault(DataTable::ColumnType type) {
    static const nlohmann::json defaults[] = {
        false, std::int64_t(0), 0.0, "", nlohmann::json::array({1.0, 1.0, 1.0, 1.0}), "", "",
    };
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(defaults) ? defaults[index] : defaults[2];
}

const nlohmann::json& nullValue() {
    static const nlohmann::json value;
    return value;
}

/// Whether a JSON number is a whole number a signed 64-bit integer holds (an unsigned one up to 2^63 - 1, a float
/// that is whole and within -9.2e18 .. 9.2e18).
bool isWholeNumber(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    }
    if (value.is_number_integer()) {
        return true;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) && std::trunc(number) == number && number >= -9.2e18 && number <= 9.2e18;
    }
    return false;
}

/// The JSON integer of a value that `isWholeNumber` accepts (a float truncated toward zero).
nlohmann::json toInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return static_cast<std::int64_t>(value.get<double>());
}

template <typename Item, typename NameOf> int indexByName(const std::vector<Item>& items, const std::string& name,
                                                          NameOf nameOf) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (nameOf(items[i]) == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

// ---- Type rules ------------------------------------------------------------------------------------------------

std::string DataTable::typeName(ColumnType type) {
    switch (type) {
    case ColumnType::Bool:
        return "bool";
    case ColumnType::Int:
        return "int";
    case ColumnType::Float:
        return "float";
    case ColumnType::Text:
        return "text";
    case ColumnType::Color:
        return "color";
    case ColumnType::Asset:
        return "asset";
    case ColumnType::Row:
        return "row";
    }
    return "float";
}

bool DataTable::parseType(const std::string& text, ColumnType& type) {
    static constexpr ColumnType kAll[] = {ColumnType::Bool,  ColumnType::Int,   ColumnType::Float, ColumnType::Text,
                                          ColumnType::Color, ColumnType::Asset, ColumnType::Row};
    for (ColumnType candidate : kAll) {
        if (text == typeName(candidate)) {
            type = candidate;
            return true;
        }
    }
    if (text == "string") {
        type = ColumnType::Text;
        return true;
    }
    return false;
}

bool DataTable::fits(ColumnType type, const nlohmann::json& value) {
    switch (type) {
    case ColumnType::Bool:
        return value.is_boolean();
    case ColumnType::Int:
        return isWholeNumber(value);
    case ColumnType::Float:
        return value.is_number();
    case ColumnType::Text:
    case ColumnType::Asset:
    case ColumnType::Row:
        return value.is_string();
    case ColumnType::Color:
        if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
            return false;
        }
        for (const nlohmann::json& component : value) {
            if (!component.is_number()) {
                return false;
            }
        }
        return true;
    }
    return value.is_number(); // a value outside the seven types reads as "float"
}

bool DataTable::isValidName(const std::string& text) {
    if (text.empty() || text == "name") {
        return false;
    }
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ' && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

// ---- Lookups ---------------------------------------------------------------------------------------------------

int DataTable::columnIndex(const std::string& name) const {
    return indexByName(columns_, name, [](const Column& column) -> const std::string& { return column.name; });
}

int DataTable::rowIndex(const std::string& name) const {
    return indexByName(rowNames_, name, [](const std::string& row) -> const std::string& { return row; });
}

const nlohmann::json& DataTable::columnDefault(const Column& column) {
    return column.defaultValue.is_null() ? builtInDefault(column.type) : column.defaultValue;
}

const nlohmann::json& DataTable::cell(int row, int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= columns_.size()) {
        return nullValue();
    }
    const Column& col = columns_[static_cast<std::size_t>(column)];
    if (row >= 0 && static_cast<std::size_t>(row) < rows_.size()) {
        const nlohmann::json& values = rows_[static_cast<std::size_t>(row)];
        if (values.is_object()) {
            const auto found = values.find(col.name);
            if (found != values.end()) {
                return *found;
            }
        }
    }
    return columnDefault(col);
}

const nlohmann::json& DataTable::value(const std::string& row, const std::string& column) const {
    return cell(rowIndex(row), columnIndex(column));
}

// ---- Editing ---------------------------------------------------------------------------------------------------

bool DataTable::addColumn(const std::string& name, ColumnType type) {
    if (!isValidName(name) || columnIndex(name) >= 0) {
        return false;
    }
    Column column;
    column.name = name;
    column.type = type;
    columns_.push_back(std::move(column));
    return true;
}

bool DataTable::removeColumn(const std::string& name) {
    const int index = columnIndex(name);
    if (index < 0) {
        return false;
    }
    columns_.erase(columns_.begin() + index);
    for (nlohmann::json& values : rows_) {
        values.erase(name);
    }
    return true;
}

bool DataTable::renameColumn(const std::string& oldName, const std::string& newName) {
    const int index = columnIndex(oldName);
    if (index < 0 || !isValidName(newName) || columnIndex(newName) >= 0) {
        return false;
    }
    columns_[static_cast<std::size_t>(index)].name = newName;
    for (nlohmann::json& values : rows_) {
        const auto found = values.find(oldName);
        if (found != values.end()) {
            nlohmann::json moved = std::move(*found);
            values.erase(found);
            values[newName] = std::move(moved);
        }
    }
    return true;
}

bool DataTable::addRow(const std::string& name) {
    if (!isValidName(name) || rowIndex(name) >= 0) {
        return false;
    }
    rowNames_.push_back(name);
    rows_.push_back(nlohmann::json::object());
    return true;
}

bool DataTable::removeRow(const std::string& name) {
    const int index = rowIndex(name);
    if (index < 0) {
        return false;
    }
    rowNames_.erase(rowNames_.begin() + index);
    rows_.erase(rows_.begin() + index);
    return true;
}

bool DataTable::renameRow(const std::string& oldName, const std::string& newName) {
    const int index = rowIndex(oldName);
    if (index < 0 || !isValidName(newName) || rowIndex(newName) >= 0) {
        return false;
    }
    rowNames_[static_cast<std::size_t>(index)] = newName;
    for (Column& column : columns_) {
        if (column.type != ColumnType::Row || !column.table.empty()) {
            continue;
        }
        for (nlohmann::json& values : rows_) {
            const auto found = values.find(column.name);
            if (found != values.end() && found->is_string() && found->get_ref<const std::string&>() == oldName) {
                *found = newName;
            }
        }
        if (column.defaultValue.is_string() && column.defaultValue.get_ref<const std::string&>() == oldName) {
            column.defaultValue = newName;
        }
    }
    return true;
}

bool DataTable::setValue(const std::string& row, const std::string& column, const nlohmann::json& value) {
    const int rowAt = rowIndex(row);
    const int columnAt = columnIndex(column);
    if (rowAt < 0 || columnAt < 0 || column == "name") {
        return false;
    }
    const ColumnType type = columns_[static_cast<std::size_t>(columnAt)].type;
    if (!fits(type, value)) {
        return false;
    }
    nlohmann::json& values = rows_[static_cast<std::size_t>(rowAt)];
    values[column] = type == ColumnType::Int ? toInteger(value) : value;
    return true;
}

void DataTable::clear() {
    columns_.clear();
    rowNames_.clear();
    rows_.clear();
}
