// The float survey.
//
// 1. Every box resting on the surface under it (within the contact tolerance; the tighter one for small props), and
//    every anchored box, is supported. 2. Support spreads breadth-first to touching boxes: a solid box holds any;
//    a non-solid one only non-solid boxes, except that a tall, wide shell holds a solid box whose bottom lies well
//    inside it; a small prop hovering above a box's top is never held by it. 3. Each mesh's typical rest offset
//    (the median of its grounded boxes' heights over the surface) says how deep it sits. 4. The unsupported boxes
//    form groups of touching boxes; each group moves by the least downward move of its bottom layer, so that no
//    bottom member ends below its own rest height.

#include "world/breakables/FloatSurvey.h"

#include "scene/Components.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>

namespace FloatSurvey {

namespace {

bool touching(const PlacedBox& a, const PlacedBox& b, float margin) {
    for (int axis = 0; axis < 3; ++axis)
        if (!(a.min[axis] <= b.max[axis] + margin && b.min[axis] <= a.max[axis] + margin))
            return false;
    return true;
}

/// Whether supported box `a` holds touching box `b`.
bool holds(const PlacedBox& a, const PlacedBox& b, const Options& o) {
    float height = a.max.y - a.min.y;
    float width = std::max(a.max.x - a.min.x, a.max.z - a.min.z);
    bool shelf = height >= 2.0f && width >= 3.0f && height * 0.5f >= b.max.y - b.min.y &&
                 b.min.y > a.min.y + o.contactTolerance && b.min.y < a.max.y - o.contactTolerance;
    bool material = a.collides || !b.collides || shelf;
    bool hovering = b.smallProp && b.min.y > a.max.y + o.smallPropTolerance;
    return material && !hovering;
}

std::unordered_map<std::string, float> restOffsets(Scene& scene, const std::vector<PlacedBox>& boxes,
                                                   const std::vector<char>& supported, const Options& o) {
    std::unordered_map<std::string, std::vector<float>> samples;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!supported[i] || boxes[i].anchored)
            continue;
        float s = surfaceUnder(scene, boxes[i], o.includeWater);
        if (s != kNoSurface && boxes[i].min.y <= s + o.contactTolerance)
            samples[meshKey(scene, boxes[i])].push_back(boxes[i].min.y - s);
    }
    std::unordered_map<std::string, float> offsets;
    for (auto& [mesh, list] : samples) {
        if (list.size() < 3)
            continue;
        std::sort(list.begin(), list.end());
        offsets[mesh] = list[list.size() / 2];
    }
    return offsets;
}

std::string groupName(Scene& scene, const std::vector<PlacedBox>& boxes, const std::vector<std::int32_t>& members) {
    std::map<entt::entity, int> counts; // ascending entity id
    for (std::int32_t m : members)
        ++counts[boxes[std::size_t(m)].entity];
    entt::entity chosen = boxes[std::size_t(members.front())].entity;
    for (const auto& [entity, count] : counts)
        if (count > counts[chosen])
            chosen = entity;
    const auto* name = scene.registry.try_get<NameComponent>(chosen);
    std::string text = name ? name->name : std::string("Instanced mesh");
    if (members.size() > 1)
        text += " and " + std::to_string(members.size() - 1) + " more";
    return text;
}

} // namespace

