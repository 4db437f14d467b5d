// The island's cars: set-up from the level's car parts, the drawn pose, seats, damage and wrecks.
//
// Radians here. A car's frame: forward F = (sin yaw, 0, cos yaw), side S = (-cos yaw, 0, sin yaw); the point
// (a, b, c) of the car is position + a S + (0, b, 0) + c F. The level draws each car as instanced meshes named
// "KTCar_<key>_SM_KT_V_..."; at set-up the match hides those instances and draws the car with actors of its own,
// whose pose it writes every frame. Car indices never change during a match.

#include "game/match/Match.h"

#include "anim/Animator.h"
#include "assets/Assets.h"
#include "assets/model/Model.h"
#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "game/match/combat/BodyTag.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdio>
#include <map>

namespace tavrok {

namespace {

constexpr float kHalfPi = 1.5707963f;

struct CarParts {
    entt::entity body = entt::null;
    entt::entity left = entt::null;
    entt::entity other = entt::null;
};

void scaleInstances(Scene& scene, entt::entity actor, const glm::vec3& scale)
{
    if (!scene.registry.valid(actor))
        return;
    auto* mesh = scene.registry.try_get<InstancedMeshComponent>(actor);
    if (mesh == nullptr)
        return;
    for (MeshInstance& instance : mesh->instances)
        instance.scale = scale;
    ++mesh->revision;
}

} // namespace

glm::vec3 carForward(const Car& car)
{
    return {std::sin(car.yaw), 0.0f, std::cos(car.yaw)};
}

glm::vec3 carSide(const Car& car)
{
    return {-std::cos(car.yaw), 0.0f, std::sin(car.yaw)};
}

glm::vec3 carPoint(const Car& car, const glm::vec3& local)
{
    return car.position + local.x * carSide(car) + glm::vec3(0.0f, local.y, 0.0f) + local.z * carForward(car);
}

void Match::setupCars()
{
    cars.clear();
    hiddenCarInstances.clear();
    if (scene == nullptr)
        return;
    std::map<std::string, CarParts> groups;
    for (auto [entity, mesh] : scene->registry.view<InstancedMeshComponent>().each()) {
        if (mesh.instances.empty())
            continue;
        const auto* name = scene->registry.try_get<NameComponent>(entity);
        if (name == nullptr || name->name.size() <= 5 || name->name.compare(0, 6, "KTCar_") != 0)
            continue;
        const std::size_t split = name->name.find("_SM_KT_V_");
        if (split == std::string::npos)
            continue;
        CarParts& parts = groups[name->name.substr(0, split)];
        if (name->name.find("_Body") != std::string::npos)
            parts.body = entity;
        else if (name->name.find("_WheelL") != std::string::npos)
            parts.left = entity;
        else
            parts.other = entity;
    }
    for (const auto& [key, parts] : groups) {
        if (parts.body == entt::null)
            continue;
        Car car;
        car.kind = key.find("Police") != std::string::npos ? 1 : 0;
        const CarKind& kind = carKinds[car.kind];
        const MeshInstance& base = scene->registry.get<InstancedMeshComponent>(parts.body).instances.front();
        const glm::quat& q = base.rotation;
        car.position = base.position;
        car.yaw = std::atan2(2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
        car.health = kind.fullHealth;
        car.halfExtents = car.kind == 1 ? glm::vec3(0.98f, 0.75f, 2.65f) : glm::vec3(0.96f, 0.55f, 2.4f);
        const glm::quat inverse = glm::inverse(q);
        for (entt::entity wheels : {parts.left, parts.other}) {
            if (wheels == entt::null)
                continue;
            for (const MeshInstance& instance : scene->registry.get<InstancedMeshComponent>(wheels).instances) {
                const glm::vec3 o = inverse * (instance.position - base.position);
                car.wheelOffsets.push_back({-o.z, o.y, o.x});
                car.frontWheels.push_back(o.x > 0.0f);
            }
        }
        car.bodyPart = spawnCarPart(kind.bodyMesh);
        for (const glm::vec3& offset : car.wheelOffsets)
            car.wheelParts.push_back(spawnCarPart(offset.x >= 0.0f ? kind.rightWheelMesh : kind.leftWheelMesh));
        if (Physics* p = physics()) {
            BodyDesc desc;
            desc.friction = 0.6f;
            desc.userData = bodyTag(BodyKind::Car, static_cast<std::uint32_t>(cars.size()));
            car.body = p->addBox(car.halfExtents, car.position + glm::vec3(0.0f, car.halfExtents.y + 0.2f, 0.0f),
                                 glm::angleAxis(car.yaw, glm::vec3(0.0f, 1.0f, 0.0f)), desc);
        }
        cars.push_back(std::move(car));
        for (entt::entity part : {parts.body, parts.left, parts.other}) {
            if (part == entt::null)
                continue;
            scaleInstances(*scene, part, glm::vec3(0.0f));
            hiddenCarInstances.push_back(part);
        }
    }
    for (Car& car : cars)
        poseCar(car);
    char line[64];
    std::snprintf(line, sizeof(line), "%zu cars on the island", cars.size());
    logGame(line);
}

entt::entity Match::spawnCarPart(const std::string& meshName)
{
    if (scene == nullptr)
        return kNoEntity;
    const entt::entity part = scene->createEntity("Car_" + meshName);
    SkeletalMeshComponent& mesh = scene->registry.emplace<SkeletalMeshComponent>(part);
    mesh.model = Assets::resolvePath("Imports/KelmorTavrok_Art/Meshes/" + meshName + ".glb");
    mesh.externallyAnimated = true;
    mesh.useModelMatrix = true;
    Scene::ensureAnimator(mesh);
    matchEntities.push_back(part);
    return part;
}

void Match::poseCar(Car& car)
{
    const glm::quat q = glm::angleAxis(car.yaw, glm::vec3(0.0f, 1.0f, 0.0f)) *
                        glm::angleAxis(car.pitch, glm::vec3(1.0f, 0.0f, 0.0f)) *
                        glm::angleAxis(car.roll, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), car.position) * glm::mat4_cast(q);
    const auto place = [&](entt::entity part, const glm::mat4& matrix) {
        if (scene == nullptr || !scene->registry.valid(part))
            return;
        auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(part);
        if (mesh == nullptr)
            return;
        mesh->modelMatrix = matrix;
        if (mesh->animator != nullptr)
            if (const std::shared_ptr<ModelAsset> model = Scene::loadModel(mesh->model))
                mesh->modelMatrix = matrix * glm::inverse(model->rootTransform);
    };
    const glm::mat4 quarter = glm::rotate(glm::mat4(1.0f), -kHalfPi, glm::vec3(0.0f, 1.0f, 0.0f));
    place(car.bodyPart, m * quarter);
    for (std::size_t i = 0; i < car.wheelParts.size() && i < car.wheelOffsets.size(); ++i) {
        glm::mat4 w = m * glm::translate(glm::mat4(1.0f), car.wheelOffsets[i]);
        if (car.frontWheels[i])
            w = glm::rotate(w, 0.45f * car.steer, glm::vec3(0.0f, 1.0f, 0.0f));
        w = glm::rotate(w, car.wheelSpin, glm::vec3(1.0f, 0.0f, 0.0f)) * quarter;
        place(car.wheelParts[i], w);
    }
    if (car.body != -1)
        if (Physics* p = physics())
            p->setBodyTransform(static_cast<std::uint32_t>(car.body),
                                glm::vec3(m * glm::vec4(0.0f, car.halfExtents.y + 0.2f, 0.0f, 1.0f)), q);
}

void Match::clearCars()
{
    Physics* p = physics();
    for (Car& car : cars) {
        if (car.body != -1 && p != nullptr)
            p->removeBody(static_cast<std::uint32_t>(car.body));
        if (car.skidVoice != 0)
            Audio::stop(car.skidVoice);
        if (car.engineVoice != 0)
            Audio::stop(car.engineVoice);
    }
    cars.clear();
    if (scene != nullptr)
        for (entt::entity actor : hiddenCarInstances)
            scaleInstances(*scene, actor, glm::vec3(1.0f));
    hiddenCarInstances.clear();
}

int Match::nearestCar(const Fighter& fighter, float reach) const
{
    int best = -1;
    float bestDistance = reach;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        const Car& car = cars[i];
        if (car.wrecked)
            continue;
        const glm::vec3 d = fighter.position - car.position;
        const float side = std::fabs(glm::dot(d, carSide(car))) - car.halfExtents.x;
        const float length = std::fabs(glm::dot(d, carForward(car))) - car.halfExtents.z;
        const float distance = std::sqrt(std::max(side, 0.0f) * std::max(side, 0.0f) +
                                         std::max(length, 0.0f) * std::max(length, 0.0f));
        if (distance < bestDistance && std::fabs(d.y) < 2.5f) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void Match::enterCar(Fighter& fighter, int carIndex)
{
    if (carIndex < 0 || carIndex >= static_cast<int>(cars.size()))
        return;
    Car& car = cars[static_cast<std::size_t>(carIndex)];
    if (car.wrecked)
        return;
    if (car.driver < 0) {
        car.driver = fighter.id;
        fighter.seat = 0;
    } else if (car.passenger < 0) {
        car.passenger = fighter.id;
        fighter.seat = 1;
    } else {
        return;
    }
    fighter.car = carIndex;
    fighter.crouching = 0;
    fighter.aiming = 0;
    fighter.building = 0;
    fighter.editing = 0;
    fighter.zipline = -1;
    fighter.selectedSlot = -1;
    if (scene != nullptr) {
        for (entt::entity e : {fighter.modelEntity, fighter.heldEntity})
            if (scene->registry.valid(e))
                if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(e))
                    mesh->visible = false;
    }
    if (Physics* p = physics(); p != nullptr && fighter.character >= 0)
        p->teleportCharacter(fighter.character, {fighter.position.x, -500.0f - 3.0f * static_cast<float>(fighter.id),
                                                 fighter.position.z});
    playSound("car_door", car.position + glm::vec3(0.0f, 1.0f, 0.0f), 0.9f, 30.0f);
}

void Match::exitCar(Fighter& fighter)
{
    if (fighter.car < 0 || fighter.car >= static_cast<int>(cars.size())) {
        fighter.car = -1;
        return;
    }
    Car& car = cars[static_cast<std::size_t>(fighter.car)];
    if (car.driver == fighter.id)
        car.driver = -1;
    if (car.passenger == fighter.id)
        car.passenger = -1;
    const float w = (car.halfExtents.x + 0.9f) * (fighter.seat == 1 ? 1.0f : -1.0f);
    glm::vec3 exit = carPoint(car, {w, 0.3f, 0.0f});
    if (const Physics* p = physics()) {
        const glm::vec3 from = car.position + glm::vec3(0.0f, 0.9f, 0.0f);
        const glm::vec3 to = exit + glm::vec3(0.0f, 0.6f, 0.0f);
        const float distance = glm::length(to - from);
        RayHit hit;
        if (distance > 0.0f && p->rayCastIgnoring(from, (to - from) / distance, distance + 0.4f, hit, car.body)) {
            exit = {car.position.x, car.position.y + 2.0f * car.halfExtents.y + 1.0f, car.position.z};
        } else if (p->rayCastIgnoring(exit + glm::vec3(0.0f, 3.0f, 0.0f), {0.0f, -1.0f, 0.0f}, 8.0f, hit, car.body) &&
                   hit.point.y > exit.y - 2.5f) {
            exit.y = hit.point.y + 0.05f;
        }
    }
    if (scene != nullptr)
        exit.y = std::max(exit.y, scene->waterHeightAt(exit.x, exit.z));
    fighter.velocity = glm::vec3(0.0f);
    fighter.car = -1;
    fighter.carTimer = 0.6f;
    fighter.position = exit;
    if (Physics* p = physics(); p != nullptr && fighter.character >= 0)
        p->teleportCharacter(fighter.character, exit);
    if (scene != nullptr && fighter.state != StateEliminated && scene->registry.valid(fighter.modelEntity))
        if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(fighter.modelEntity))
            mesh->visible = true;
    if (!car.wrecked)
        playSound("car_door", car.position + glm::vec3(0.0f, 1.0f, 0.0f), 0.9f, 30.0f);
}

