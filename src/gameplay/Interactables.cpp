// Interaction points and openable boxes.
//
// The hold timer has three states: idle (no target), holding (a target whose hold has not yet lasted long enough)
// and fired (the interaction fired and the action stays down). A change of target while the action is down starts
// holding anew; release or the loss of the target returns to idle, so only a new press or hold can fire again.
// Walking up to a point with the action already down never fires a point without a hold time.
//
// An opened box instance is drawn as two actors cut from the box's model, the body and the lid. The lid follows an
// ease-out-back curve of the swing's progress (it overshoots the open angle by about a tenth and settles on it);
// the same curve runs backwards while closing. A record whose body or lid was destroyed by other means is dropped
// and its instance stays hidden.

#include "gameplay/Interactables.h"

#include "scene/Components.h"
#include "scene/Scene.h"
#include "world/breakables/PartModels.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace Interactables {

bool HoldProgress::update(std::uint64_t id, bool pressed, bool held, float hold, float dt) {
    if (id == kNone || (!pressed && !held)) {
        *this = HoldProgress{};
        return false;
    }
    if (id == target) {
        holdSeconds = hold;
        if (fired) {
            return false;
        }
        if (holdSeconds <= 0.0f) {
            fired = pressed;
            return pressed;
        }
        elapsed += dt;
    } else {
        target = id;
        fired = false;
        elapsed = 0.0f;
        if (pressed) {
            holdSeconds = hold;
            if (holdSeconds <= 0.0f) {
                fired = true;
                return true;
            }
        } else {
            if (hold <= 0.0f) {
                holdSeconds = hold;
                return false; // nothing fires without a press
            }
            holdSeconds = hold;
        }
        elapsed = dt; // the frame in which a hold begins counts
    }
    if (holdSeconds > elapsed) {
        return false;
    }
    fired = true;
    return true;
}

float HoldProgress::progress() const {
    return holdSeconds > 0.0f ? std::min(1.0f, elapsed / holdSeconds) : 0.0f;
}

Focus tick(Scene& scene, HoldProgress& hold, const glm::vec3& point, bool pressed, bool held, float dt) {
    entt::entity best = entt::null;
    float bestDistance = 1e30f;
    for (auto [entity, transform, interactable] : scene.registry.view<TransformComponent, InteractableComponent>().each()) {
        if (!interactable.enabled) {
            continue;
        }
        const float distance = glm::length(transform.position - point);
        if (distance <= interactable.reach && distance < bestDistance) {
            best = entity;
            bestDistance = distance;
        }
    }
    Focus focus;
    if (best == entt::null) {
        hold = HoldProgress{};
        return focus;
    }
    InteractableComponent& chosen = scene.registry.get<InteractableComponent>(best);
    focus.entity = best;
    focus.prompt = chosen.prompt;
    focus.holdSeconds = chosen.holdSeconds;
    if (!pressed && !held) {
        hold = HoldProgress{};
        return focus;
    }
    focus.fired = hold.update(entt::to_integral(best), pressed, held, chosen.holdSeconds, dt);
    focus.progress = chosen.holdSeconds > 0.0f ? std::min(1.0f, hold.elapsed / chosen.holdSeconds) : 0.0f;
    if (focus.fired && chosen.once) {
        chosen.enabled = false;
    }
    return focus;
}

// --- openable boxes ---------------------------------------------------------------------------------------------------------

namespace {

/// The ease-out-back curve: 0 at 0, 1 at 1, about 1.10 at its peak near 0.58.
float easeOutBack(float progress) {
    const float x = progress - 1.0f;
    return 1.0f + 2.70158f * x * x * x + 1.70158f * x * x;
}

OpenableState* findRecord(OpenableList& list, entt::entity box, std::int32_t instance) {
    for (OpenableState& record : list) {
        if (record.box == box && record.instance == instance) {
            return &record;
        }
    }
    return nullptr;
}

/// Gives the box's hidden instance its scale back, when the box and the instance still exist.
void showInstance(Scene& scene, const OpenableState& record) {
    auto* mesh = scene.registry.valid(record.box) ? scene.registry.try_get<InstancedMeshComponent>(record.box) : nullptr;
    if (mesh == nullptr || record.instance < 0 || record.instance >= static_cast<std::int32_t>(mesh->instances.size())) {
        return;
    }
    mesh->instances[static_cast<std::size_t>(record.instance)].scale = record.savedScale;
    ++mesh->revision;
}

void destroyPieces(Scene& scene, const OpenableState& record) {
    for (const entt::entity piece : {record.lid, record.body}) {
        if (piece != entt::null && scene.registry.valid(piece)) {
            scene.destroyEntity(piece);
        }
    }
}

} // namespace