std::vector<FloatingGroup> run(Scene& scene, const Options& o) {
    std::vector<PlacedBox> boxes = collectBoxes(scene);
    BoxGrid grid(boxes, o.margin);
    std::vector<char> supported(boxes.size(), 0), visited(boxes.size(), 0);

    std::deque<std::int32_t> queue;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        float s = surfaceUnder(scene, boxes[i], o.includeWater);
        float tolerance = boxes[i].smallProp ? o.smallPropTolerance : o.contactTolerance;
        if (boxes[i].anchored || (s != kNoSurface && boxes[i].min.y <= s + tolerance)) {
            supported[i] = 1;
            queue.push_back(std::int32_t(i));
        }
    }
    while (!queue.empty()) {
        std::int32_t a = queue.front();
        queue.pop_front();
        grid.forEachNear(a, [&](std::int32_t b) {
            const PlacedBox& boxA = boxes[std::size_t(a)];
            const PlacedBox& boxB = boxes[std::size_t(b)];
            if (supported[std::size_t(b)] || !touching(boxA, boxB, o.margin) || !holds(boxA, boxB, o))
                return;
            supported[std::size_t(b)] = 1;
            queue.push_back(b);
        });
    }
    const std::unordered_map<std::string, float> offsets = restOffsets(scene, boxes, supported, o);

    std::vector<FloatingGroup> groups;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (supported[i] || visited[i])
            continue;
        visited[i] = 1;
        std::vector<std::int32_t> members = {std::int32_t(i)};
        for (std::size_t next = 0; next < members.size(); ++next) {
            std::int32_t a = members[next];
            grid.forEachNear(a, [&](std::int32_t b) {
                if (supported[std::size_t(b)] || visited[std::size_t(b)] ||
                    !touching(boxes[std::size_t(a)], boxes[std::size_t(b)], o.margin))
                    return;
                visited[std::size_t(b)] = 1;
                members.push_back(b);
            });
        }

        FloatingGroup group;
        group.bottom = 1e30f;
        bool allSmall = true;
        for (std::int32_t m : members) {
            const PlacedBox& box = boxes[std::size_t(m)];
            group.parts.push_back({box.entity, box.instance});
            group.boxMin = glm::min(group.boxMin, box.min);
            group.boxMax = glm::max(group.boxMax, box.max);
            group.bottom = std::min(group.bottom, box.min.y);
            allSmall = allSmall && box.smallProp;
        }
        bool anySurface = false;
        for (std::int32_t m : members) {
            const PlacedBox& member = boxes[std::size_t(m)];
            if (member.min.y > group.bottom + o.contactTolerance)
                continue;
            group.footprintMin = glm::min(group.footprintMin, glm::vec2(member.min.x, member.min.z));
            group.footprintMax = glm::max(group.footprintMax, glm::vec2(member.max.x, member.max.z));
            SurfaceKind kind = SurfaceKind::None;
            float s = surfaceUnder(scene, member, o.includeWater, &kind);
            grid.forEachNear(m, [&](std::int32_t b) {
                const PlacedBox& under = boxes[std::size_t(b)];
                bool overlaps = under.max.x > member.min.x && member.max.x > under.min.x && under.max.z > member.min.z &&
                                member.max.z > under.min.z;
                if (overlaps && supported[std::size_t(b)] && under.collides &&
                    under.max.y <= member.min.y + o.contactTolerance && under.max.y > s) {
                    s = under.max.y;
                    kind = SurfaceKind::Scenery;
                }
            });
            if (s == kNoSurface)
                continue;
            if (s > group.surface) {
                group.surface = s;
                group.kind = kind;
            }
            auto offset = offsets.find(meshKey(scene, member));
            float rest = offset != offsets.end() ? offset->second : -o.defaultSink;
            float d = rest + s - member.min.y;
            if (!anySurface || d > group.delta) {
                group.delta = d;
                group.targetSurface = s;
            }
            anySurface = true;
        }
        if (group.surface != kNoSurface && -group.delta < (allSmall ? o.smallPropMinGap : o.minGap))
            continue;
        group.name = groupName(scene, boxes, members);
        groups.push_back(std::move(group));
    }
    auto key = [](const FloatingGroup& g) { return g.surface == kNoSurface ? 1e9f : -g.delta; };
    std::stable_sort(groups.begin(), groups.end(),
                     [&key](const FloatingGroup& a, const FloatingGroup& b) { return key(a) > key(b); });
    return groups;
}

std::string describe(const FloatingGroup& group) {
    char line[512];
    const double x = (double(group.boxMin.x) + group.boxMax.x) * 0.5, z = (double(group.boxMin.z) + group.boxMax.z) * 0.5;
    if (group.surface != kNoSurface) {
        const char* word = group.kind == SurfaceKind::Water     ? "water"
                           : group.kind == SurfaceKind::Scenery ? "scenery under it"
                                                                : "ground";
        std::snprintf(line, sizeof line, "%s: %.1f m over the %s at (%.0f, %.0f, %.0f)", group.name.c_str(),
                      double(-group.delta), word, x, double(group.bottom), z);
    } else {
        std::snprintf(line, sizeof line, "%s: nothing under it at (%.0f, %.0f, %.0f)", group.name.c_str(), x,
                      double(group.bottom), z);
    }
    return line;
}

} // namespace FloatSurvey
