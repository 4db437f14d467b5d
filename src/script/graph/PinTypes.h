#pragma once
/// Pin types of visual scripts and the Lua text made from them.
///
/// Every pin of a node, every variable and every parameter of a graph carries a `KGraph::PinType`: one of fourteen
/// kinds, and for the two containers the kind of their elements (values) and keys. This header names the kinds
/// (type words for files, display names for people, editor colours), parses and prints type texts, gives the JSON
/// default of a type, and writes the Lua source the graph compiler and the Schematic runtime emit: numbers, quoted
/// strings, identifiers, field accesses and the literal of a pin value. Last, the tests that tell graph and
/// Schematic class files by their paths.
///
/// Pure functions on the caller's thread; the only state is two read-only tables built once on first use.
/// Nothing here follows the process's locale: numbers are printed and read as in the C locale.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace KGraph {

/// The kind of a pin. The numbering is fixed (it is stored in memory records and compared by number); a value
/// outside 0..13 is treated as `Any` by every function of this header.
enum class PinKind : int32_t {
    Exec = 0,
    Bool = 1,
    Int = 2,
    Float = 3,
    String = 4,
    Vec3 = 5,
    Rotator = 6,
    Color = 7,
    Actor = 8,
    Array = 9,
    Map = 10,
    Any = 11,
    Delegate = 12,
    Class = 13,
};

/// A pin type: the kind, the element kind of an array (the value kind of a map) and the key kind of a map.
/// Plain types keep element Any and key String; nested containers are not described beyond their top kind.
struct PinType {
    PinKind kind = PinKind::Any;
    PinKind element = PinKind::Any;
    PinKind key = PinKind::String;

    bool operator==(const PinType&) const = default;
};

/// The type word of a kind ("exec", "vec3", ...); "any" outside 0..13.
const char* kindName(PinKind kind);
/// The word shown to people ("Exec", "Vector", "Actor Reference", ...); "Wildcard" outside 0..13.
const char* kindDisplayName(PinKind kind);
/// The editor colour of a pin, packed as 0xAABBGGRR (alpha 255). Containers take the colour of their element
/// (value) kind; containers of containers or of any, and kinds outside 0..13, are grey.
uint32_t pinColor(PinType type);
/// The kind whose type word is exactly `name` ("rgb" also names color); any other text gives Any.
PinKind kindFromName(std::string_view name);
/// Reads a type text ("float", "array<int>", "map<int,float>"); never fails (unknown words give Any).
PinType parseType(std::string_view text);
/// The type text of a type: "array<E>", "map<K,V>" or the kind's word. parseType(typeName(t)) == t for every
/// type parseType can give.
std::string typeName(PinType type);
/// A new JSON value: the default of the type's kind (false, 0, 0.0, "", [0.0,0.0,0.0], [1.0,1.0,1.0,1.0], [], {}
/// or null).
nlohmann::json defaultValue(PinType type);

// ---- Lua text --------------------------------------------------------------------------------------------------

/// A Lua number. As integer: rounded half away from zero, saturated to the 64-bit range, NaN gives 0. Otherwise
/// "%.9g" with ".0" added when that shows no point and no exponent; NaN "(0/0)", infinities "math.huge" and
/// "-math.huge".
std::string luaNumber(double value, bool asInteger);
/// A double-quoted Lua string literal of the bytes: \" \\ \n \r \t escaped, other bytes below 32 as \ddd, every
/// other byte (127 and UTF-8 included) unchanged.
std::string luaString(std::string_view bytes);
/// True when the text can stand as a Lua name: not empty, no leading digit, only ASCII letters, digits and "_",
/// not one of the 22 keywords.
bool isLuaIdentifier(std::string_view text);
/// A valid Lua name made from any text: bytes other than ASCII letters and digits become "_", "_" in front of an
/// empty text or a leading digit, "_" after a keyword. Different texts may give the same name.
std::string luaName(std::string_view text);
/// The expression reading `field` of `prefix`: prefix.field, or prefix["field"] when field is no Lua name.
std::string luaField(std::string_view prefix, std::string_view field);
/// The Lua expression of a JSON value without regard to a pin type.
std::string jsonToLua(const nlohmann::json& value);
/// The Lua expression of a value read as a value of the type, leniently (wrong JSON types give defined texts).
/// Text that is not UTF-8 inside a value printed as JSON is replaced, never refused.
std::string luaLiteral(PinType type, const nlohmann::json& value);
/// A JSON number (or boolean: 1 or 0) as a double; anything else gives the fallback.
double numberOr(const nlohmann::json& value, double fallback);
/// Element `index` of an array read by numberOr; the fallback for no array or a short one.
double elementNumberOr(const nlohmann::json& value, std::size_t index, double fallback);

// ---- Numbers from outside ------------------------------------------------------------------------------------

/// A double cut toward zero to a 64-bit integer, saturated; NaN gives 0.
int64_t saturatingInt64(double value);
/// A double cut toward zero to a 32-bit integer, saturated; NaN gives 0.
int32_t saturatingInt32(double value);
/// What the C library's atof gives in the C locale: leading white space skipped, the longest numeric prefix
/// (decimal or hexadecimal, "inf", "nan"), 0 when there is none.
double leadingNumber(std::string_view text);

// ---- Paths and text ------------------------------------------------------------------------------------------

/// True when the path ends (ASCII case ignored) in ".kgraph", ".kbp", ".kbpi", ".kbpfl" or ".kbpml" after at least
/// one character.
bool isGraphPath(std::string_view path);
/// The same test with the single ending ".kbp": a Schematic class file.
bool isSchematicPath(std::string_view path);
/// The text without leading and trailing white space (space, \t, \n, \v, \f, \r).
std::string trim(std::string_view text);

} // namespace KGraph
