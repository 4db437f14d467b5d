#pragma once
/// The node catalogue: every node type graphs may use, with its title, palette category, tooltip, search words,
/// colour, flags, pins and the Lua templates the compiler writes most data nodes from. The 194 built-in types come
/// first, then one type per function of the engine's script API (the API node library, described by a table
/// compiled into the program from the data files in script/graph/api/).
///
/// Pins are written in a small text, the pin signature: "In:exec; Condition:bool=false -> True:exec; False:exec".
/// `parseSignature` reads it; the marks "!" (must be wired), "?" (optional, no default) and "@" (defaults to the
/// graph's own actor) stand between the type and "=".
///
/// The catalogue, its index, the API library and its index are read-only function-local statics, built once under
/// the language's guard for static initialisation: any thread may read them at any time (the cook compiles graphs
/// on several threads), and references into them stay valid until the program ends.

#include "script/graph/PinTypes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KGraph {

/// One pin of a node type or of a node.
struct Pin {
    std::string name; ///< wires and templates name pins by it; may hold blanks ("Loop Body")
    PinType type;
    bool is_output = false;
    nlohmann::json value; ///< an input's default value; null for outputs unless the signature gives one
    bool must_connect = false; ///< "!": the pin must be wired
    bool defaults_to_self = false; ///< "@": unwired, it stands for the graph's own actor
    std::string tooltip;
    std::string label; ///< shown beside the pin: the name, empty for "In" and "Then"
};

/// One pin as the signature parser gives it.
struct SignaturePin : Pin {
    bool optional = false; ///< "?": may stay unwired and gets no default
    int32_t components = 1; ///< Lua values the pin is passed as: 3 for vec3, rotator and "rgb", 4 for color
};

struct NodeType {
    std::string type; ///< the node type name nodes carry
    std::string title;
    std::string category; ///< levels joined by "|" ("Math|Float")
    std::string tooltip;
    std::string keywords; ///< further search words, separated by blanks
    std::vector<Pin> pins; ///< every input before every output, each side in written order
    bool pure = false; ///< no exec or delegate pin (engine-API types take it from their row)
    bool event = false; ///< an entry point of an event graph
    bool hidden = false; ///< the palette offers ready-made entries instead of the type itself
    bool operator_node = false;
    uint32_t color = 0; ///< 0xAABBGGRR
    std::map<std::string, std::string> expressions; ///< output pin name -> Lua expression template
    std::string statement; ///< Lua statement template run when a node of the type runs
};

/// Reads a pin signature; never fails (unknown words give kind any, a default that is no JSON becomes a string).
std::vector<SignaturePin> parseSignature(std::string_view signature);

// ---- Building the catalogue ------------------------------------------------------------------------------------

/// The general adder: parses the signature and appends the entry; flags start false, templates empty.
NodeType& addNodeType(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                      const std::string& category, const std::string& signature, const std::string& tooltip,
                      const std::string& keywords, uint32_t color);
/// A math node (colour 0xff3c6e3c); the expression belongs to the first output.
NodeType& addMathNode(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                      const std::string& category, const std::string& signature, const std::string& expression,
                      const std::string& tooltip, const std::string& keywords);
/// A text node (colour 0xff78328c); the expression belongs to the first output.
NodeType& addTextNode(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                      const std::string& category, const std::string& signature, const std::string& expression,
                      const std::string& tooltip, const std::string& keywords);
/// An expression node of the given colour; the expression belongs to the first output.
NodeType& addExpressionNode(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                            const std::string& category, const std::string& signature, const std::string& expression,
                            const std::string& tooltip, const std::string& keywords, uint32_t color);
/// A node on the exec chain: "In:exec; " in front of the signature and the exec output "Then" first among the
/// outputs; the statement becomes the entry's statement.
NodeType& addActionNode(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                        const std::string& category, const std::string& signature, const std::string& statement,
                        const std::string& tooltip, const std::string& keywords, uint32_t color);

/// A new list of the 194 built-in node types in catalogue order.
std::vector<NodeType> builtinNodeTypes();
/// A new catalogue: the built-in types, then one entry per API library record.
std::vector<NodeType> buildNodeCatalogue();
/// The process's catalogue, built on first use.
const std::vector<NodeType>& nodeCatalogue();
/// The catalogue entry of a node type name (byte for byte), or null.
const NodeType* findNodeType(std::string_view type);

// ---- The node library of the script API ------------------------------------------------------------------------

/// A row of the API description table, as the data files write it.
struct ApiRow {
    int32_t order; ///< 1-based place of the row in the library
    const char* table; ///< the script table ("Actor": a method called on an actor handle)
    const char* function; ///< the Lua name of the function in that table
    const char* title;
    const char* category; ///< palette path, levels joined by "|"
    const char* signature; ///< pins in signature syntax (the Actor target not included); may be empty
    bool pure; ///< no exec pins: evaluated where its value is used
    const char* tooltip;
    const char* lua; ///< a Lua expression template used instead of the plain call, or null
};

/// The description table in library order (723 rows).
const std::vector<ApiRow>& apiDescriptionTable();

/// A parameter or result of an API function.
struct ApiPin {
    std::string name;
    PinType type;
    nlohmann::json value; ///< the default; null when the signature gives none
    bool optional = false;
    int32_t components = 1; ///< the count of Lua values the pin is passed or returned as
};

/// One script function offered as a node.
struct ApiFunction {
    std::string table, function, title, category, tooltip;
    std::vector<ApiPin> params; ///< the inputs in Lua argument order; an Actor method's target "Target" first
    std::vector<ApiPin> results;
    bool pure = false;
    std::string lua; ///< the row's Lua template, empty when it has none
};

/// A new library made from the description table.
std::vector<ApiFunction> buildApiNodeLibrary();
/// The process's library, in row order.
const std::vector<ApiFunction>& apiNodeLibrary();
/// The record whose "Api." + table + "." + function equals the name exactly, or null.
const ApiFunction* findApiFunction(std::string_view nodeType);
/// The catalogue entry of a library record.
NodeType apiNodeType(const ApiFunction& function);

} // namespace KGraph
