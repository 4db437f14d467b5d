// Doors and ziplines of the island.
//
// Doors are instances of instanced meshes named "SM_KT_Door"; each gets a static leaf body. A door swings 90
// degrees about its hinge line (local x = -0.55 * scale.x), away from whoever opens it, and closes back into the
// exact pose stored in the level. Zipline cables ("SM_KT_P_ZipCable") are one unit long along their x axis; each
// becomes its two world end points.

#include "game/match/Match.h"

#include "core/Log.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdio>

namespace tavrok {

namespace {

glm::vec3 leafCentre(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale)
{
    return position + rotation * glm::vec3(0.0f, 1.18f * scale.y, 0.0f);
}

InstancedMeshComponent* doorMesh(Scene* scene, const Door& door)
{
    if (scene == nullptr || !scene->registry.valid(door.meshEntity))
        return nullptr;
    InstancedMeshComponent* mesh = scene->registry.try_get<InstancedMeshComponent>(door.meshEntity);
    if (mesh == nullptr || door.instance < 0 || static_cast<std::size_t>(door.instance) >= mesh->instances.size())
        return nullptr;
    return mesh;
}

} // namespace

void Match::buildDoors()
{
    doors.clear();
    if (scene != nullptr) {
        Physics* p = physics();
        auto& storage = scene->registry.storage<InstancedMeshComponent>();
        for (std::size_t k = storage.size(); k-- > 0;) {
            const InstancedMeshComponent& mesh = storage.element(k);
            if (mesh.model.find("SM_KT_Door") == std::string::npos)
                continue;
            for (std::size_t i = 0; i < mesh.instances.size(); ++i) {
                const MeshInstance& instance = mesh.instances[i];
                Door door;
                door.meshEntity = storage.data()[k];
                door.instance = static_cast<std::int32_t>(i);
                door.position = instance.position;
                door.rotation = instance.rotation;
                door.scale = instance.scale;
                if (p != nullptr) {
                    BodyDesc desc;
                    desc.friction = 0.6f;
                    desc.restitution = 0.1f;
                    const glm::vec3 half{0.55f * door.scale.x, 1.1f * door.scale.y, 0.07f * door.scale.z};
                    door.body = p->addBox(half, leafCentre(door.position, door.rotation, door.scale), door.rotation,
                                          desc);
                }
                doors.push_back(door);
            }
        }
    }
    char line[64];
    std::snprintf(line, sizeof(line), "%d doors", static_cast<int>(doors.size()));
    logGame(line);
}

void Match::toggleDoor(int index, const glm::vec3& actorPosition)
{
    if (index < 0 || index >= static_cast<int>(doors.size()))
        return;
    Door& door = doors[static_cast<std::size_t>(index)];
    InstancedMeshComponent* mesh = doorMesh(scene, door);
    if (mesh == nullptr)
        return;
    door.open = !door.open;
    if (isServer())
        encodeDoorToggled(index, actorPosition);
    glm::quat rotation = door.rotation;
    glm::vec3 position = door.position;
    if (door.open) {
        const glm::vec3 forward = door.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
        const float sign = glm::dot(forward, actorPosition - door.position) > 0.0f ? 1.0f : -1.0f;
        const float half = 0.70710678f;
        const glm::quat turn(half, 0.0f, sign * half, 0.0f); // (w, x, y, z)
        rotation = turn * door.rotation;
        const glm::vec3 hinge{-0.55f * door.scale.x, 0.0f, 0.0f};
        position = door.position + door.rotation * hinge - rotation * hinge;
    }
    MeshInstance& instance = mesh->instances[static_cast<std::size_t>(door.instance)];
    instance.position = position;
    instance.rotation = rotation;
    ++mesh->revision;
    if (Physics* p = physics(); p != nullptr && door.body >= 0)
        p->setBodyTransform(static_cast<std::uint32_t>(door.body), leafCentre(position, rotation, door.scale), rotation);
    playSound(door.open ? "door_open" : "door_close", door.position, 0.8f, 25.0f);
}

void Match::clearDoors()
{
    Physics* p = physics();
    for (Door& door : doors) {
        if (InstancedMeshComponent* mesh = doorMesh(scene, door); mesh != nullptr && door.open) {
            MeshInstance& instance = mesh->instances[static_cast<std::size_t>(door.instance)];
            instance.position = door.position;
            instance.rotation = door.rotation;
            ++mesh->revision;
        }
        if (p != nullptr && door.body != -1)
            p->removeBody(static_cast<std::uint32_t>(door.body));
    }
    doors.clear();
}

void Match::buildZiplines()
{
    ziplines.clear();
    visitMeshInstances("SM_KT_P_ZipCable",
                       [&](entt::entity, InstancedMeshComponent& mesh, int i, const glm::vec3& centre) {
                           const MeshInstance& instance = mesh.instances[static_cast<std::size_t>(i)];
                           const glm::vec3 half = instance.rotation * glm::vec3(0.5f * instance.scale.x, 0.0f, 0.0f);
                           ziplines.push_back(Zipline{centre - half, centre + half});
                       });
    char line[64];
    std::snprintf(line, sizeof(line), "%d ziplines", static_cast<int>(ziplines.size()));
    logGame(line);
}

} // namespace tavrok
