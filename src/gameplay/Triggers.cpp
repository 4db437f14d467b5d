// Trigger volumes.
//
// One step gathers the candidates once (characters first, then simulated bodies, then, only when some trigger has a
// tag, the tagged other actors) and tests every trigger against them: a point, a character's capsule or a static
// mesh's oriented box against the trigger's box or sphere, all comparisons inclusive. A tracked candidate that is
// outside now but moved between 0.01 m and 25 m since the last step is swept along its path; crossing the trigger
// gives an enter and an exit in this step without making it an occupant. The tracked centres are written at the end
// of every step that has a trigger, in a private component that stays on the actor.

#include "gameplay/Triggers.h"

#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace Triggers {

namespace {

/// The centre of a tracked actor's shape at the end of the last trigger step.
struct TriggerTrackComponent {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

bool simulated(const entt::registry& registry, entt::entity entity) {
    const auto* body = registry.try_get<RigidBodyComponent>(entity);
    return body != nullptr && body->simulatePhysics;
}

/// A trigger's volume in the world: centre, unit axes, axis scales.
struct Volume {
    glm::vec3 centre{0.0f};
    glm::mat3 axes{1.0f};
    glm::vec3 scales{1.0f};
    bool sphere = false;
    float radius = 0.0f;
    Box box;
};

Volume volumeOf(const TriggerComponent& trigger, const glm::mat4& matrix) {
    Volume volume;
    volume.centre = glm::vec3(matrix[3]);
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec3 column(matrix[axis]);
        const float length = glm::length(column);
        volume.scales[axis] = length;
        glm::vec3 unit(0.0f);
        unit[axis] = 1.0f;
        volume.axes[axis] = length > 1e-9f ? column / length : unit;
    }
    volume.sphere = trigger.shape == TriggerComponent::ShapeSphere;
    volume.radius = trigger.size.x * std::max({volume.scales.x, volume.scales.y, volume.scales.z});
    volume.box = {volume.centre, volume.axes, 0.5f * trigger.size * volume.scales};
    return volume;
}

/// The separating-axis test of two oriented boxes; touching counts as overlap.
bool boxesOverlap(const Box& a, const Box& b) {
    glm::mat3 r(0.0f);
    glm::mat3 absR(0.0f);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = glm::dot(a.axes[i], b.axes[j]);
            absR[i][j] = std::fabs(r[i][j]) + 1e-6f;
        }
    }
    const glm::vec3 d = b.centre - a.centre;
    const glm::vec3 t(glm::dot(d, a.axes[0]), glm::dot(d, a.axes[1]), glm::dot(d, a.axes[2]));
    for (int i = 0; i < 3; ++i) {
        const float ra = a.half[i];
        const float rb = b.half[0] * absR[i][0] + b.half[1] * absR[i][1] + b.half[2] * absR[i][2];
        if (std::fabs(t[i]) > ra + rb) {
            return false;
        }
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = a.half[0] * absR[0][j] + a.half[1] * absR[1][j] + a.half[2] * absR[2][j];
        const float rb = b.half[j];
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + rb) {
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = a.half[i1] * absR[i2][j] + a.half[i2] * absR[i1][j];
            const float rb = b.half[j1] * absR[i][j2] + b.half[j2] * absR[i][j1];
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) {
                return false;
            }
        }
    }
    return true;
}

bool inside(const TriggerComponent& trigger, const glm::mat4& matrix, const Volume& volume, const Candidate& c) {
    if (trigger.measure == 0) {
        return containsPoint(trigger, matrix, c.reference);
    }
    switch (c.kind) {
    case Candidate::Capsule:
        return volume.sphere ? pointSegmentDistance(volume.centre, c.a, c.b) <= c.radius + volume.radius
                             : segmentBoxDistance(c.a, c.b, volume.box) <= c.radius;
    case Candidate::Box:
        return volume.sphere
                   ? glm::length(closestPointOnBox(volume.centre, c.centre, c.axes, c.half) - volume.centre) <=
                         volume.radius
                   : boxesOverlap(volume.box, {c.centre, c.axes, c.half});
    default:
        return volume.sphere ? glm::length(c.a - volume.centre) <= volume.radius
                             : glm::length(closestPointOnBox(c.a, volume.box.centre, volume.box.axes, volume.box.half) -
                                           c.a) <= 1e-5f;
    }
}

glm::vec3 centreOf(const Candidate& c) {
    switch (c.kind) {
    case Candidate::Capsule:
        return 0.5f * (c.a + c.b);
    case Candidate::Box:
        return c.centre;
    default:
        return c.a;
    }
}

