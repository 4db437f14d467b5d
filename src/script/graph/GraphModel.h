#pragma once
/// The graph asset of a visual script: a class (or level graph, interface, Schematic class, function or macro
/// library) with variables, event dispatchers and sheets, each sheet a list of typed nodes joined by wires.
///
/// These are plain value records: copying an asset copies everything in it. Lists keep insertion order, names are
/// compared byte for byte and lookups give the first match. Pins are never stored (`KGraph::nodePins` computes
/// them); a wire names its two pins by name. Node ids are unique within the asset, lie in 1..kMaxNodeId and are
/// never reused: a new node takes `next_id`, which only grows.
///
/// Editing operations refuse with false (and one lower-case message where they take an error text), change
/// nothing when they refuse, never throw for bad data and never log. The model has no locks: an asset belongs to
/// one thread at a time; lookups give pointers that stay valid until the list they point into changes.
///
/// The inherited half of an asset (`inherited`, `resolved`) is filled by `KGraph::resolveInheritance`
/// (GraphClasses.h) and is never stored in a file.

#include "script/graph/PinTypes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace KGraph {

/// Highest node id a graph may use; ids outside 1..kMaxNodeId are dropped when a file is read.
constexpr int32_t kMaxNodeId = 2147483646;

/// A member variable, a function or macro parameter, a result, a local, a dispatcher parameter or an entry of a
/// node's parameter list.
struct Variable {
    std::string name;
    PinType type{PinKind::Float, PinKind::Any, PinKind::String};
    nlohmann::json value; ///< the default in the JSON form of the type; null means the type's default
    bool exposed = false; ///< shown and set per instance
    std::string category;
    std::string tooltip;
    bool expose_on_spawn = false; ///< may be given a value when an instance is spawned
    bool is_private = false; ///< not inherited by child classes
};

/// An event dispatcher: the parameters its subscribers receive.
struct Dispatcher {
    std::string name;
    std::vector<Variable> params;
};

/// A component of a Schematic class.
struct Component {
    std::string name;
    std::string parent; ///< the component it hangs under; empty for a root
    nlohmann::json actor = nlohmann::json::object(); ///< entity-JSON data keyed by engine component kind
};

/// A wire from an output pin to an input pin of the same sheet.
struct Link {
    int32_t from_node = 0;
    std::string from_pin;
    int32_t to_node = 0;
    std::string to_pin;
};

struct Node {
    int32_t id = 0;
    std::string type; ///< the node type name of the catalogue ("Branch", "Api.Actor.position")
    float x = 0.0f, y = 0.0f; ///< position on the sheet
    nlohmann::json props = nlohmann::json::object(); ///< the node's settings; always an object
    nlohmann::json defaults = nlohmann::json::object(); ///< values of unwired inputs by pin name; always an object
    std::string comment;
    bool breakpoint = false;

    /// The prop `name` as text, or `fallback` when absent. A prop of another JSON type raises the JSON library's
    /// type error; code that must not throw uses textProp.
    std::string prop(const std::string& name, const std::string& fallback) const;
    std::string prop(const std::string& name, const char* fallback) const { return prop(name, std::string(fallback)); }
    /// The prop `name` as a bool; raises as above.
    bool prop(const std::string& name, bool fallback) const;
    /// The prop `name` as a whole number (saturated); raises as above.
    int64_t prop(const std::string& name, int64_t fallback) const;

    /// The prop `name` as text; `fallback` when absent or of another JSON type, which is then described in
    /// `problem` (when given and still empty). Never throws.
    std::string textProp(const std::string& name, const std::string& fallback, std::string* problem) const;
    bool boolProp(const std::string& name, bool fallback, std::string* problem) const;
    int64_t intProp(const std::string& name, int64_t fallback, std::string* problem) const;

    /// The variable list stored in the prop `name` ("inputs", "outputs"); empty when absent or no array. Members
    /// of the wrong JSON type read as absent and are described in `problem` (when given and still empty).
    std::vector<Variable> paramList(const std::string& name, std::string* problem = nullptr) const;
};

struct Sheet {
    enum Kind : int32_t { Event = 0, Function = 1, Macro = 2 };

    Kind kind = Event;
    std::string name = "EventGraph"; ///< for functions and macros also the name calls use
    std::string category; ///< palette category of a function or macro
    std::string tooltip;
    bool pure = false; ///< calls of a pure function have no exec pins
    std::vector<Variable> inputs; ///< parameters; a macro lists its exec inputs here too
    std::vector<Variable> outputs; ///< results; a macro lists its exec outputs here too
    std::vector<Variable> locals;
    std::vector<Node> nodes;
    std::vector<Link> links;

