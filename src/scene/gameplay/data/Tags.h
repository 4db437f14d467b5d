#pragma once
/// Gameplay tags: short dotted names ("State.Dead", "Weapon.Rifle") that actors carry and definitions list, the
/// hierarchy match between a tag and a pattern, the list tests that effects and abilities gate on, an actor's
/// current tags, and the tag query language ("Enemy & !State.Dead").
///
/// Tags are bytes, stored as written; only the match folds ASCII case. A query is parsed once and may then be
/// matched against any number of lists. Parsing recurses only per '!' and '(' (at most 256 deep) and matching at
/// most a few dozen levels before it walks with a stack of its own, so a query of any length from a script is
/// safe. Everything here is called by the thread that runs the world's play; a parsed query may be
/// read by several threads at once.

#include "scene/gameplay/AbilityComponents.h"

#include "ecs/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GameFramework {

/// True when `tag` is `pattern` or lies under it ("Weapon.Rifle" under "weapon"); an empty pattern never matches.
bool tagMatches(std::string_view tag, std::string_view pattern);
/// True when some tag of the list matches the pattern.
bool containsTag(const TagList& list, std::string_view pattern);
/// The any-of test: some required tag is matched by the list. An empty `required` gives false; empty required
/// tags are passed over.
bool hasAnyTag(const TagList& list, const TagList& required);
/// The all-of test: every required tag is matched by the list. An empty `required` gives true; an empty
/// required tag gives false.
bool hasAllTags(const TagList& list, const TagList& required);

/// The actor's current tags: its own (`TagsComponent`), then those its ability system grants, duplicates kept.
/// Empty for an actor that is not a valid entity.
TagList actorTags(const entt::registry& registry, entt::entity actor);
/// True when some current tag of the actor matches the pattern.
bool hasTag(const entt::registry& registry, entt::entity actor, std::string_view pattern);
/// Appends the tag to the actor's own tags unless they hold it byte for byte already (case counts here). Nothing
/// happens without a registry, for an entity that is not valid or for an empty tag.
void addTag(entt::registry* registry, entt::entity actor, const std::string& tag);

namespace Tags {

/// A parsed tag query. `nodes` come in creation order, each after the nodes it refers to; `root` -1 is the
/// empty query, which matches every list. A failed parse leaves the query empty.
class Query {
public:
    /// Deepest nesting of '!' and '(' a query may have.
    static constexpr int kMaxNesting = 256;

    struct Node {
        char op = 't'; ///< 't' a tag, '!' not, '&' and, '|' or
        std::string tag; ///< the tag of a 't' node
        std::int32_t left = -1; ///< operand of '!', left operand of '&' and '|'
        std::int32_t right = -1; ///< right operand of '&' and '|'
    };

    std::vector<Node> nodes;
    std::int32_t root = -1;

    /// Parses `text` into this query, replacing what it held. On failure the query is empty and `error` (when
    /// given) holds the reason: "a tag is missing at the end", "unexpected 'x'", "a ( is not closed" or "the
    /// query nests deeper than 256 levels".
    bool parse(std::string_view text, std::string* error = nullptr);
    /// Evaluates the query against the list.
    bool matches(const TagList& list) const;
    /// Evaluates the subtree rooted at `node`; an index outside the nodes gives false.
    bool evaluate(std::int32_t node, const TagList& list) const;
};

} // namespace Tags
} // namespace GameFramework
