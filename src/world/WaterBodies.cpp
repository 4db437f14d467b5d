// Water bodies.
//
// A body is never drawn itself; its parts are. An ocean is one square part, a lake one part over the bounding
// rectangle of its closed outline at the outline's mean height, and a river one part per pair of consecutive points
// sampled along its curve (at least 4 m apart), each turned along the river and a quarter of the width longer than
// the pair, so neighbours overlap. Parts are numbered by pair; a pair too short to turn keeps its number unused.
//
// A body remembers the hash of the inputs it was built from, so an update rebuilds only the bodies that moved or
// changed; a duplicated body copies the hash and is therefore not rebuilt until it changes.
//
// The carve runs as a generator's own edit: the body's edit layer is emptied on every landscape, the bed is cut
// into the composite (only ever lowering it) and painted with paint layer 2, and the difference becomes the
// layer again, so carving twice is carving once.

#include "world/WaterBodies.h"

#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"
#include "world/Splines.h"
#include "world/WorldGen.h"
#include "world/landscape/LandscapeLayers.h"
#include "world/landscape/LandscapeLook.h"

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace WorldGen {
namespace {

std::string nameOf(const Scene& scene, entt::entity entity, const char* fallback) {
    const NameComponent* name = scene.registry.try_get<NameComponent>(entity);
    return name ? name->name : std::string(fallback);
}

bool liveBody(const Scene& scene, entt::entity entity) {
    return entity != entt::null && scene.registry.valid(entity) &&
           scene.registry.all_of<WaterBodyComponent>(entity);
}

/// The body's curve as the water needs it: a lake always closed.
std::vector<glm::vec3> bodyCurve(const Scene& scene, entt::entity entity, const WaterBodyComponent& body, float step) {
    const SplineComponent* spline = scene.registry.try_get<SplineComponent>(entity);
    const TransformComponent* transform = scene.registry.try_get<TransformComponent>(entity);
    if (!spline || spline->points.size() < 2) {
        return {};
    }
    SplineComponent curve = *spline;
    curve.closed = body.kind == 1 ? true : spline->closed;
    return splinePoints(curve, transform ? transform->matrix() : glm::mat4(1.0f), step);
}

std::vector<entt::entity> partsOf(Scene& scene, std::uint64_t uid) {
    std::vector<entt::entity> parts;
    for (auto [entity, part] : scene.registry.view<WaterBodyPartComponent>().each()) {
        if (part.body == uid) {
            parts.push_back(entity);
        }
    }
    return parts;
}

std::vector<entt::entity> bodiesOf(Scene& scene) {
    std::vector<entt::entity> bodies;
    for (const entt::entity entity : scene.registry.view<WaterBodyComponent>()) {
        bodies.push_back(entity);
    }
    return bodies;
}

int makeRiverParts(Scene& scene, const WaterBodyComponent& body, std::uint64_t uid, const std::string& base,
                   const std::vector<glm::vec3>& points) {
    int made = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const glm::vec3 p = points[i];
        const glm::vec3 q = points[i + 1];
        const float length = std::hypot(q.x - p.x, q.z - p.z);
        if (length < 0.001f) {
            continue; // the pair keeps its number
        }
        const float dx = (q.x - p.x) / length;
        const float dz = (q.z - p.z) / length;
        makeWaterPart(scene, body, uid, base + " Surface " + std::to_string(i + 1), (p + q) * 0.5f,
                      glm::vec2(body.width, body.width / 4.0f + length), std::atan2(dx, dz) * 57.29578f,
                      body.flowSpeed * glm::vec2(dx, dz));
        ++made;
    }
    return made;
}

/// The carve of one landscape: heights lowered toward the bed, paint layer 2 raised; the heights changed.
int carveLandscape(const PlacedLandscape& placed, const WaterBodyComponent& body, const std::vector<glm::vec3>& points) {
    const PointBounds bounds = boundsOf(points);
    const glm::vec3 low = bounds.low;
    const glm::vec3 high = bounds.high;
    const float mean = bounds.meanY;
    const bool lake = body.kind == 1;
    const float shore = std::max(0.5f, body.shoreBlend);
    const float half = body.width / 2.0f;
    const float grow = lake ? shore / 2.0f : half + body.shoreBlend;
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (!samplesUnder(placed, low.x - grow, low.z - grow, high.x + grow, high.z + grow, c0, r0, c1, r1)) {
        return 0;
    }
    LandscapeComponent& land = *placed.landscape;
    const std::size_t n = std::size_t(land.resolution);
    if (land.heights.size() != n * n) {
        return 0;
    }
    int heights = 0;
    int painted = 0;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const glm::vec3 sample = samplePoint(placed, c, r);
            const PolylineHit hit = nearestOnPolyline(points, sample);
            float factor = 1.0f;
            float target = 0.0f;
            if (lake) {
                if (insideXZ(points, sample)) {
                    const float ramp = hit.distance / shore <= 1.0f ? smoothStep(hit.distance / shore) : 1.0f;
                    target = mean - body.depth * ramp;
                } else {
                    if (hit.distance > grow) {
                        continue;
                    }
                    factor = bandFactor(hit.distance, 0.0f, grow);
                    if (factor <= 0.0f) {
                        continue;
                    }
                    target = mean + 0.15f;
                }
            } else {
                if (hit.distance > half + body.shoreBlend) {
                    continue;
                }
                factor = bandFactor(hit.distance, half, std::max(0.001f, body.shoreBlend));
                if (factor <= 0.0f) {
                    continue;
                }
                target = hit.point.y - body.depth;
            }
            float& h = land.heights[std::size_t(r) * n + std::size_t(c)];
            const float old = h;
            const float next = std::min((target - placed.position.y) * factor + (1.0f - factor) * old, old);
            if (std::fabs(next - old) > 0.0001f) {
                h = next;
                ++heights;
            }
            painted += Landscape::raiseLayerWeight(land, c, r, 2, factor) ? 1 : 0;
        }
    }
    if (heights > 0) {
        Landscape::markChunksDirty(land, c0, r0, c1, r1);
    }
    if (painted > 0) {
        ++land.changeCount;
        land.gpuDirty = true;
    }
    return heights;
}

} // namespace