    Node* findNode(int32_t id);
    const Node* findNode(int32_t id) const;
    /// Removes every wire whose from end or to end is that pin of that node.
    void unlinkPin(int32_t node, const std::string& pin);
    /// Removes every wire at the node, then every node of that id.
    void removeNode(int32_t id);
};

/// The members a Schematic class takes from its parent classes, gathered by `KGraph::resolveInheritance`.
/// Member by member, in the resolution's own words: parent = the resolved parent, parent_name = the parent's
/// title, parent_paths = the ancestors' paths, class_names = the ancestors' names, variables, dispatchers, sheets
/// (signatures only), custom_events, event_methods, interfaces, components = the inherited ones, error = the
/// inheritance error; `Asset::resolved` = the resolution ran.
struct Inheritance {
    std::string parent; ///< the asset's parent, or "Actor" when that is empty
    std::string parent_name; ///< the nearest Schematic parent's name, else the engine base class
    std::vector<std::string> parent_paths; ///< the Schematic ancestors as each class names its parent, nearest first
    std::vector<std::string> class_names; ///< the ancestors' names, nearest first, then the engine class chain
    std::vector<Variable> variables; ///< not private, with the ancestors' class defaults applied
    std::vector<Dispatcher> dispatchers;
    std::vector<Sheet> sheets; ///< function signatures: no locals, nodes or links
    std::vector<Node> custom_events; ///< "Event.Custom" nodes reduced to their "name" and "inputs"
    std::vector<std::string> event_methods; ///< method names of the ancestors' built-in event nodes
    std::vector<std::string> interfaces;
    std::vector<Component> components; ///< with the ancestors' overrides merged in, a root entry first
    std::string error; ///< why the chain did not resolve; empty when it is sound
};

struct NodeAction;
struct Pin;

struct Asset {
    enum Kind : int32_t { Class = 0, Level = 1, Interface = 2, Schematic = 3, FunctionLibrary = 4, MacroLibrary = 5 };

    Kind kind = Class;
    std::string name;
    std::string description;
    std::vector<std::string> interfaces; ///< paths of the interface assets the class implements
    std::vector<Variable> variables;
    std::vector<Dispatcher> dispatchers;
    std::vector<Sheet> sheets;
    int32_t next_id = 1; ///< the id the next node gets; only grows, at most kMaxNodeId + 1
    std::string parent = "Actor"; ///< Schematic classes: an engine class name or another class's path
    std::vector<Component> components; ///< Schematic classes: the class's own components
    nlohmann::json component_overrides = nlohmann::json::object(); ///< component name -> merge patch
    nlohmann::json class_defaults = nlohmann::json::object(); ///< inherited variable name -> value
    Inheritance inherited; ///< filled at run time, never stored
    bool resolved = false; ///< `inherited` has been filled

    /// A new asset of the kind with its default content: classes and level graphs an "EventGraph" with
    /// "Event.BeginPlay" and "Event.Tick", a Schematic class also a "ConstructionScript" and the root component
    /// "DefaultSceneRoot"; interfaces and libraries no sheet.
    static Asset create(Kind kind, const std::string& name);

    // ---- Lookups (first match; own members before inherited ones where both are searched) ----
    Sheet* findOwnSheet(const std::string& name);
    const Sheet* findOwnSheet(const std::string& name) const;
    const Sheet* findSheet(const std::string& name) const;
    const Sheet* findInheritedSheet(const std::string& name) const;
    Variable* findOwnVariable(const std::string& name);
    const Variable* findVariable(const std::string& name) const;
    const Dispatcher* findDispatcher(const std::string& name) const;
    /// A component of the class: own entries first, then the inherited ones.
    const Component* findComponent(const std::string& name) const;
    /// Only the class's own components.
    const Component* findOwnComponent(const std::string& name) const;
    /// A Schematic class whose parent is another graph class (not empty, not an engine base class).
    bool hasGraphParent() const;