bool passesThrough(Scene& scene, const Volume& volume, const Candidate& c) {
    const auto* track = scene.registry.try_get<TriggerTrackComponent>(c.entity);
    if (!c.tracked || track == nullptr) {
        return false;
    }
    const glm::vec3 before(track->x, track->y, track->z);
    const glm::vec3 now = centreOf(c);
    const float moved = glm::length(now - before);
    if (!(moved > 0.01f && moved < 25.0f)) {
        return false;
    }
    const float r = c.kind == Candidate::Capsule ? c.radius
                    : c.kind == Candidate::Box   ? std::min({c.half.x, c.half.y, c.half.z})
                                                 : 0.0f;
    return volume.sphere ? pointSegmentDistance(volume.centre, before, now) <= r + volume.radius
                         : segmentBoxDistance(before, now, volume.box) <= r;
}

bool passesFilter(Scene& scene, const TriggerComponent& trigger, entt::entity entity) {
    if (trigger.tag.empty()) {
        return scene.registry.all_of<CharacterComponent>(entity) || simulated(scene.registry, entity);
    }
    return hasExactTag(scene, entity, trigger.tag);
}

bool contains(const std::vector<entt::entity>& list, entt::entity entity) {
    return std::find(list.begin(), list.end(), entity) != list.end();
}

} // namespace

std::vector<Event> tick(Scene& scene) {
    std::vector<Event> events;
    entt::registry& registry = scene.registry;
    std::vector<entt::entity> triggers;
    bool withTagged = false;
    for (auto [entity, transform, trigger] : registry.view<TransformComponent, TriggerComponent>().each()) {
        (void)transform;
        triggers.push_back(entity);
        withTagged = withTagged || !trigger.tag.empty();
    }
    if (triggers.empty()) {
        return events;
    }
    std::vector<Candidate> candidates;
    overlaps(scene, candidates, withTagged);
    for (const entt::entity entity : triggers) {
        TriggerComponent& trigger = registry.get<TriggerComponent>(entity);
        const glm::mat4 matrix = registry.get<TransformComponent>(entity).matrix();
        const Volume volume = volumeOf(trigger, matrix);
        std::vector<entt::entity> occupants;
        std::vector<entt::entity> crossed;
        if (trigger.enabled) {
            for (const Candidate& candidate : candidates) {
                if (candidate.entity == entity || !passesFilter(scene, trigger, candidate.entity)) {
                    continue;
                }
                if (inside(trigger, matrix, volume, candidate)) {
                    occupants.push_back(candidate.entity);
                } else if (trigger.measure != 0 && !contains(trigger.inside, candidate.entity) &&
                           passesThrough(scene, volume, candidate)) {
                    crossed.push_back(candidate.entity);
                }
            }
        }
        bool arrived = !crossed.empty();
        for (const entt::entity old : trigger.inside) {
            if (!contains(occupants, old)) {
                events.push_back({entity, old, false});
            }
        }
        for (const entt::entity now : occupants) {
            if (!contains(trigger.inside, now)) {
                events.push_back({entity, now, true});
                arrived = true;
            }
        }
        for (const entt::entity through : crossed) {
            events.push_back({entity, through, true});
            events.push_back({entity, through, false});
        }
        trigger.inside = std::move(occupants);
        if (arrived && trigger.once) {
            trigger.enabled = false;
        }
    }
    for (const Candidate& candidate : candidates) {
        if (candidate.tracked) {
            const glm::vec3 centre = centreOf(candidate);
            registry.emplace_or_replace<TriggerTrackComponent>(candidate.entity,
                                                               TriggerTrackComponent{centre.x, centre.y, centre.z});
        }
    }
    return events;
}

void overlaps(Scene& scene, std::vector<Candidate>& candidates, bool withTagged) {
    entt::registry& registry = scene.registry;
    std::vector<entt::entity> gathered;
    const auto add = [&](entt::entity entity) {
        if (!contains(gathered, entity)) {
            gathered.push_back(entity);
            candidates.push_back(candidateShape(scene, entity));
        }
    };
    for (auto [entity, transform, character] : registry.view<TransformComponent, CharacterComponent>().each()) {
        (void)transform;
        (void)character;
        add(entity);
    }
    for (auto [entity, transform, body] : registry.view<TransformComponent, RigidBodyComponent>().each()) {
        (void)transform;
        if (body.simulatePhysics && !registry.all_of<CharacterComponent>(entity)) {
            add(entity);
        }
    }
    if (!withTagged) {
        return;
    }
    for (auto [entity, transform, tags] : registry.view<TransformComponent, TagsComponent>().each()) {
        (void)transform;
        if (!tags.tags.empty() && !registry.all_of<CharacterComponent>(entity) && !simulated(registry, entity)) {
            add(entity);
        }
    }
}