entt::entity makeWaterPart(Scene& scene, const WaterBodyComponent& body, std::uint64_t bodyUid, const std::string& name,
                           const glm::vec3& position, const glm::vec2& size, float yaw, const glm::vec2& flow) {
    const entt::entity part = scene.createEntity(name);
    TransformComponent& transform = scene.registry.get<TransformComponent>(part);
    transform.position = position;
    transform.rotation = glm::vec3(0.0f, yaw, 0.0f);
    transform.scale = glm::vec3(std::max(0.1f, size.x), 1.0f, std::max(0.1f, size.y));
    WaterComponent water;
    water.size = 1.0f;
    water.shallowColor = body.shallowColor;
    water.deepColor = body.deepColor;
    water.waveHeight = body.waveHeight;
    water.waveLength = body.waveLength;
    water.clarity = body.clarity;
    water.waveSpeed = body.kind == 0 ? 1.0f + 0.5f * std::sqrt(flow.x * flow.x + flow.y * flow.y) : 1.0f;
    scene.registry.emplace<WaterComponent>(part, water);
    scene.registry.emplace<World::TransientComponent>(part);
    scene.registry.emplace<WaterBodyPartComponent>(part, WaterBodyPartComponent{bodyUid, flow});
    return part;
}

int buildWaterParts(Scene& scene, entt::entity entity) {
    if (!liveBody(scene, entity)) {
        return 0;
    }
    const std::uint64_t uid = uidOf(scene, entity);
    for (const entt::entity part : partsOf(scene, uid)) {
        scene.destroyEntity(part);
    }
    const std::uint64_t hash = waterBodyHash(scene, entity);
    scene.registry.get<WaterBodyComponent>(entity).builtHash = hash;
    const WaterBodyComponent body = scene.registry.get<WaterBodyComponent>(entity); // parts may move the storage
    const std::string base = nameOf(scene, entity, "");
    if (body.kind == 2) {
        const glm::vec3 position = scene.registry.get<TransformComponent>(entity).position;
        makeWaterPart(scene, body, uid, base + " Surface", position, glm::vec2(body.oceanSize), 0.0f, glm::vec2(0.0f));
        return 1;
    }
    if (body.kind == 1) {
        const std::vector<glm::vec3> outline = bodyCurve(scene, entity, body, 2.0f);
        if (outline.empty()) {
            return 0;
        }
        const PointBounds b = boundsOf(outline);
        const glm::vec3 centre((b.low.x + b.high.x) / 2.0f, b.meanY, (b.low.z + b.high.z) / 2.0f);
        makeWaterPart(scene, body, uid, base + " Surface", centre, glm::vec2(b.high.x - b.low.x, b.high.z - b.low.z),
                      0.0f, glm::vec2(0.0f));
        return 1;
    }
    const std::vector<glm::vec3> course = bodyCurve(scene, entity, body, std::max(4.0f, body.width));
    return makeRiverParts(scene, body, uid, base, course);
}

