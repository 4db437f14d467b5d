// The node catalogue and the pin-signature parser.
//
// The catalogue is one list built once: the 194 built-in types in the order their tables give them, then one
// entry per record of the script-API node library. Its index maps each name to its entry; entries never move after
// the build, so pointers into the catalogue stay valid for the life of the program.
//
// A pin signature knows no quoting: the first "->" splits inputs from outputs and every ";" ends a pin, also
// inside a default text. A default is read as JSON when it parses and kept as a string otherwise, so "=1" gives
// the integer 1 and "=abc" the text abc.

#include "script/graph/NodeCatalogue.h"

#include "core/JsonParse.h"

namespace KGraph {

namespace {

constexpr uint32_t kMathColor = 0xff3c6e3c;
constexpr uint32_t kTextColor = 0xff78328c;

std::string labelFor(const std::string& name) {
    return name == "In" || name == "Then" ? std::string() : name;
}

nlohmann::json parseDefault(const std::string& text) {
    nlohmann::json value;
    std::string error;
    if (Json::parse(text, value, error)) {
        return value;
    }
    return text;
}

SignaturePin parsePin(std::string_view piece, bool isOutput) {
    SignaturePin pin;
    pin.is_output = isOutput;
    std::string typeText = "any";
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
        pin.name = trim(piece);
    } else {
        pin.name = trim(piece.substr(0, colon));
        typeText = trim(piece.substr(colon + 1));
    }
    bool hasDefault = false;
    std::string defaultText;
    if (const std::size_t equals = typeText.find('='); equals != std::string::npos) {
        hasDefault = true;
        defaultText = trim(std::string_view(typeText).substr(equals + 1));
        typeText = trim(std::string_view(typeText).substr(0, equals));
    }
    bool marked = false;
    while (!typeText.empty() && (typeText.back() == '!' || typeText.back() == '?' || typeText.back() == '@')) {
        const char mark = typeText.back();
        typeText.pop_back();
        marked = true;
        if (mark == '!') {
            pin.must_connect = true;
        } else if (mark == '?') {
            pin.optional = true;
        } else {
            pin.defaults_to_self = true;
        }
    }
    pin.type = parseType(typeText);
    const bool rgb = typeText == "rgb";
    if (rgb) {
        pin.components = 3;
    } else if (pin.type.kind == PinKind::Color) {
        pin.components = 4;
    } else if (pin.type.kind == PinKind::Vec3 || pin.type.kind == PinKind::Rotator) {
        pin.components = 3;
    }
    if (hasDefault) {
        pin.value = parseDefault(defaultText);
    } else if (!isOutput && !marked) {
        pin.value = rgb ? nlohmann::json::array({1.0, 1.0, 1.0}) : defaultValue(pin.type);
    }
    pin.label = labelFor(pin.name);
    return pin;
}

void parsePinList(std::string_view text, bool isOutput, std::vector<SignaturePin>& pins) {
    while (true) {
        const std::size_t semicolon = text.find(';');
        const std::string_view piece = text.substr(0, semicolon);
        if (!trim(piece).empty()) {
            pins.push_back(parsePin(piece, isOutput));
        }
        if (semicolon == std::string_view::npos) {
            return;
        }
        text.remove_prefix(semicolon + 1);
    }
}

NodeType& withFirstOutputExpression(NodeType& entry, const std::string& expression) {
    for (const Pin& pin : entry.pins) {
        if (pin.is_output) {
            entry.expressions[pin.name] = expression;
            break;
        }
    }
    return entry;
}

} // namespace

std::vector<SignaturePin> parseSignature(std::string_view signature) {
    std::vector<SignaturePin> pins;
    const std::size_t arrow = signature.find("->");
    parsePinList(signature.substr(0, arrow), false, pins);
    if (arrow != std::string_view::npos) {
        parsePinList(signature.substr(arrow + 2), true, pins);
    }
    return pins;
}

NodeType& addNodeType(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                      const std::string& category, const std::string& signature, const std::string& tooltip,
                      const std::string& keywords, uint32_t color) {
    NodeType& entry = list.emplace_back();
    entry.type = type;
    entry.title = title;
    entry.category = category;
    entry.tooltip = tooltip;
    entry.keywords = keywords;
    entry.color = color;
    entry.pure = true;
    for (SignaturePin& parsed : parseSignature(signature)) {
        if (parsed.type.kind == PinKind::Exec || parsed.type.kind == PinKind::Delegate) {
            entry.pure = false;
        }
        entry.pins.push_back(static_cast<Pin&&>(std::move(parsed)));
    }
    return entry;
}

NodeType& addMathNode(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                      const std::string& category, const std::string& signature, const std::string& expression,
                      const std::string& tooltip, const std::string& keywords) {
    return withFirstOutputExpression(addNodeType(list, type, title, category, signature, tooltip, keywords, kMathColor),
                                     expression);
}

NodeType& addTextNode(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                      const std::string& category, const std::string& signature, const std::string& expression,
                      const std::string& tooltip, const std::string& keywords) {
    return withFirstOutputExpression(addNodeType(list, type, title, category, signature, tooltip, keywords, kTextColor),
                                     expression);
}

NodeType& addExpressionNode(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                            const std::string& category, const std::string& signature, const std::string& expression,
                            const std::string& tooltip, const std::string& keywords, uint32_t color) {
    return withFirstOutputExpression(addNodeType(list, type, title, category, signature, tooltip, keywords, color),
                                     expression);
}

NodeType& addActionNode(std::vector<NodeType>& list, const std::string& type, const std::string& title,
                        const std::string& category, const std::string& signature, const std::string& statement,
                        const std::string& tooltip, const std::string& keywords, uint32_t color) {
    std::string changed = "In:exec; " + signature;
    if (const std::size_t arrow = changed.find("->"); arrow != std::string::npos) {
        changed.insert(arrow + 2, " Then:exec;");
    } else {
        changed += " -> Then:exec";
    }
    NodeType& entry = addNodeType(list, type, title, category, changed, tooltip, keywords, color);
    entry.statement = statement;
    return entry;
}

std::vector<NodeType> buildNodeCatalogue() {
    std::vector<NodeType> list = builtinNodeTypes();
    const std::vector<ApiFunction>& library = apiNodeLibrary();
    list.reserve(list.size() + library.size());
    for (const ApiFunction& function : library) {
        list.push_back(apiNodeType(function));
    }
    return list;
}

const std::vector<NodeType>& nodeCatalogue() {
    static const std::vector<NodeType> catalogue = buildNodeCatalogue();
    return catalogue;
}

const NodeType* findNodeType(std::string_view type) {
    static const std::map<std::string_view, const NodeType*> index = [] {
        std::map<std::string_view, const NodeType*> built;
        for (const NodeType& entry : nodeCatalogue()) {
            built[entry.type] = &entry; // a later entry of the same name replaces an earlier one
        }
        return built;
    }();
    const auto found = index.find(type);
    return found == index.end() ? nullptr : found->second;
}

} // namespace KGraph
