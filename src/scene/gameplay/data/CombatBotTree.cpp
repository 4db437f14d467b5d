// The built-in combat-bot behaviour tree.

#include "scene/gameplay/data/CombatBotTree.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace GameFramework {

json botTreeCondition(const std::string& key) {
    return json{{"type", "condition"}, {"key", key}};
}

json botTreeAction(const std::string& name) {
    return json{{"type", "action"}, {"name", name}};
}

json botTreeSequence(std::vector<json> children) {
    return json{{"type", "sequence"}, {"children", json(std::move(children))}};
}

json combatBotTree() {
    const json unarmed = json{{"type", "inverter"}, {"child", botTreeCondition("has_weapon")}};
    json branches = json::array({
        botTreeSequence({botTreeCondition("is_dead"), botTreeAction("stop")}),
        botTreeSequence({botTreeCondition("low_health"), botTreeCondition("has_healing"), botTreeAction("take_cover"),
                         botTreeAction("heal")}),
        botTreeSequence({botTreeCondition("needs_reload"), botTreeAction("reload")}),
        botTreeSequence({botTreeCondition("sees_target"), botTreeCondition("has_weapon"), botTreeAction("attack")}),
        botTreeSequence({botTreeCondition("has_target"), botTreeCondition("has_weapon"), botTreeAction("chase")}),
        botTreeSequence({unarmed, botTreeAction("pick_up")}),
        botTreeAction("wander"),
    });
    return json{{"root", json{{"type", "selector"}, {"reactive", true}, {"children", std::move(branches)}}}};
}

} // namespace GameFramework
