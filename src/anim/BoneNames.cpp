// Humanoid bone naming and the rigs built from it.
//
// A bone's side comes from its name alone: a namespace is dropped, the rest
// lower-cased byte by byte, and the first side marker rule that applies
// decides (a "left"/"right" prefix, a separated l/r/left/right suffix, a
// separated l/r prefix). The key left over, without separators, names the
// bone independently of its side, and the role table turns keys into the
// humanoid roles the automatic rig is assembled from. Roles are claimed by
// the first bone in hierarchy order, so a helper bone deeper in the tree
// never steals a role from the real one.

#include "anim/BoneNames.h"

#include "anim/PoseOps.h"
#include "assets/model/Model.h"

#include <algorithm>
#include <map>

namespace Anim {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '-' || c == '.' || c == '_';
}

char lower(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? char(u - 'A' + 'a') : c;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct Alias {
    const char* key;
    const char* role;
};

const Alias aliases[26] = {
    {"thigh", "thigh"},       {"upleg", "thigh"},       {"upperleg", "thigh"},    {"calf", "calf"},
    {"leg", "calf"},          {"shin", "calf"},         {"lowerleg", "calf"},     {"foot", "foot"},
    {"ball", "ball"},         {"toebase", "ball"},      {"toe", "ball"},          {"toes", "ball"},
    {"clavicle", "clavicle"}, {"shoulder", "clavicle"}, {"collar", "clavicle"},   {"upperarm", "upperarm"},
    {"arm", "upperarm"},      {"uparm", "upperarm"},    {"lowerarm", "lowerarm"}, {"forearm", "lowerarm"},
    {"hand", "hand"},         {"palm", "hand"},         {"pelvis", "pelvis"},     {"hips", "pelvis"},
    {"hip", "pelvis"},        {"head", "head"},
};

const Alias fingers[6] = {{"thumb", "thumb"}, {"index", "index"}, {"middle", "middle"},
                          {"ring", "ring"},   {"pinky", "pinky"}, {"little", "pinky"}};

int32_t depthOf(const ModelAsset& model, int32_t node) {
    int32_t depth = 0;
    for (int32_t p = model.nodes[node].parent; p >= 0 && depth <= int32_t(model.nodes.size());
         p = model.nodes[p].parent)
        ++depth;
    return depth;
}

// True when `upper` is `lower` or one of its ancestors.
bool isAbove(const ModelAsset& model, int32_t upper, int32_t lowerNode) {
    int32_t steps = 0;
    for (int32_t n = lowerNode; n >= 0 && steps <= int32_t(model.nodes.size()); n = model.nodes[n].parent, ++steps)
        if (n == upper)
            return true;
    return false;
}

using RoleMap = std::map<std::string, int32_t>;

int32_t roleBone(const RoleMap& map, const std::string& role) {
    auto found = map.find(role);
    return found == map.end() ? -1 : found->second;
}

void addSide(const ModelAsset& model, const RoleMap& map, const std::string& side, IKRig& rig) {
    auto name = [&](int32_t node) { return model.nodes[node].name; };
    int32_t clavicle = roleBone(map, "clavicle");
    if (clavicle >= 0)
        rig.chains.push_back({side + "Clavicle", name(clavicle), name(clavicle), ""});
    int32_t upperarm = roleBone(map, "upperarm"), hand = roleBone(map, "hand");
    if (upperarm >= 0 && hand >= 0 && isAbove(model, upperarm, hand)) {
        rig.chains.push_back({side + "Arm", name(upperarm), name(hand), side + "HandGoal"});
        rig.goals.push_back({side + "HandGoal", name(hand)});
    }
    int32_t thigh = roleBone(map, "thigh"), foot = roleBone(map, "foot");
    if (thigh >= 0 && foot >= 0 && isAbove(model, thigh, foot)) {
        rig.chains.push_back({side + "Leg", name(thigh), name(foot), side + "FootGoal"});
        rig.goals.push_back({side + "FootGoal", name(foot)});
    }
    int32_t ball = roleBone(map, "ball");
    if (foot >= 0 && ball >= 0 && isAbove(model, foot, ball))
        rig.chains.push_back({side + "Toe", name(ball), name(ball), ""});
    for (const char* finger : {"thumb", "index", "middle", "ring", "pinky"}) {
        const std::string f = finger;
        int32_t start = roleBone(map, f + "1");
        if (start < 0)
            continue;
        int32_t end = start;
        for (const char* segment : {"2", "3"}) {
            int32_t next = roleBone(map, f + segment);
            if (next >= 0 && isAbove(model, end, next))
                end = next;
        }
        std::string title = f;
        title[0] = char(title[0] - 'a' + 'A');
        rig.chains.push_back({side + title, name(start), name(end), ""});
    }
}

} // namespace

