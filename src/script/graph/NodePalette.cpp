// The node palette.
//
// Everything a graph editor can offer to add to one sheet: the catalogue's types that make sense there, then one
// ready-made entry per variable, local, function input, function, macro, custom event and dispatcher the asset has
// or inherits, and per parent behaviour the sheet may call. Each entry carries the pins its node would have, so
// that a picker can offer only what fits a dragged wire. The list is made fresh on every call and holds no
// reference into the asset.

#include "script/graph/GraphClasses.h"
#include "script/graph/NodePins.h"

namespace KGraph {

namespace {

using json = nlohmann::json;

class PaletteBuilder {
public:
    PaletteBuilder(const Asset& asset, const Sheet& sheet, std::vector<NodeAction>& out)
        : asset_(asset), sheet_(sheet), out_(out) {}

    void add(std::string title, std::string category, std::string tooltip, std::string keywords, std::string type,
             json props) {
        NodeAction& action = out_.emplace_back();
        action.title = std::move(title);
        action.category = std::move(category);
        action.tooltip = std::move(tooltip);
        action.keywords = std::move(keywords);
        action.type = std::move(type);
        action.props = std::move(props);
        Node node;
        node.type = action.type;
        node.props = action.props;
        action.pins = nodePins(asset_, sheet_, node);
    }

    void catalogueEntries() {
        for (const NodeType& type : nodeCatalogue()) {
            if (skipped(type)) {
                continue;
            }
            add(type.title, type.category, type.tooltip, type.keywords, type.type, propsOf(type.type));
        }
    }

    void variables() {
        for (const Variable& variable : asset_.variables) {
            const std::string& name = variable.name;
            add("Get " + name, "Variables",
                variable.tooltip.empty() ? "The value of the variable " + name + "." : variable.tooltip, "variable",
                "VarGet", {{"var", name}});
            add("Set " + name, "Variables", "Changes the variable " + name + ".", "variable", "VarSet",
                {{"var", name}});
        }
    }

    void localsAndInputs() {
        if (sheet_.kind != Sheet::Function) {
            return;
        }
        for (const Variable& local : sheet_.locals) {
            add("Get " + local.name, "Local Variables", "The local variable " + local.name + ".", "local variable",
                "LocalGet", {{"var", local.name}});
            add("Set " + local.name, "Local Variables", "Changes the local variable " + local.name + ".",
                "local variable", "LocalSet", {{"var", local.name}});
        }
        for (const Variable& input : sheet_.inputs) {
            add("Get " + input.name, "Local Variables", "The function's input " + input.name + ".", "input parameter",
                "LocalGet", {{"var", input.name}});
        }
    }

    void ownSheets() {
        for (const Sheet& sheet : asset_.sheets) {
            const std::string& name = sheet.name;
            if (sheet.kind == Sheet::Function) {
                const bool itself = name == sheet_.name;
                const std::string tooltip = itself                   ? "Calls this function again (recursion)."
                                            : sheet.tooltip.empty() ? "Calls the function " + name + "."
                                                                    : sheet.tooltip;
                add(name, "Functions", tooltip, "call function", "CallFunction", {{"function", name}});
            } else if (sheet.kind == Sheet::Macro && name != sheet_.name) {
                add(name, "Macros", sheet.tooltip.empty() ? "The macro " + name + "." : sheet.tooltip, "macro",
                    "CallMacro", {{"macro", name}});
            }
            for (const Node& node : sheet.nodes) {
                if (node.type == "Event.Custom") {
                    const std::string event = node.textProp("name", "", nullptr);
                    add("Call " + event, "Events", "Runs the custom event " + event + ".", "call event", "CallEvent",
                        {{"event", event}});
                }
            }
        }
    }

    void dispatchers() {
        for (const std::vector<Dispatcher>* list : {&asset_.dispatchers, &asset_.inherited.dispatchers}) {
            for (const Dispatcher& dispatcher : *list) {
                const std::string& name = dispatcher.name;
                add("Call " + name, "Event Dispatchers", "Tells everyone bound to " + name + ".",
                    "broadcast dispatcher", "DispatcherCall", {{"dispatcher", name}});
                add("Bind Event to " + name, "Event Dispatchers",
                    "Runs the Event pin whenever the target calls " + name + ".", "listen dispatcher",
                    "DispatcherBind", {{"dispatcher", name}, {"outputs", variablesToJson(dispatcher.params)}});
                add("Unbind All from " + name, "Event Dispatchers",
                    "Nobody listens to the target's " + name + " any more.", "dispatcher", "DispatcherUnbind",
                    {{"dispatcher", name}});
            }
        }
    }

