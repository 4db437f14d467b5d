// Data table files: reading, taking apart, and writing back.
//
// A table file is one JSON object: "columns", an array of {"name", "type", "default", "table"} objects (only
// "name" required; no "type" means "float"), and "rows", an array of objects holding "name" and one key per value.
// Reading checks the shape and names and stops at the first fault with a message; a default that does not fit
// its column is only logged and set aside, so that a table with one stale default still loads. The writer puts
// out the same shape with every object's keys in byte order (nlohmann's objects are ordered maps), two spaces of
// indent, UTF-8 text unescaped and one final line end, so an unchanged table reads and writes back to the same
// bytes. The file is read and its document parsed once; the row objects are then moved, not copied, into the
// table, which keeps a read close to the cost of the parse itself.

#include "assets/datatable/DataTable.h"
#include "assets/datatable/DataTables.h"

#include "core/Files.h"
#include "core/JsonParse.h"
#include "core/Log.h"
#include "files/pak/Pak.h"

#include <exception>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace {

/// The compact JSON text of a value, as messages quote it (5, true, "x", [1,2], {"a":1}).
std::string compactText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool fail(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

/// The member of an object, or null when absent.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

template <typename Document> bool DataTable::takeApart(Document&& document, std::string* error) {
    const nlohmann::json* columns = document.is_object() ? member(document, "columns") : nullptr;
    if (columns == nullptr || !columns->is_array()) {
        return fail(error, "not a data table: it has no \"columns\"");
    }
    clear();
    for (const nlohmann::json& entry : *columns) {
        const nlohmann::json* name = entry.is_object() ? member(entry, "name") : nullptr;
        if (name == nullptr || !name->is_string()) {
            return fail(error, "a column without a name");
        }
        Column column;
        column.name = name->get<std::string>();
        const nlohmann::json* type = member(entry, "type");
        if (type != nullptr && !type->is_string()) {
            return fail(error, "column " + column.name + ": the type " + compactText(*type) + " is not a name");
        }
        const nlohmann::json* table = member(entry, "table");
        if (table != nullptr && !table->is_string()) {
            return fail(error, "column " + column.name + ": the table " + compactText(*table) + " is not a file name");
        }
        const std::string typeText = type != nullptr ? type->get<std::string>() : "float";
        if (!parseType(typeText, column.type)) {
            return fail(error, "column " + column.name + ": no type called " + typeText);
        }
        if (const nlohmann::json* given = member(entry, "default"); given != nullptr && !given->is_null()) {
            if (fits(column.type, *given)) {
                column.defaultValue = *given;
            } else {
                const std::string text = compactText(*given);
                Log::print(1, "LogAsset", "Data Table: column %s: the default %s is not a %s - the column's own default is used",
                           column.name.c_str(), text.c_str(), typeName(column.type).c_str());
                column.rejectedDefault = *given;
            }
        }
        if (table != nullptr) {
            column.table = table->get<std::string>();
        }
        if (columnIndex(column.name) >= 0) {
            return fail(error, "two columns called " + column.name);
        }
        columns_.push_back(std::move(column));
    }

    const auto rows = document.find("rows");
    if (rows == document.end() || !rows->is_array()) {
        return true;
    }
    // Names are checked for repeats through a set of views into rowNames_, whose storage is reserved up front
    // and so never moves.
    rowNames_.reserve(rows->size());
    rows_.reserve(rows->size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(rows->size());
    for (auto& entry : *rows) {
        const nlohmann::json* name = entry.is_object() ? member(entry, "name") : nullptr;
        if (name == nullptr || !name->is_string()) {
            return fail(error, "a row without a name");
        }
        rowNames_.push_back(name->template get<std::string>());
        if (!seen.insert(rowNames_.back()).second) {
            std::string repeated = std::move(rowNames_.back());
            rowNames_.pop_back();
            return fail(error, "two rows called " + repeated);
        }
        if constexpr (std::is_const_v<std::remove_reference_t<Document>>) {
            rows_.push_back(entry);
        } else {
            rows_.push_back(std::move(entry));
        }
        rows_.back().erase("name");
    }
    return true;
}

bool DataTable::fromJson(const nlohmann::json& document, std::string* error) {
    return takeApart(document, error);
}

bool DataTable::fromJson(nlohmann::json&& document, std::string* error) {
    return takeApart(std::move(document), error);
}

nlohmann::json DataTable::toJson() const {
    nlohmann::json columns = nlohmann::json::array();
    for (const Column& column : columns_) {
        nlohmann::json entry = {{"name", column.name}, {"type", typeName(column.type)}};
        if (!column.defaultValue.is_null()) {
            entry["default"] = column.defaultValue;
        }
        if (!column.table.empty()) {
            entry["table"] = column.table;
        }
        columns.push_back(std::move(entry));
    }
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t i = 0; i < rowNames_.size(); ++i) {
        nlohmann::json entry = nlohmann::json::object();
        for (const Column& column : columns_) {
            const auto found = rows_[i].find(column.name);
            if (found != rows_[i].end()) {
                entry[column.name] = *found;
            }
        }
        entry["name"] = rowNames_[i]; // after the values: a column called "name" never hides the row's name
        rows.push_back(std::move(entry));
    }
    return {{"columns", std::move(columns)}, {"rows", std::move(rows)}};
}

bool DataTable::readFile(const std::string& path, std::string* error) {
    std::string text;
    if (!Pak::readLooseFile(DataTables::resolvePath(path), text)) {
        return fail(error, "cannot read " + path);
    }
    nlohmann::json document;
    std::string parseError;
    if (!Json::parse(text, document, parseError)) {
        return fail(error, path + " is not JSON");
    }
    text = std::string();
    try {
        return fromJson(std::move(document), error);
    } catch (const std::exception& failure) {
        clear();
        return fail(error, path + ": " + failure.what());
    }
}

std::string DataTable::toText() const {
    return toJson().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool DataTable::save(const std::string& path) const {
    std::string reason;
    if (!Files::writeSafely(path, toText(), &reason)) {
        Log::print(1, "LogAsset", "Data Table: %s", reason.c_str());
        return false;
    }
    return true;
}
