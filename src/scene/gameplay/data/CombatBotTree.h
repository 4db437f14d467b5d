#pragma once
/// The standard combat-bot behaviour tree as a ".kbt" document: a reactive selector over seven branches in
/// order of priority (a dead bot stops; a hurt bot with healing takes cover and heals; reload; attack a seen
/// target; chase a known one; pick up a weapon; wander). The game's bots read it from
/// "assets/behaviors/CombatBot.kbt", which the game folder's generator writes from this document. Any thread.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace GameFramework {

/// The document {"root": the selector}; a new value on every call.
nlohmann::json combatBotTree();
/// {"type": "condition", "key": key}.
nlohmann::json botTreeCondition(const std::string& key);
/// {"type": "action", "name": name}.
nlohmann::json botTreeAction(const std::string& name);
/// {"type": "sequence", "children": children}.
nlohmann::json botTreeSequence(std::vector<nlohmann::json> children);

} // namespace GameFramework