bool setOpen(OpenableList& list, Scene& scene, entt::entity box, std::int32_t instance, bool open) {
    if (OpenableState* record = findRecord(list, box, instance)) {
        record->open = open;
        return true;
    }
    if (!open) {
        return false;
    }
    entt::registry& registry = scene.registry;
    if (box == entt::null || !registry.valid(box) || !registry.all_of<InstancedMeshComponent, OpenableComponent>(box)) {
        return false;
    }
    const InstancedMeshComponent& source = registry.get<InstancedMeshComponent>(box);
    if (instance < 0 || instance >= static_cast<std::int32_t>(source.instances.size())) {
        return false;
    }
    const OpenableComponent& openable = registry.get<OpenableComponent>(box);
    const std::vector<Breakables::Part>& parts =
        Breakables::cutModel(source.model, static_cast<std::uint32_t>(std::clamp(openable.axis, 0, 2)), openable.rim);
    if (parts.size() != 2) {
        return false;
    }
    OpenableState record;
    record.instance = instance;
    record.savedScale = source.instances[static_cast<std::size_t>(instance)].scale;
    record.openable = openable;
    record.progress = 0.0f;
    record.open = true;
    const TransformComponent boxTransform =
        registry.all_of<TransformComponent>(box) ? registry.get<TransformComponent>(box) : TransformComponent{};
    for (std::size_t piece = 0; piece < 2; ++piece) {
        const entt::entity made = scene.createEntity(piece == 0 ? "OpenedBox" : "OpenedLid");
        registry.emplace_or_replace<TransformComponent>(made, boxTransform);
        InstancedMeshComponent mesh = registry.get<InstancedMeshComponent>(box);
        mesh.model = parts[piece].name;
        mesh.collision = 0;
        mesh.breakable = false;
        mesh.pieceSize = 0.0f;
        mesh.instances = {mesh.instances[static_cast<std::size_t>(instance)]};
        registry.emplace<InstancedMeshComponent>(made, std::move(mesh));
        (piece == 0 ? record.body : record.lid) = made;
    }
    record.box = box;
    InstancedMeshComponent& hidden = registry.get<InstancedMeshComponent>(box);
    hidden.instances[static_cast<std::size_t>(instance)].scale = glm::vec3(0.0f);
    ++hidden.revision;
    list.push_back(record);
    return true;
}

void tickOpenables(OpenableList& list, Scene& scene, float dt) {
    entt::registry& registry = scene.registry;
    for (std::size_t i = 0; i < list.size();) {
        OpenableState& record = list[i];
        auto* body = registry.valid(record.body) ? registry.try_get<InstancedMeshComponent>(record.body) : nullptr;
        auto* lid = registry.valid(record.lid) ? registry.try_get<InstancedMeshComponent>(record.lid) : nullptr;
        if (!registry.valid(record.body) || !registry.valid(record.lid)) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const float old = record.progress;
        const float step = (record.open ? dt : -dt) / std::max(0.01f, record.openable.seconds);
        record.progress = std::clamp(old + step, 0.0f, 1.0f);
        if ((old == 0.0f || record.progress != old) && body != nullptr && lid != nullptr && !body->instances.empty() &&
            !lid->instances.empty()) {
            const float eased = easeOutBack(record.progress);
            lid->instances[0] = hingeTransform(body->instances[0], record.openable.hinge, record.openable.hingeAxis,
                                               eased * record.openable.angle);
            ++lid->revision;
        }
        if (!record.open && record.progress <= 0.0f) {
            showInstance(scene, record);
            destroyPieces(scene, record);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

bool isOpen(const OpenableList& list, entt::entity box, std::int32_t instance) {
    for (const OpenableState& record : list) {
        if (record.box == box && record.instance == instance) {
            return record.open;
        }
    }
    return false;
}

void resetOpenables(OpenableList& list, Scene& scene) {
    for (const OpenableState& record : list) {
        showInstance(scene, record);
        destroyPieces(scene, record);
    }
    list.clear();
}

MeshInstance hingeTransform(const MeshInstance& base, const glm::vec3& hinge, const glm::vec3& hingeAxis, float angle) {
    glm::vec3 axis(1.0f, 0.0f, 0.0f);
    if (glm::length(hingeAxis) > 1e-5f) {
        axis = glm::normalize(hingeAxis);
    }
    const glm::vec3 s = base.scale;
    const glm::vec3 scaled = axis * s;
    if (glm::length(scaled) > 1e-6f) {
        axis = glm::normalize(scaled);
        if (s.x * s.y * s.z < 0.0f) {
            axis = -axis;
        }
    }
    const float half = glm::radians(angle) * 0.5f;
    const glm::quat q(std::cos(half), axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half));
    const glm::vec3 p = hinge * s;
    const glm::vec3 d = p - q * p;
    MeshInstance result = base;
    result.rotation = base.rotation * q;
    result.position = base.position + base.rotation * d;
    result.scale = base.scale;
    return result;
}

} // namespace Interactables