    void inherited() {
        const Inheritance& inherited = asset_.inherited;
        for (const Variable& variable : inherited.variables) {
            const std::string& name = variable.name;
            add("Get " + name, "Variables|Inherited",
                "The inherited variable " + name + " (of " + inherited.parent_name + ").", "variable parent", "VarGet",
                {{"var", name}});
            add("Set " + name, "Variables|Inherited", "Changes the inherited variable " + name + ".",
                "variable parent", "VarSet", {{"var", name}});
        }
        for (const Sheet& sheet : inherited.sheets) {
            const std::string& name = sheet.name;
            if (!asset_.findOwnSheet(name)) {
                add(name, "Functions|Inherited",
                    sheet.tooltip.empty() ? "Calls the inherited function " + name + "." : sheet.tooltip,
                    "call function parent", "CallFunction", {{"function", name}});
            }
            add("Parent: " + name, "Parent", "Runs the parent class's " + name + " (in an override: what it did before).",
                "super call parent", "CallParent", {{"function", name}, {"title", name}});
        }
        for (const Node& node : inherited.custom_events) {
            const std::string name = node.textProp("name", "", nullptr);
            add("Call " + name, "Events|Inherited", "Runs the inherited custom event " + name + ".",
                "call event parent", "CallEvent", {{"event", name}});
        }
        for (const std::string& method : inherited.event_methods) {
            Node probe;
            probe.type = "Event.Custom";
            probe.props = {{"method", method}};
            const FunctionSignature event = eventSignature(probe);
            if (event.method.empty()) {
                continue;
            }
            json inputs = json::array();
            for (const Variable& pin : event.pins) {
                inputs.push_back({{"name", pin.name}, {"type", typeName(pin.type)}});
            }
            add("Parent: " + event.title, "Parent", "Runs what the parent class does on " + event.title + ".",
                "super call parent event", "CallParent",
                {{"function", event.method}, {"title", event.title}, {"inputs", std::move(inputs)}});
        }
    }

private:
    bool skipped(const NodeType& type) const {
        const std::string& name = type.type;
        return type.hidden || (name == "Return" && sheet_.kind != Sheet::Function) ||
               (type.event && sheet_.kind != Sheet::Event) ||
               (sheet_.kind == Sheet::Function &&
                (name == "Delay" || name == "RetriggerableDelay" || name == "SetTimer")) ||
               name == "DispatcherBind" || name == "DispatcherUnbind" || name == "InterfaceCall" ||
               (name == "Event.Construction" && asset_.kind != Asset::Schematic) ||
               (asset_.kind == Asset::FunctionLibrary && type.event);
    }

    json propsOf(const std::string& type) const {
        if (type == "Event.Custom") {
            return {{"name", asset_.uniqueName("CustomEvent")}};
        }
        if (type == "Event.InputAction") {
            return {{"action", "jump"}};
        }
        if (type == "Event.Key") {
            return {{"key", "E"}};
        }
        if (type == "Event.Signal") {
            return {{"signal", "my_signal"}};
        }
        if (type == "SwitchInt") {
            return {{"cases", {0, 1}}};
        }
        if (type == "SwitchString") {
            return {{"cases", {"a", "b"}}};
        }
        if (type == "Comment") {
            return {{"text", "Comment"}, {"w", 360}, {"h", 200}};
        }
        return json::object();
    }

    const Asset& asset_;
    const Sheet& sheet_;
    std::vector<NodeAction>& out_;
};

} // namespace

std::vector<NodeAction> Asset::nodeActions(const Sheet& sheet) const {
    std::vector<NodeAction> actions;
    PaletteBuilder builder(*this, sheet, actions);
    builder.catalogueEntries();
    builder.variables();
    builder.localsAndInputs();
    builder.ownSheets();
    builder.dispatchers();
    builder.inherited();
    return actions;
}

} // namespace KGraph
