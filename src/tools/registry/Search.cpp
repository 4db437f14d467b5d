// Asset search and the lists of users.
//
// A query is read as well as it goes: keys that are no field keys make plain words, empty values vanish, and a
// query that keeps nothing matches every record. Matching compares lower-cased copies made once per record, and a
// group stops at its first failing term. Numbers in queries are read in the C locale whatever the process's locale.
// The user walks (dependencies, referencers) put each path on the work list at most once, so cycles end.

#include "tools/registry/Search.h"

#include "core/AsciiText.h"
#include "tools/registry/AssetRegistry.h"
#include "tools/registry/Collections.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <set>

namespace AssetRegistry {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool isFieldKey(const std::string& key) {
    static const char* const keys[] = {"name", "type", "path", "ext",    "plugin",     "root",
                                       "size", "refs", "uses", "usedby", "collection", "is"};
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* known) { return key == known; });
}

// Makes a term of one token; false when it makes none.
bool makeTerm(std::string token, const std::string& text, size_t& at, QueryTerm& term) {
    term = QueryTerm();
    if (token.size() > 1 && (token[0] == '!' || token[0] == '-')) {
        term.negated = true;
        token.erase(0, 1);
    }
    if (token == "NOT") {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        size_t start = at;
        while (at < text.size() && !isSpace(text[at]))
            ++at;
        if (at == start)
            return false;
        token = text.substr(start, at - start);
        term.negated = true;
    }
    size_t p = token.find_first_of(":<=>");
    if (p != std::string::npos && p > 0) {
        std::string key = AsciiText::lowerCase(token.substr(0, p));
        if (key == "class" || key == "kind")
            key = "type";
        else if (key == "extension")
            key = "ext";
        else if (key == "folder")
            key = "path";
        if (isFieldKey(key)) {
            term.key = key;
            term.op = token[p];
            size_t start = p + 1;
            if (start < token.size() && token[start] == '=') {
                ++start;
                if (term.op == ':')
                    term.op = '=';
            }
            term.value = AsciiText::lowerCase(token.substr(start));
            return !term.value.empty();
        }
    }
    term.value = AsciiText::lowerCase(token);
    return !term.value.empty();
}

locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

uint64_t sizeValue(const std::string& value) {
    const char* begin = value.c_str();
    char* end = nullptr;
    double number = cLocale() ? strtod_l(begin, &end, cLocale()) : 0.0;
    if (!end)
        end = const_cast<char*>(begin);
    std::string unit(end);
    double factor = 1;
    if (unit == "k" || unit == "kb")
        factor = 1024;
    else if (unit == "m" || unit == "mb")
        factor = 1048576;
    else if (unit == "g" || unit == "gb")
        factor = 1073741824;
    double product = number * factor;
    if (!(product > 0))
        return 0;
    if (product >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    return uint64_t(product);
}

uint64_t leadingNumber(const std::string& value) {
    uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        if (__builtin_mul_overflow(number, uint64_t(10), &number) ||
            __builtin_add_overflow(number, uint64_t(c - '0'), &number))
            return std::numeric_limits<uint64_t>::max();
    }
    return number;
}

template <class T> bool compareBy(char op, T left, T right) {
    if (op == '<')
        return left < right;
    if (op == '>')
        return left > right;
    return left == right;
}

} // namespace

Query parseQuery(const std::string& text) {
    Query query;
    std::vector<QueryTerm> group;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        if (at >= text.size())
            break;
        std::string token;
        bool quoting = false;
        while (at < text.size() && (quoting || !isSpace(text[at]))) {
            if (text[at] == '"')
                quoting = !quoting;
            else
                token += text[at];
            ++at;
        }
        if (token == "|" || token == "||" || token == "OR") {
            if (!group.empty())
                query.groups.push_back(std::move(group));
            group.clear();
            continue;
        }
        if (token.empty() || token == "&" || token == "&&" || token == "AND")
            continue;
        QueryTerm term;
        if (makeTerm(token, text, at, term))
            group.push_back(std::move(term));
    }
    if (!group.empty())
        query.groups.push_back(std::move(group));
    return query;
}

bool kindMatchesWord(const std::string& kindName, const std::string& word) {
    std::string k = AsciiText::lowerCase(kindName);
    std::string w = AsciiText::lowerCase(word);
    if (w.empty() || k == w)
        return true;
    std::string kPlain;
    for (char c : k)
        if (c != ' ')
            kPlain += c;
    std::string wPlain;
    for (char c : w)
        if (c != ' ' && c != '_')
            wPlain += c;
    if (kPlain == wPlain)
        return true;
    size_t at = 0;
    while (at < k.size()) {
        while (at < k.size() && isSpace(k[at]))
            ++at;
        size_t start = at;
        while (at < k.size() && !isSpace(k[at]))
            ++at;
        if (at == start)
            break;
        std::string part = k.substr(start, at - start);
        if (part == w || (w.size() >= 3 && part.rfind(w, 0) == 0))
            return true;
    }
    if (w == "map" || w == "world")
        return k == "level";
    if (w == "image" || w == "picture")
        return k == "texture";
    if (w == "audio" || w == "wave")
        return k == "sound";
    if (w == "lua")
        return k == "script";
    if (w == "model")
        return k == "static mesh" || k == "skeletal mesh";
    if (w == "schematic")
        return k == "kelmor graph";
    if (w == "ui")
        return k == "widget";
    if (w == "fx" || w == "particles")
        return k == "particle system";
    return false;
}