void Match::damageCar(int carIndex, float amount, const glm::vec3& point)
{
    if (carIndex < 0 || carIndex >= static_cast<int>(cars.size()) || cars[static_cast<std::size_t>(carIndex)].wrecked)
        return;
    Car& car = cars[static_cast<std::size_t>(carIndex)];
    car.health -= amount;
    distanceFromViewer(point, {0.0f, 1.0f, 0.0f}, false);
    playSound("imp_metal", point, 0.6f, 30.0f);
    if (cars[static_cast<std::size_t>(carIndex)].health <= 0.0f)
        wreckCar(carIndex, true);
}

void Match::wreckCar(int carIndex, bool explodes)
{
    if (carIndex < 0 || carIndex >= static_cast<int>(cars.size()) || cars[static_cast<std::size_t>(carIndex)].wrecked)
        return;
    {
        Car& car = cars[static_cast<std::size_t>(carIndex)];
        car.wrecked = true;
        car.health = 0.0f;
        car.speed = 0.0f;
    }
    for (int seat = 0; seat < 2; ++seat) {
        const Car& car = cars[static_cast<std::size_t>(carIndex)];
        const int occupant = seat == 0 ? car.driver : car.passenger;
        if (occupant < 0 || occupant >= static_cast<int>(fighters.size()))
            continue;
        Fighter& fighter = fighters[static_cast<std::size_t>(occupant)];
        exitCar(fighter);
        if (explodes && fighter.state != StateEliminated)
            damageFighter(occupant, 35.0f, -1, false, fighter.position + glm::vec3(0.0f, 1.8f, 0.0f), "a car");
    }
    Car& car = cars[static_cast<std::size_t>(carIndex)];
    for (int* voice : {&car.engineVoice, &car.skidVoice}) {
        if (*voice != 0)
            Audio::stop(*voice);
        *voice = 0;
    }
    if (car.body != -1)
        if (Physics* p = physics())
            p->removeBody(static_cast<std::uint32_t>(car.body));
    car.body = -1;
    if (explodes)
        explode(car.position + glm::vec3(0.0f, 1.0f, 0.0f), 6.5f, 80.0f, -1, "a car");
}

} // namespace tavrok
