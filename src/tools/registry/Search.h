#pragma once
/// The asset search language: words, field filters (name:, type:, size>1mb, is:unused ...), alternatives with OR or
/// "|", negation with "-", "!" or NOT. Parsing is pure; matching reads the registry (see Registry::matchesQuery).
/// Main thread, like the registry.

#include <string>
#include <vector>

namespace AssetRegistry {

/// One condition of a search.
struct QueryTerm {
    std::string key; ///< empty for a plain word, else a field key in lower case
    char op = ':'; ///< ':' contains / lies under, '=' equals, '<' less, '>' more
    std::string value; ///< lower-cased, never empty
    bool negated = false;
};

/// Groups of terms: a record matches when the query has no group or when every term of some group holds.
struct Query {
    std::vector<std::vector<QueryTerm>> groups;
};

Query parseQuery(const std::string& text);
/// Whether a kind name answers to a word ("mesh", "picture", "ui", "static_mesh" ...).
bool kindMatchesWord(const std::string& kindName, const std::string& word);

} // namespace AssetRegistry
