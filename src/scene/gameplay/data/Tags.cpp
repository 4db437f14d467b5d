// Gameplay tags and the tag query language.
//
// A tag matches a pattern when the pattern is a whole-segment prefix of it, compared byte by byte with ASCII
// letters folded: "Weapon.Rifle" lies under "Weapon" but not under "Weapon.Rif". Lists are plain vectors walked
// in order, so the first match ends a test.
//
// A query is parsed by recursive descent over three levels (or, and, primary); '!' binds tightest, then '&',
// then '|', and chains of one operator are left-associative. Every level shares one position and one error
// flag: an operand that failed still gets its operator node, and the flag stops every loop above it, so a
// query is refused as a whole. The descent goes one level deeper per '!' and '(' only, and refuses to go past
// 256 of them, which keeps the parser's stack small for any text. The nodes come out in creation order, each
// after its operands, so evaluation never needs more than the node array: it walks the tree with an explicit
// stack (short-circuiting '&' and '|') past a few dozen levels, because a chain of a million '&' is a tree a
// million nodes tall; the shallow trees people write take plain recursion up to that depth.

#include "scene/gameplay/data/Tags.h"

#include "scene/GameplayComponents.h"

#include <array>

namespace GameFramework {
namespace {

/// ASCII lower case of one byte; other bytes as they are.
inline unsigned char lowerByte(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool isQuerySpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isTagByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

} // namespace

bool tagMatches(std::string_view tag, std::string_view pattern) {
    if (pattern.empty() || tag.size() < pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto a = static_cast<unsigned char>(tag[i]);
        const auto b = static_cast<unsigned char>(pattern[i]);
        if (a != b && lowerByte(a) != lowerByte(b)) {
            return false;
        }
    }
    return tag.size() == pattern.size() || tag[pattern.size()] == '.';
}

bool containsTag(const TagList& list, std::string_view pattern) {
    for (const std::string& tag : list) {
        if (tagMatches(tag, pattern)) {
            return true;
        }
    }
    return false;
}

bool hasAnyTag(const TagList& list, const TagList& required) {
    for (const std::string& wanted : required) {
        if (!wanted.empty() && containsTag(list, wanted)) {
            return true;
        }
    }
    return false;
}

bool hasAllTags(const TagList& list, const TagList& required) {
    for (const std::string& wanted : required) {
        if (!containsTag(list, wanted)) {
            return false;
        }
    }
    return true;
}

TagList actorTags(const entt::registry& registry, entt::entity actor) {
    TagList tags;
    if (!registry.valid(actor)) {
        return tags;
    }
    if (const TagsComponent* own = registry.try_get<TagsComponent>(actor)) {
        tags = own->tags;
    }
    if (const AbilitySystemComponent* abilities = registry.try_get<AbilitySystemComponent>(actor)) {
        tags.insert(tags.end(), abilities->grantedTags.begin(), abilities->grantedTags.end());
    }
    return tags;
}

bool hasTag(const entt::registry& registry, entt::entity actor, std::string_view pattern) {
    return containsTag(actorTags(registry, actor), pattern);
}

void addTag(entt::registry* registry, entt::entity actor, const std::string& tag) {
    if (!registry || !registry->valid(actor) || tag.empty()) {
        return;
    }
    std::vector<std::string>& tags = registry->get_or_emplace<TagsComponent>(actor).tags;
    for (const std::string& held : tags) {
        if (held == tag) {
            return;
        }
    }
    tags.push_back(tag);
}

namespace Tags {
namespace {

/// The state one parse shares between its levels.
class Parser {
public:
    Parser(std::string_view text, Query& query) : text(text), query(query) {}

    std::string_view text;
    Query& query;
    std::size_t at = 0;
    bool failed = false;
    bool tooDeep = false; ///< the nesting bound was hit: no later message replaces that one
    std::string message;
    int nesting = 0;

    void skipSpace() {
        while (at < text.size() && isQuerySpace(text[at])) {
            ++at;
        }
    }

    void fail(std::string why) {
        failed = true;
        if (!tooDeep) {
            message = std::move(why);
        }
    }

    static std::string unexpected(char c) { return std::string("unexpected '") + c + "'"; }

    std::int32_t append(char op, std::string tag, std::int32_t left, std::int32_t right) {
        query.nodes.push_back(Query::Node{op, std::move(tag), left, right});
        return static_cast<std::int32_t>(query.nodes.size() - 1);
    }

    /// Enters one more '!' or '(' level; false (and the query refused) past the bound.
    bool enter() {
        if (++nesting > Query::kMaxNesting) {
            fail("the query nests deeper than " + std::to_string(Query::kMaxNesting) + " levels");
            tooDeep = true;
            return false;
        }
        return true;
    }

    /// A chain of `operand`s joined by `op` (or its doubled form), left-associative.
    template <typename Operand> std::int32_t chain(char op, Operand operand) {
        std::int32_t result = operand();
        for (;;) {
            skipSpace();
            if (failed || at >= text.size() || text[at] != op) {
                return result;
            }
            ++at;
            if (at < text.size() && text[at] == op) {
                ++at;
            }
            const std::int32_t right = operand();
            result = append(op, {}, result, right);
        }
    }

    std::int32_t orExpression() {
        return chain('|', [this] { return andExpression(); });
    }