void buildAllWaterParts(Scene& scene) {
    for (const entt::entity body : bodiesOf(scene)) {
        buildWaterParts(scene, body);
    }
}

int updateWaterBodies(Scene& scene) {
    std::vector<entt::entity> changed;
    for (const entt::entity body : bodiesOf(scene)) {
        if (scene.registry.get<WaterBodyComponent>(body).builtHash != waterBodyHash(scene, body)) {
            changed.push_back(body);
        }
    }
    for (const entt::entity body : changed) {
        buildWaterParts(scene, body);
    }
    std::set<std::uint64_t> bodies;
    for (auto [entity, body, id] : scene.registry.view<WaterBodyComponent, IdComponent>().each()) {
        bodies.insert(id.uid);
    }
    std::vector<entt::entity> orphans;
    for (auto [entity, part] : scene.registry.view<WaterBodyPartComponent>().each()) {
        if (!bodies.contains(part.body)) {
            orphans.push_back(entity);
        }
    }
    for (const entt::entity part : orphans) {
        scene.destroyEntity(part);
    }
    return int(changed.size() + orphans.size());
}

std::uint64_t waterBodyHash(Scene& scene, entt::entity entity) {
    Landscape::SignatureHash hash;
    const TransformComponent& transform = scene.registry.get<TransformComponent>(entity);
    for (const glm::vec3& v : {transform.position, transform.rotation, transform.scale}) {
        hash.vector(v);
    }
    const WaterBodyComponent& body = scene.registry.get<WaterBodyComponent>(entity);
    hash.u32(std::uint32_t(body.kind));
    for (const float value : {body.width, body.depth, body.shoreBlend, body.flowSpeed, body.oceanSize, body.waveHeight,
                              body.waveLength, body.clarity}) {
        hash.f32(value);
    }
    hash.vector(body.shallowColor);
    hash.vector(body.deepColor);
    if (const SplineComponent* spline = scene.registry.try_get<SplineComponent>(entity)) {
        for (const glm::vec3& p : spline->points) {
            hash.vector(p);
        }
        hash.flag(spline->closed);
    }
    return hash.value | 1u;
}

glm::vec2 waterFlowAt(Scene& scene, float x, float z) {
    glm::vec2 flow(0.0f);
    float highest = 0.0f;
    bool found = false;
    for (auto [entity, transform, water, part] :
         scene.registry.view<TransformComponent, WaterComponent, WaterBodyPartComponent>().each()) {
        const float a = glm::radians(transform.rotation.y);
        const float c = std::cos(a);
        const float s = std::sin(a);
        const float ex = x - transform.position.x;
        const float ez = z - transform.position.z;
        if (std::fabs(ex * c - ez * s) <= std::fabs(transform.scale.x) * water.size / 2.0f &&
            std::fabs(ex * s + ez * c) <= std::fabs(transform.scale.z) * water.size / 2.0f &&
            (!found || transform.position.y > highest)) {
            found = true;
            highest = transform.position.y;
            flow = part.flow;
        }
    }
    return flow;
}

int carveWaterBody(Scene& scene, entt::entity entity) {
    if (!liveBody(scene, entity)) {
        return 0;
    }
    const std::string owner = "water:" + std::to_string(uidOf(scene, entity));
    const std::string name = "Water: " + nameOf(scene, entity, "Water Body");
    std::vector<Landscape::LandscapeBaseSnapshot> snapshot = Landscape::beginOwnedEdit(scene, owner);
    const WaterBodyComponent body = scene.registry.get<WaterBodyComponent>(entity);
    int changed = 0;
    if (body.kind == 0 || body.kind == 1) {
        const std::vector<glm::vec3> points = bodyCurve(scene, entity, body, 1.0f);
        if (!points.empty()) {
            for (const PlacedLandscape& placed : gatherLandscapes(scene)) {
                changed += carveLandscape(placed, body, points);
            }
        }
    }
    Landscape::commitOwnedEdit(scene, owner, name, snapshot);
    return changed;
}

} // namespace WorldGen