Candidate candidateShape(Scene& scene, entt::entity entity) {
    const entt::registry& registry = scene.registry;
    const TransformComponent& transform = registry.get<TransformComponent>(entity);
    Candidate c;
    c.entity = entity;
    c.reference = referencePoint(scene, entity);
    const glm::vec3 p = transform.position;
    if (const auto* character = registry.try_get<CharacterComponent>(entity)) {
        const float r = std::max(0.01f, character->capsuleRadius);
        c.kind = Candidate::Capsule;
        c.a = {p.x, p.y + r, p.z};
        c.b = {p.x, p.y + std::max(r, character->capsuleHeight - r), p.z};
        c.radius = r;
        c.tracked = true;
    } else if (registry.all_of<StaticMeshComponent>(entity)) {
        c.kind = Candidate::Box;
        c.centre = p;
        c.half = 0.5f * glm::abs(transform.scale);
        c.axes = glm::mat3(TransformComponent{glm::vec3(0.0f), transform.rotation, glm::vec3(1.0f)}.matrix());
        c.tracked = simulated(registry, entity);
    } else {
        c.kind = Candidate::Point;
        c.a = p;
    }
    return c;
}

bool containsPoint(const TriggerComponent& trigger, const glm::mat4& matrix, const glm::vec3& point) {
    if (trigger.shape == TriggerComponent::ShapeSphere) {
        float largest = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            largest = std::max(largest, glm::length(glm::vec3(matrix[axis])));
        }
        return glm::length(point - glm::vec3(matrix[3])) <= trigger.size.x * largest;
    }
    const glm::vec3 local = glm::vec3(glm::inverse(matrix) * glm::vec4(point, 1.0f));
    return std::fabs(local.x) <= trigger.size.x / 2.0f && std::fabs(local.y) <= trigger.size.y / 2.0f &&
           std::fabs(local.z) <= trigger.size.z / 2.0f;
}

bool hasExactTag(Scene& scene, entt::entity entity, const std::string& tag) {
    const auto* tags = scene.registry.try_get<TagsComponent>(entity);
    return tags != nullptr && std::find(tags->tags.begin(), tags->tags.end(), tag) != tags->tags.end();
}

std::vector<entt::entity> overlapSphere(Scene& scene, const glm::vec3& centre, float radius, const std::string& tag) {
    std::vector<Candidate> candidates;
    overlaps(scene, candidates, !tag.empty());
    TriggerComponent filter;
    filter.tag = tag;
    std::vector<std::pair<float, entt::entity>> found;
    for (const Candidate& candidate : candidates) {
        const float distance = glm::length(candidate.reference - centre);
        if (distance <= radius && passesFilter(scene, filter, candidate.entity)) {
            found.emplace_back(distance, candidate.entity);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<entt::entity> out;
    out.reserve(found.size());
    for (const auto& entry : found) {
        out.push_back(entry.second);
    }
    return out;
}

glm::vec3 referencePoint(Scene& scene, entt::entity entity) {
    const glm::vec3 position = scene.registry.get<TransformComponent>(entity).position;
    return scene.registry.all_of<CharacterComponent>(entity) ? position + glm::vec3(0.0f, 0.9f, 0.0f) : position;
}

float pointSegmentDistance(const glm::vec3& point, const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 ab = b - a;
    const float lengthSquared = glm::dot(ab, ab);
    const float t = lengthSquared <= 1e-12f ? 0.0f : std::clamp(glm::dot(point - a, ab) / lengthSquared, 0.0f, 1.0f);
    return glm::length(point - (a + t * ab));
}

glm::vec3 closestPointOnBox(const glm::vec3& point, const glm::vec3& centre, const glm::mat3& axes,
                            const glm::vec3& half) {
    glm::vec3 result = centre;
    const glm::vec3 d = point - centre;
    for (int axis = 0; axis < 3; ++axis) {
        result += std::clamp(glm::dot(d, axes[axis]), -half[axis], half[axis]) * axes[axis];
    }
    return result;
}

float boxDistanceAlong(const glm::vec3& a, const glm::vec3& b, const Box& box, float t) {
    const glm::vec3 point = a + t * (b - a);
    return glm::length(point - closestPointOnBox(point, box.centre, box.axes, box.half));
}

float segmentBoxDistance(const glm::vec3& a, const glm::vec3& b, const Box& box) {
    float lo = 0.0f, hi = 1.0f;
    for (int step = 0; step < 40; ++step) {
        const float third = (hi - lo) / 3.0f;
        if (boxDistanceAlong(a, b, box, lo + third) <= boxDistanceAlong(a, b, box, hi - third)) {
            hi -= third;
        } else {
            lo += third;
        }
    }
    return std::min({boxDistanceAlong(a, b, box, 0.0f), boxDistanceAlong(a, b, box, 1.0f),
                     boxDistanceAlong(a, b, box, (lo + hi) / 2.0f)});
}

} // namespace Triggers