    std::int32_t andExpression() {
        return chain('&', [this] { return primary(); });
    }

    std::int32_t primary() {
        skipSpace();
        if (at >= text.size()) {
            fail("a tag is missing at the end");
            return -1;
        }
        const char c = text[at];
        if (c == '!') {
            ++at;
            if (!enter()) {
                return -1;
            }
            const std::int32_t operand = primary();
            --nesting;
            return append('!', {}, operand, -1);
        }
        if (c == '(') {
            ++at;
            if (!enter()) {
                return -1;
            }
            const std::int32_t inner = orExpression();
            --nesting;
            skipSpace();
            if (at < text.size() && text[at] == ')') {
                ++at;
                return inner;
            }
            fail("a ( is not closed");
            return -1;
        }
        const std::size_t start = at;
        while (at < text.size() && isTagByte(text[at])) {
            ++at;
        }
        if (at == start) {
            fail(unexpected(c));
            return -1;
        }
        return append('t', std::string(text.substr(start, at - start)), -1, -1);
    }
};

/// A stack of node steps that lives on the machine stack while it is small (every query a person writes) and
/// moves to the heap beyond that.
class StepStack {
public:
    bool empty() const { return count == 0; }
    std::uint32_t& top() { return count <= kLocal ? local[count - 1] : spill[count - 1 - kLocal]; }
    void push(std::uint32_t step) {
        if (count < kLocal) {
            local[count] = step;
        } else {
            spill.push_back(step);
        }
        ++count;
    }
    void pop() {
        if (count > kLocal) {
            spill.pop_back();
        }
        --count;
    }

private:
    static constexpr std::size_t kLocal = 32;
    std::array<std::uint32_t, kLocal> local; // written before it is read
    std::vector<std::uint32_t> spill;
    std::size_t count = 0;
};

} // namespace

bool Query::parse(std::string_view text, std::string* error) {
    nodes.clear();
    root = -1;
    Parser parser(text, *this);
    parser.skipSpace();
    if (parser.at >= text.size()) {
        return true;
    }
    root = parser.orExpression();
    parser.skipSpace();
    if (!parser.failed && parser.at < text.size()) {
        parser.fail(Parser::unexpected(text[parser.at]));
    }
    if (!parser.failed) {
        return true;
    }
    nodes.clear();
    root = -1;
    if (error) {
        *error = parser.message;
    }
    return false;
}

bool Query::matches(const TagList& list) const {
    return root == -1 || evaluate(root, list);
}

namespace {

/// How many operator levels the quick walk recurses through before it hands a subtree to the stack walk.
constexpr int kRecursionBudget = 48;

// The stack walk. A step on the stack is a node index times two, plus one once its left operand is done and its
// right one runs.
bool walkWithStack(const Query& query, std::int32_t node, std::int32_t limit, const TagList& list) {
    StepStack pending;
    std::int32_t next = node;
    for (;;) {
        bool value = false;
        // Down the left operands to a tag (or a missing node).
        for (;;) {
            if (next < 0 || next >= limit) {
                break;
            }
            const Query::Node& current = query.nodes[static_cast<std::size_t>(next)];
            if (current.op == 't') {
                value = containsTag(list, current.tag);
                break;
            }
            if (current.op != '!' && current.op != '&' && current.op != '|') {
                break;
            }
            pending.push(static_cast<std::uint32_t>(next) * 2u);
            limit = next;
            next = current.left;
        }
        // Up through the waiting operators until one needs its right operand.
        for (;;) {
            if (pending.empty()) {
                return value;
            }
            const std::uint32_t step = pending.top();
            const auto index = static_cast<std::int32_t>(step / 2u);
            const Query::Node& current = query.nodes[static_cast<std::size_t>(index)];
            const bool rightDone = (step & 1u) != 0;
            if (current.op == '!') {
                value = !value;
            } else if (!rightDone && value == (current.op == '&')) {
                pending.top() = step | 1u;
                next = current.right;
                limit = index;
                break;
            }
            pending.pop();
        }
    }
}

// The quick walk: plain recursion for the shallow trees people write, the stack walk below `kRecursionBudget`
// levels. An operand must come before its node (`limit`); one that does not (only a hand-made node list has one)
// evaluates to false, which also keeps a cycle from running forever.
bool walk(const Query& query, std::int32_t node, std::int32_t limit, const TagList& list, int budget) {
    if (node < 0 || node >= limit) {
        return false;
    }
    if (budget == 0) {
        return walkWithStack(query, node, limit, list);
    }
    const Query::Node& current = query.nodes[static_cast<std::size_t>(node)];
    switch (current.op) {
    case 't':
        return containsTag(list, current.tag);
    case '!':
        return !walk(query, current.left, node, list, budget - 1);
    case '&':
        return walk(query, current.left, node, list, budget - 1) && walk(query, current.right, node, list, budget - 1);
    case '|':
        return walk(query, current.left, node, list, budget - 1) || walk(query, current.right, node, list, budget - 1);
    default:
        return false;
    }
}

} // namespace

bool Query::evaluate(std::int32_t node, const TagList& list) const {
    return walk(*this, node, static_cast<std::int32_t>(nodes.size()), list, kRecursionBudget);
}

} // namespace Tags
} // namespace GameFramework