int32_t boneSide(const std::string& name, std::string* stem) {
    size_t colon = name.rfind(':');
    std::string s = colon == std::string::npos ? name : name.substr(colon + 1);
    for (char& c : s)
        c = lower(c);
    const size_t n = s.size();
    int32_t side = 0;
    std::string rest = s;
    if (n > 4 && startsWith(s, "left")) {
        side = -1;
        rest = s.substr(4);
    } else if (n > 5 && startsWith(s, "right")) {
        side = 1;
        rest = s.substr(5);
    } else if (n > 2 && isSeparator(s[n - 2]) && (s[n - 1] == 'l' || s[n - 1] == 'r')) {
        side = s[n - 1] == 'l' ? -1 : 1;
        rest = s.substr(0, n - 2);
    } else if (n > 4 && endsWith(s, "left") && n >= 5 && isSeparator(s[n - 5])) {
        side = -1;
        rest = s.substr(0, n - 5);
    } else if (n > 5 && endsWith(s, "right") && isSeparator(s[n - 6])) {
        side = 1;
        rest = s.substr(0, n - 6);
    } else if (n >= 3 && isSeparator(s[1]) && (s[0] == 'l' || s[0] == 'r')) {
        side = s[0] == 'l' ? -1 : 1;
        rest = s.substr(2);
    }
    if (stem) {
        stem->clear();
        for (char c : rest)
            if (!isSeparator(c))
                stem->push_back(c);
    }
    return side;
}

std::string humanoidRole(const std::string& key) {
    if (key.empty())
        return {};
    for (const Alias& alias : aliases)
        if (key == alias.key)
            return alias.role;
    if (key.size() >= 5 && startsWith(key, "spine"))
        return "spine";
    if (key == "chest" || key == "torso" || key == "abdomen" || key == "waist")
        return "spine";
    if (key.size() >= 4 && startsWith(key, "neck"))
        return "neck";
    for (const Alias& finger : fingers) {
        size_t at = key.find(finger.key);
        if (at == std::string::npos)
            continue;
        const std::string before = key.substr(0, at);
        if (!before.empty() && before != "hand" && before != "f" && before != "finger")
            continue;
        // The digits after the word, as text without leading zeros (one kept),
        // so a long run of digits can neither overflow nor throw.
        std::string digits;
        for (size_t i = at + std::char_traits<char>::length(finger.key); i < key.size(); ++i)
            if (key[i] >= '0' && key[i] <= '9')
                digits.push_back(key[i]);
        size_t first = digits.find_first_not_of('0');
        if (digits.empty())
            digits = "1";
        else if (first == std::string::npos)
            digits = "0";
        else
            digits.erase(0, first);
        return std::string(finger.role) + digits;
    }
    return {};
}

IKRig buildHumanoidRig(const ModelAsset& model) {
    IKRig rig;
    rig.name = model.name;
    RoleMap maps[3]; // none, left, right
    std::vector<int32_t> spine, neck;
    for (int32_t node : hierarchyOrder(model)) {
        std::string key;
        int32_t side = boneSide(model.nodes[node].name, &key);
        std::string role = humanoidRole(key);
        if (role.empty())
            continue;
        if (side == 0 && role == "spine")
            spine.push_back(node);
        else if (side == 0 && role == "neck")
            neck.push_back(node);
        else
            maps[side == 0 ? 0 : side < 0 ? 1 : 2].emplace(role, node);
    }
    const int32_t pelvis = roleBone(maps[0], "pelvis"), head = roleBone(maps[0], "head");
    if (pelvis >= 0)
        rig.root = model.nodes[pelvis].name;

    if (!spine.empty()) {
        std::vector<int32_t> candidates;
        for (int32_t bone : spine)
            if ((pelvis < 0 || (bone != pelvis && isAbove(model, pelvis, bone))) &&
                (head < 0 || isAbove(model, bone, head)))
                candidates.push_back(bone);
        if (candidates.empty())
            candidates = spine;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](int32_t a, int32_t b) { return depthOf(model, a) < depthOf(model, b); });
        if (isAbove(model, candidates.front(), candidates.back()))
            rig.chains.push_back(
                {"Spine", model.nodes[candidates.front()].name, model.nodes[candidates.back()].name, ""});
    }
    if (head >= 0) {
        int32_t start = head;
        for (int32_t bone : neck)
            if (isAbove(model, bone, head) && depthOf(model, bone) < depthOf(model, start))
                start = bone;
        rig.chains.push_back({"Head", model.nodes[start].name, model.nodes[head].name, ""});
    }
    addSide(model, maps[1], "Left", rig);
    addSide(model, maps[2], "Right", rig);
    // Goals in the order left hand, left foot, right hand, right foot: addSide
    // appends them in exactly that order.
    return rig;
}

MirrorTable buildMirrorTable(const ModelAsset& model) {
    MirrorTable table;
    table.name = model.name;
    std::map<std::string, int32_t> left, right;
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        std::string key;
        int32_t side = boneSide(model.nodes[i].name, &key);
        if (side < 0)
            left.emplace(key, int32_t(i));
        else if (side > 0)
            right.emplace(key, int32_t(i));
    }
    for (const auto& [key, node] : left) {
        auto found = right.find(key);
        if (found != right.end())
            table.pairs.emplace_back(model.nodes[node].name, model.nodes[found->second].name);
    }
    return table;
}

} // namespace Anim
