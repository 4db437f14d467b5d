#pragma once
/// A data table: a ".ktable" JSON file of typed columns and named rows, for the numbers and texts that designers
/// keep out of code (weapon stats, loot weights, dialogue lines). Each column has a name, a type, an optional
/// default and, for columns that name rows, the table whose rows they name; each row has a unique name and values
/// for some or all of the columns, and a value that a row leaves out is the column's default.
///
/// `DataTable` is a plain value owned by one user at a time: reading it from a file checks the shape of the
/// document (not the type of every stored value), the editing operations keep it well formed and type-check what
/// they store, `validate` lists what does not fit, and `save` writes it back in a stable form (keys in byte order,
/// two-space indent), so that reading and writing an unchanged table gives the same bytes.
///
/// Failures come back as a false result with a message in an optional error text, which success leaves
/// untouched. References that lookups return stay valid until the table is next changed.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class DataTable {
public:
    /// The type of a column, in file order of their names: "bool", "int", "float", "text", "color", "asset", "row".
    enum class ColumnType { Bool, Int, Float, Text, Color, Asset, Row };

    struct Column {
        std::string name;
        ColumnType type = ColumnType::Float;
        /// The column's own default; null when the built-in default of the type applies.
        nlohmann::json defaultValue;
        /// For a `Row` column the table file whose rows its values name; empty for this same table.
        std::string table;
        /// The default the file gave when it did not fit the type (`defaultValue` is then null); never written.
        nlohmann::json rejectedDefault;
    };

    /// One finding of `validate`.
    struct Problem {
        std::string row; ///< the row's name, "(default)" for a column default
        std::string column;
        std::string message;
    };

    /// The row name under which `validate` reports column defaults.
    static constexpr const char* kDefaultRow = "(default)";

    // ---- Type rules ----------------------------------------------------------------------------------------

    /// The name of a type in files; any value outside the seven gives "float".
    static std::string typeName(ColumnType type);
    /// The type of a name, compared exactly ("Bool" is no type); "string" is also read as `Text`.
    static bool parseType(const std::string& text, ColumnType& type);
    /// Whether the JSON value is a value of the type: a boolean, an integer (or a whole float within
    /// -9.2e18 .. 9.2e18, or an unsigned number that fits 64 signed bits), any number, a string, an array of 3 or
    /// 4 numbers, a file path string, a row name string.
    static bool fits(ColumnType type, const nlohmann::json& value);
    /// A name the editing operations accept: not empty, not "name", only ASCII letters, digits, spaces, "-", "_".
    static bool isValidName(const std::string& text);

    // ---- Lookups ---------------------------------------------------------------------------------------------

    const std::vector<Column>& columns() const { return columns_; }
    const std::vector<std::string>& rowNames() const { return rowNames_; }
    /// The stored values of each row by column name, at the index of its name in `rowNames`.
    const std::vector<nlohmann::json>& rows() const { return rows_; }

    /// The index of the first column (row) of exactly that name, -1 when there is none.
    int columnIndex(const std::string& name) const;
    int rowIndex(const std::string& name) const;
    /// The column's own default when it has one, else the built-in default of its type (false, 0, 0.0, "",
    /// [1.0, 1.0, 1.0, 1.0], "", "").
    static const nlohmann::json& columnDefault(const Column& column);
    /// Null for a column index out of range; the stored value when the row holds the column; otherwise the column
    /// default (also for a row index out of range).
    const nlohmann::json& cell(int row, int column) const;
    /// Null when there is no such column; the stored value when the row exists and holds it; otherwise the column
    /// default (also for a row that does not exist).
    const nlohmann::json& value(const std::string& row, const std::string& column) const;

    // ---- Editing: true when the table changed; false, with nothing changed, otherwise -------------------------

    /// Refused for an invalid name or one a column has; the new column has no default and no table.
    bool addColumn(const std::string& name, ColumnType type);
    /// Also drops the column's value from every row.
    bool removeColumn(const std::string& name);
    /// Refused when there is no such column, the new name is invalid or taken (its own name included); the rows'
    /// values move to the new name.
    bool renameColumn(const std::string& oldName, const std::string& newName);
    /// Appends a row without values; refused for an invalid name or one a row has.
    bool addRow(const std::string& name);
    bool removeRow(const std::string& name);
    /// Refused when there is no such row or the new name is invalid or taken. The values and defaults of this
    /// table's own `Row` columns (those with no table) that named the old row name the new one; columns naming
    /// rows of other tables, and other files, are left alone.
    bool renameRow(const std::string& oldName, const std::string& newName);
    /// Refused when the row or column does not exist, the value does not fit the type, or the column is called
    /// "name" (a row's "name" in the file is its name). An `Int` column stores a JSON integer (3.0 becomes 3).
    bool setValue(const std::string& row, const std::string& column, const nlohmann::json& value);

    // ---- Files -----------------------------------------------------------------------------------------------

    /// Takes a table document apart. A default that does not fit its column is logged (LogAsset), kept as the
    /// rejected default and not used; anything else amiss fails with its message. On failure the table holds
    /// what was read so far and is to be dropped (a document with no "columns" array leaves it untouched).
    bool fromJson(const nlohmann::json& document, std::string* error = nullptr);
    /// As above, taking the rows' values out of the document instead of copying them.
    bool fromJson(nlohmann::json&& document, std::string* error = nullptr);
    /// The document of the table file: "columns" and "rows" always, values of unknown columns left out.
    nlohmann::json toJson() const;
    /// Reads the file that `DataTables::resolvePath` finds for `path`: "cannot read <path>", "<path> is not JSON"
    /// (also for documents nested deeper than `Json::kMaxDepth`), or `fromJson`'s message.
    bool readFile(const std::string& path, std::string* error = nullptr);
    /// The file text of the table: `toJson` indented by two spaces, UTF-8 unescaped, ending in one "\n".
    std::string toText() const;
    /// Writes `toText` to exactly `path` through the safe writer; a failure is logged ("Data Table: <reason>",
    /// LogAsset) and leaves the old file whole.
    bool save(const std::string& path) const;

    /// Every stored value and column default that does not fit its type, every `Asset` value that names nothing
    /// in `projectFolder`, every `Row` value that names a missing row, in row order (the defaults last, under
    /// "(default)") and column order. Paths that lie outside the project, the data-table folder and the places
    /// `Assets::liesInside` allows count as missing and are never read.
    std::vector<Problem> validate(const std::string& projectFolder) const;

private:
    template <typename Document> bool takeApart(Document&& document, std::string* error);
    void clear();

    std::vector<Column> columns_;
    std::vector<std::string> rowNames_;
    std::vector<nlohmann::json> rows_;
};