    // ---- Building and editing ----
    /// Appends a node with the next id to `sheet` (a sheet of this asset) and gives it; props are copied when they
    /// are an object. Null, with nothing changed, when the asset has used every id up to kMaxNodeId.
    Node* addNode(Sheet& sheet, const std::string& type, float x, float y, const nlohmann::json& props);
    /// A new function sheet with "FunctionEntry" wired to "Return". Null when no ids are left for its nodes.
    Sheet* addFunction(const std::string& wish);
    /// A new macro sheet with "MacroInputs" and "MacroOutputs" and the exec parameters In and Then. Null when no
    /// ids are left for its nodes.
    Sheet* addMacro(const std::string& wish);
    /// A name no variable, sheet, dispatcher or custom event of the asset (own or inherited) uses: the wish ("New"
    /// when empty), else the wish followed by 1, 2, 3, ...
    std::string uniqueName(const std::string& wish) const;
    /// Renames an own variable and the "VarGet"/"VarSet" nodes naming it. False, with nothing changed, when the
    /// variable is not the asset's own, the new name is empty or taken, or a node to update holds a "var" that is
    /// no text (then `error`, when given, says which).
    bool renameVariable(const std::string& from, const std::string& to, std::string* error = nullptr);
    /// Renames an own sheet (not "EventGraph" or "ConstructionScript" event sheets) and the "CallFunction" and
    /// "CallMacro" nodes naming it; refusals as renameVariable.
    bool renameSheet(const std::string& from, const std::string& to, std::string* error = nullptr);

    // ---- File form (GraphFile.cpp) ----
    nlohmann::json toJson() const;
    /// Replaces the asset by the document. On false the asset is as it was and `error` (when given) holds "not a
    /// Kelmor Graph file", "this graph was saved by a newer version of the engine" or the JSON library's text for
    /// a member of the wrong type. Never throws.
    bool fromJson(const nlohmann::json& document, std::string* error = nullptr);
    /// Reads the file through the pak layer: false with "cannot read " + path, "the file is not valid JSON" or
    /// fromJson's message.
    bool readFile(const std::string& path, std::string* error = nullptr);
    /// Writes the document, one space per level and a final line feed, through the safe write (the old file
    /// survives a failure): false with "cannot write " + path.
    bool writeFile(const std::string& path, std::string* error = nullptr) const;
    /// A node fragment of the sheet's nodes whose ids are in the set, with the wires between them.
    nlohmann::json copyNodes(const Sheet& sheet, const std::set<int>& ids) const;
    /// Adds a fragment's nodes (fresh ids, top-left corner at the paste point) and its wires to `sheet`; gives the
    /// new ids in fragment order. Empty, with nothing changed, when the value is no fragment or holds an entry of
    /// the wrong JSON type (then `error`, when given, says which).
    std::vector<int> pasteNodes(Sheet& sheet, const nlohmann::json& fragment, float x, float y,
                                std::string* error = nullptr);

    // ---- Editing operations of a graph editor ----
    /// The node palette for one sheet of this asset (NodePalette.cpp).
    std::vector<NodeAction> nodeActions(const Sheet& sheet) const;
    /// Copies into `out` the first pin of the node named `name` whose direction fits (1 output, 0 input, -1
    /// either); false, with `out` untouched, when there is none (Wiring.cpp).
    bool findPin(const Sheet& sheet, const Node& node, const std::string& name, int direction, Pin& out) const;
    /// Lays a wire; the ends may be named in either order. False with the refusal message (Wiring.cpp).
    bool connect(Sheet& sheet, int32_t fromNode, const std::string& fromPin, int32_t toNode, const std::string& toPin,
                 std::string* error = nullptr);
    /// Moves a selection into a new function and calls it in its place (Collapse.cpp).
    bool collapseToFunction(Sheet& sheet, const std::set<int>& selection, const std::string& wish,
                            std::string* error = nullptr);
    /// Lays out every node of the sheet anew (Arrange.cpp).
    void arrange(Sheet& sheet);

    // ---- Class assets (GraphClasses.h) ----
    /// A child class as the class maker creates it, with at most comments added.
    bool isPlainChild() const;
    /// The effective component list: inherited entries with this class's overrides, then its own, a root first.
    std::vector<Component> allComponents() const;
    /// The expose-on-spawn variables, inherited ones first, with class defaults and type defaults applied.
    std::vector<Variable> spawnParameters() const;
    /// A function of the class that overrides the inherited one of that name and calls it; null when there is no
    /// such inherited function, the class has its own sheet of that name, or no ids are left.
    Sheet* overrideFunction(const std::string& name);
};

/// A parameter name no entry of the list uses: the wish ("Value" when empty), else the wish followed by 2, 3, ...
std::string uniqueParamName(const std::vector<Variable>& list, const std::string& wish);

/// The JSON array form of a variable list (the file's form, also used in node props).
nlohmann::json variablesToJson(const std::vector<Variable>& variables);
/// A variable list read from its JSON form: no array gives an empty list, entries that are no objects and entries
/// without a name are skipped. Members of the wrong JSON type read as absent and are described in `problem` (when
/// given and still empty); never throws. (A file read is stricter: such a member fails the read.)
std::vector<Variable> variablesFromJson(const nlohmann::json& value, std::string* problem = nullptr);

} // namespace KGraph