bool Registry::matchesQuery(const Asset& record, const Query& query, const CollectionList* collectionList,
                            const FavoriteLists* favoriteLists) const {
    if (query.groups.empty())
        return true;
    std::string name = AsciiText::lowerCase(record.fileName);
    std::string path = AsciiText::lowerCase(record.path);
    std::string folder = AsciiText::lowerCase(record.folder);
    std::string type = AsciiText::lowerCase(record.typeName);
    auto users = usedBy.find(record.path);

    auto test = [&](const QueryTerm& term) -> bool {
        const std::string& value = term.value;
        const std::string& key = term.key;
        if (key.empty())
            return contains(name, value) || contains(type, value) || contains(path, value);
        if (key == "name")
            return term.op == '=' ? name == value : contains(name, value);
        if (key == "type")
            return term.op == '=' ? type == value : kindMatchesWord(type, value) || contains(type, value);
        if (key == "path") {
            std::string v = value;
            while (!v.empty() && v.back() == '/')
                v.pop_back();
            if (term.op == '=')
                return path == v || folder == v;
            return isUnder(folder, v) || isUnder(parentFolder(path), v) || contains(path, v) || contains(folder, v);
        }
        if (key == "ext")
            return record.extension == (value[0] == '.' ? value : "." + value);
        if (key == "plugin") {
            std::string plugin = AsciiText::lowerCase(record.pluginName);
            return term.op == '=' ? plugin == value : !plugin.empty() && contains(plugin, value);
        }
        if (key == "root")
            return AsciiText::lowerCase(rootName(int32_t(record.rootKind))).rfind(value, 0) == 0;
        if (key == "size")
            return compareBy(term.op, record.size, sizeValue(value));
        if (key == "refs") {
            uint64_t count = users == usedBy.end() ? 0 : users->second.size();
            return compareBy(term.op, count, leadingNumber(value));
        }
        if (key == "uses")
            return std::any_of(record.uses.begin(), record.uses.end(),
                               [&](const std::string& used) { return contains(AsciiText::lowerCase(used), value); });
        if (key == "usedby")
            return users != usedBy.end() &&
                   std::any_of(users->second.begin(), users->second.end(),
                               [&](const std::string& user) { return contains(AsciiText::lowerCase(user), value); });
        if (key == "collection") {
            if (!collectionList)
                return false;
            for (const Collection& collection : collectionList->collections) {
                std::string collectionName = AsciiText::lowerCase(collection.name);
                bool named = term.op == '=' ? collectionName == value : contains(collectionName, value);
                if (named && std::find(collection.assets.begin(), collection.assets.end(), record.path) !=
                                 collection.assets.end())
                    return true;
            }
            return false;
        }
        if (key == "is") {
            if (value.rfind("fav", 0) == 0)
                return favoriteLists && std::find(favoriteLists->assets.begin(), favoriteLists->assets.end(),
                                                  record.path) != favoriteLists->assets.end();
            if (value == "unused")
                return !record.builtIn && record.typeName != "Level" && users == usedBy.end();
            if (value == "missing" || value == "broken")
                return !record.missing.empty() || record.unreadable;
            if (value == "readonly")
                return record.readOnly;
            if (value == "builtin")
                return record.builtIn;
            return false;
        }
        return false;
    };

    for (const std::vector<QueryTerm>& group : query.groups) {
        bool all = true;
        for (const QueryTerm& term : group)
            if (test(term) == term.negated) {
                all = false;
                break;
            }
        if (all)
            return true;
    }
    return false;
}

std::vector<const Asset*> Registry::search(const Query& query, const std::string& folder, bool recursive,
                                           const CollectionList* collectionList,
                                           const FavoriteLists* favoriteLists) const {
    std::vector<const Asset*> result;
    for (const Asset& asset : assets) {
        bool inside = recursive ? isUnder(asset.folder, folder) : asset.folder == folder;
        if (inside && matchesQuery(asset, query, collectionList, favoriteLists))
            result.push_back(&asset);
    }
    return result;
}

namespace {

template <class Neighbours>
std::vector<std::string> walkUsers(const std::string& start, bool all, Neighbours&& neighbours) {
    std::vector<std::string> work{start};
    std::set<std::string> found;
    for (size_t i = 0; i < work.size(); ++i) {
        const std::vector<std::string>* next = neighbours(work[i]);
        if (!next)
            continue;
        for (const std::string& neighbour : *next) {
            if (neighbour == start)
                continue;
            bool added = found.insert(neighbour).second;
            if (all && added)
                work.push_back(neighbour);
        }
        if (!all)
            break;
    }
    return {found.begin(), found.end()};
}

} // namespace

std::vector<std::string> Registry::dependencies(const Asset& record, bool all) const {
    return walkUsers(record.path, all, [&](const std::string& path) -> const std::vector<std::string>* {
        const Asset* asset = path == record.path ? &record : find(path);
        return asset ? &asset->uses : nullptr;
    });
}

std::vector<std::string> Registry::referencers(const Asset& record, bool all) const {
    return walkUsers(record.path, all, [&](const std::string& path) -> const std::vector<std::string>* {
        auto found = usedBy.find(path);
        return found == usedBy.end() ? nullptr : &found->second;
    });
}

} // namespace AssetRegistry
