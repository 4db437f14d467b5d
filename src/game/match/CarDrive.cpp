// Driving the cars and their per-frame update.
//
// Cars are kinematic: the match moves them with its own arcade handling (throttle, brakes, nitro, steering that
// weakens with speed), sweeps six rays ahead for walls, climbs kerbs up to 0.62 m, settles on rays under each
// wheel and pushes or runs over fighters in the way. Burning, sinking and wrecks are the update's; the drive
// step runs only for cars that move, have a driver's input or a passenger.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"
#include "game/match/combat/BodyTag.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace tavrok {

namespace {

float approach(float value, float target, float step)
{
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

float mean(const std::vector<float>& values)
{
    float sum = 0.0f;
    for (float v : values)
        sum += v;
    return values.empty() ? 0.0f : sum / static_cast<float>(values.size());
}

ParticleState* emitter(Scene* scene, entt::entity fx, std::size_t index)
{
    if (scene == nullptr || !scene->registry.valid(fx))
        return nullptr;
    auto* system = scene->registry.try_get<ParticleSystemComponent>(fx);
    return system != nullptr && system->emitters.size() > index ? &system->emitters[index] : nullptr;
}

} // namespace

void Match::driveCar(int carIndex, const FighterInput* input, float dt)
{
    Car& car = cars[static_cast<std::size_t>(carIndex)];
    const CarKind& kind = carKinds[car.kind];
    Physics* p = physics();
    for (auto& [id, cooldown] : car.bumpCooldowns)
        cooldown -= dt;
    car.hornCooldown = std::max(0.0f, car.hornCooldown - dt);

    float throttle = 0.0f;
    float steerTarget = 0.0f;
    bool handbrake = false;
    bool boost = false;
    if (input != nullptr) {
        throttle = input->moveForward;
        steerTarget = -input->moveX;
        handbrake = input->jump != 0;
        const bool nitroHeld = input->sprint != 0;
        if (car.nitro <= 1.0f)
            car.nitroLocked = true;
        else if (car.nitro >= 20.0f || !nitroHeld)
            car.nitroLocked = false;
        boost = nitroHeld && kind.hasNitro != 0 && !car.nitroLocked && throttle > 0.1f;
        if (input->horn != 0 && car.hornCooldown <= 0.0f) {
            playSound("car_horn", car.position, 1.0f, 80.0f);
            car.hornCooldown = 0.6f;
        }
        if (input->siren != 0 && car.kind == 1)
            car.sirenOn = !car.sirenOn;
    }

    const float water = scene != nullptr ? scene->waterHeightAt(car.position.x, car.position.z) : Scene::kNoWater;
    const float depth = water - car.position.y;
    float top = kind.topSpeed;
    float acceleration = kind.acceleration;
    if (depth > 0.45f) {
        car.speed = approach(car.speed, 0.0f, 10.0f * dt);
        car.submergedTime = depth > 1.0f ? car.submergedTime + dt : 0.0f;
        throttle *= 0.2f;
        boost = false;
    } else {
        car.submergedTime = 0.0f;
        if (boost) {
            top *= 1.45f;
            acceleration *= 1.8f;
        }
    }

    float v = car.speed;
    if (throttle > 0.05f && v >= -0.5f) {
        v = approach(v, throttle * top, acceleration * dt);
    } else if (throttle > 0.05f) {
        v += 22.0f * dt;
        if (v > 0.0f)
            v = 0.0f;
    } else if (throttle >= -0.05f) {
        v = approach(v, 0.0f, 4.5f * dt);
    } else if (v > 0.5f) {
        v -= 20.0f * dt;
        if (v < 0.0f)
            v = 0.0f;
    } else {
        v = approach(v, -kind.reverseSpeed, 0.8f * kind.acceleration * dt);
    }
    if (v > top)
        v = std::max(top, v - 8.0f * dt);
    if (handbrake)
        v = approach(v, 0.0f, 26.0f * dt);
    car.speed = v;
    const float s = std::fabs(v);

    if (boost) {
        if (!car.boosting)
            playSound("nitro", car.position, 0.9f, 60.0f);
        car.boosting = true;
        car.nitro = std::clamp(car.nitro - 34.0f * dt, 0.0f, 100.0f);
    } else {
        car.boosting = false;
        car.nitro = std::clamp(car.nitro + 11.0f * dt, 0.0f, 100.0f);
    }
    car.steer = approach(car.steer, steerTarget, 4.0f * dt);

    float rate = kind.turnRate;
    if (s / 5.0f <= 1.0f)
        rate *= s / 5.0f;
    const float f = s / kind.topSpeed;
    rate = f > 1.0f ? rate * 0.5f : rate * (1.0f - 0.5f * f);
    if (handbrake && s > 6.0f)
        rate *= 1.5f;
    car.yaw += rate * car.steer * dt * (car.speed < 0.0f ? -1.0f : 1.0f);
    const glm::vec3 forward = carForward(car);
    const glm::vec3 side = carSide(car);

    const float m = car.speed * dt;
    if (std::fabs(m) > 0.0001f && p != nullptr) {
        const glm::vec3 dir = m > 0.0f ? forward : -forward;
        const float reach = std::fabs(m) + 0.55f;
        bool found = false;
        RayHit wall;
        for (float l : {-0.85f * car.halfExtents.x, 0.0f, 0.85f * car.halfExtents.x}) {
            for (float h : {0.45f, 1.0f}) {
                const glm::vec3 from =
                    car.position + l * side + glm::vec3(0.0f, h, 0.0f) + (car.halfExtents.z - 0.3f) * dir;
                RayHit hit;
                if (p->rayCastIgnoring(from, dir, reach, hit, car.body) && hit.normal.y < 0.5f &&
                    (!found || hit.distance < wall.distance)) {
                    wall = hit;
                    found = true;
                }
            }
        }
        if (!found) {
            car.position += m * forward;
        } else if (std::fabs(glm::dot(wall.normal, dir)) <= 0.55f) {
            glm::vec3 n{wall.normal.x, 0.0f, wall.normal.z};
            const float length = glm::length(n);
            if (length > 0.01f) {
                n /= length;
                const float e = std::min(0.0f, glm::dot(n, m * forward));
                car.position += m * forward - e * n;
                car.speed *= 2.0f * dt >= 0.5f ? 0.5f : 1.0f - 2.0f * dt;
            }
        } else {
            RayHit step;
            const glm::vec3 probe{wall.point.x + 0.35f * dir.x, car.position.y + 1.4f, wall.point.z + 0.35f * dir.z};
            const bool climb = p->rayCast(probe, {0.0f, -1.0f, 0.0f}, 2.0f, step) && step.normal.y > 0.75f &&
                               step.point.y - car.position.y > -0.1f && step.point.y - car.position.y < 0.62f;
            if (climb) {
                car.position.y = std::max(step.point.y, car.position.y);
                car.verticalSpeed = 0.0f;
                car.speed *= 3.0f * dt >= 0.3f ? 0.7f : 1.0f - 3.0f * dt;
                car.position += m * forward;
            } else {
                if (s > 6.0f) {
                    playSound("car_crash", wall.point, std::max(0.3f, std::min(1.0f, (s - 6.0f) / 20.0f)), 80.0f);
                    const BodyKind hitKind = bodyKindOf(wall.userData);
                    if (hitKind == BodyKind::Piece) {
                        damagePiece(static_cast<int>(bodyIndexOf(wall.userData)), 9.0f * s, wall.point);
                        cars[static_cast<std::size_t>(carIndex)].speed *= 0.55f;
                    } else if (hitKind == BodyKind::Car) {
                        damageCar(static_cast<int>(bodyIndexOf(wall.userData)), 6.0f * s, wall.point);
                        cars[static_cast<std::size_t>(carIndex)].speed *= 0.5f;
                    } else if (s > 9.0f) {
                        damageCar(carIndex, 4.0f * s, wall.point);
                        cars[static_cast<std::size_t>(carIndex)].speed *= -0.25f;
                    } else {
                        car.speed *= 0.3f;
                    }
                } else if (s > 2.0f) {
                    car.speed *= 0.3f;
                } else {
                    car.speed = 0.0f;
                }
                const float g = wall.distance - 0.35f;
                if (g > 0.0f)
                    cars[static_cast<std::size_t>(carIndex)].position += g * dir;
            }
        }
    }
    Car& c = cars[static_cast<std::size_t>(carIndex)];
    if (c.wrecked)
        return;

    std::vector<float> all, front, rear, right, left;
    if (p != nullptr) {
        for (std::size_t i = 0; i < c.wheelOffsets.size(); ++i) {
            const glm::vec3& o = c.wheelOffsets[i];
            const glm::vec3 from = c.position + o.x * side + o.z * forward + glm::vec3(0.0f, 2.4f, 0.0f);
            RayHit hit;
            if (!p->rayCastIgnoring(from, {0.0f, -1.0f, 0.0f}, 4.4f, hit, c.body))
                continue;
            all.push_back(hit.point.y);
            (c.frontWheels[i] ? front : rear).push_back(hit.point.y);
            (o.x >= 0.0f ? right : left).push_back(hit.point.y);
        }
    }
    if (all.empty()) {
        c.grounded = false;
        c.verticalSpeed -= 22.0f * dt;
        c.position.y += c.verticalSpeed * dt;
    } else {
        const float average = mean(all);
        const float tolerance = c.grounded ? 0.6f : 0.35f;
        if (c.position.y <= average + tolerance && c.verticalSpeed <= 0.5f) {
            if (c.position.y < average) {
                const float q = 14.0f * dt;
                c.position.y = q >= 1.0f ? average : average * q + c.position.y * (1.0f - q);
            } else {
                c.position.y = average;
            }
            c.verticalSpeed = 0.0f;
            c.grounded = true;
        } else {
            c.grounded = false;
        }
        const float pitchTarget = !front.empty() && !rear.empty()
                                      ? -std::atan2(mean(front) - mean(rear), std::max(1.2f * c.halfExtents.z, 1.0f))
                                      : 0.0f;
        const float rollTarget = !left.empty() && !right.empty()
                                     ? std::atan2(mean(left) - mean(right), std::max(1.6f * c.halfExtents.x, 1.0f))
                                     : 0.0f;
        c.pitch += (pitchTarget - c.pitch) * std::min(8.0f * dt, 1.0f);
        c.roll += (rollTarget - c.roll) * std::min(8.0f * dt, 1.0f);
        if (!c.grounded) {
            c.verticalSpeed -= 22.0f * dt;
            c.position.y += c.verticalSpeed * dt;
        }
    }
    c.wheelSpin += dt * c.speed / 0.33f;

    for (Fighter& fighter : fighters) {
        if (fighter.state != StateOnFoot || fighter.car >= 0)
            continue;
        const glm::vec3 d = fighter.position - c.position;
        const float cooldown = c.bumpCooldowns.count(fighter.id) != 0 ? c.bumpCooldowns[fighter.id] : 0.0f;
        if (std::fabs(glm::dot(d, side)) > c.halfExtents.x + 0.45f ||
            std::fabs(glm::dot(d, forward)) > c.halfExtents.z + 0.45f || d.y < -1.0f || d.y > 2.2f || cooldown > 0.0f)
            continue;
        c.bumpCooldowns[fighter.id] = 0.8f;
        glm::vec3 push{d.x, 0.0f, d.z};
        push = glm::length(push) > 0.001f ? glm::normalize(push) : side;
        if (s < 5.0f || c.driver < 0) {
            fighter.velocity += 3.0f * push;
            continue;
        }
        damageFighter(fighter.id, std::min(100.0f, 3.2f * s), c.driver, false,
                      fighter.position + glm::vec3(0.0f, 1.2f, 0.0f), "a car");
        playSound("door_bash", fighter.position, 1.0f, 40.0f);
        if (fighter.state != StateEliminated) {
            const glm::vec3 k = glm::normalize(0.5f * (c.speed >= 0.0f ? forward : -forward) + 0.5f * push);
            fighter.onGround = 0;
            fighter.velocity = {k.x * 0.55f * s, 6.0f + 0.22f * s + k.y * 0.55f * s, k.z * 0.55f * s};
        }
        c.speed *= 0.85f;
    }

    if (c.kind == 1) {
        if (c.wrecked || (c.driver < 0 && c.passenger < 0))
            c.sirenOn = false;
        for (int light = 0; light < 2; ++light) {
            if (scene == nullptr)
                break;
            entt::entity& actor = c.sirenLights[light];
            if (c.sirenOn && !scene->registry.valid(actor)) {
                actor = scene->createEntity("Siren");
                PointLightComponent& point = scene->registry.emplace<PointLightComponent>(actor);
                point.color = light == 0 ? glm::vec3(1.0f, 0.05f, 0.05f) : glm::vec3(0.1f, 0.25f, 1.0f);
                point.radius = 22.0f;
                point.castShadows = false;
                matchEntities.push_back(actor);
            }
            if (!scene->registry.valid(actor))
                continue;
            scene->registry.get_or_emplace<TransformComponent>(actor).position =
                carPoint(c, {light == 0 ? -0.32f : 0.32f, 1.75f, -0.15f});
            const float phase = std::fmod(3.0f * matchTime, 1.0f);
            const bool on = light == 0 ? phase < 0.5f : phase >= 0.5f;
            if (auto* point = scene->registry.try_get<PointLightComponent>(actor))
                point->intensity = !c.sirenOn ? 0.0f : on ? 2600.0f : 170.0f;
        }
    }

    if (c.kind == 0 && input != nullptr && boost) {
        for (float sideValue : {-0.45f, 0.45f}) {
            if (scene == nullptr || !scene->registry.valid(fxEntity))
                continue;
            const float rz = randomRange(rng, -0.5f, 0.5f);
            const float ry = randomRange(rng, 0.2f, 1.0f);
            const float rx = randomRange(rng, -0.5f, 0.5f);
            const float size = randomRange(rng, 0.06f, 0.14f);
            const float seed = random01(rng);
            if (ParticleState* flames = emitter(scene, fxEntity, 7))
                flames->particles.push_back(Particle{carPoint(c, {sideValue, 0.45f, -(c.halfExtents.z + 0.1f)}),
                                                     -forward * (0.3f * s + 4.0f) + glm::vec3(rx, ry, rz), 0.0f, size,
                                                     0.0f, 0.0f, seed, 1.0f});
        }
    }

    const float at[3] = {c.position.x, c.position.y, c.position.z};
    if (c.driver >= 0 || c.passenger >= 0) {
        if (c.engineVoice == 0)
            c.engineVoice = Audio::playLoop("engine_loop", 0.0f, true, at, 4.0f, 120.0f);
        if (c.engineVoice != 0) {
            const float fr = std::max(0.0f, f);
            const float pitch = (fr > 1.2f ? 2.25f : 0.75f + 1.25f * fr) + (c.boosting ? 0.15f : 0.0f);
            Audio::setVoiceParams(c.engineVoice, 0.55f, pitch, at);
        }
    } else if (c.engineVoice != 0) {
        Audio::stop(c.engineVoice);
        c.engineVoice = 0;
    }
    const float skidSpeed = handbrake ? 8.0f : std::fabs(c.steer) > 0.7f ? 18.0f : -1.0f;
    if (skidSpeed > 0.0f && s > skidSpeed) {
        if (c.skidVoice == 0 || !Audio::isPlaying(c.skidVoice))
            c.skidVoice = Audio::playLoop("skid_loop", 0.5f, true, at, 4.0f, 80.0f);
    } else if (c.skidVoice != 0) {
        Audio::stop(c.skidVoice);
        c.skidVoice = 0;
    }
    if (c.position.y < -1.2f)
        wreckCar(carIndex, false);
}

void Match::tickCars(float dt)
{
    for (std::size_t i = 0; i < cars.size(); ++i) {
        const int index = static_cast<int>(i);
        if (cars[i].wrecked) {
            Car& car = cars[i];
            car.wreckTime += dt;
            if (car.wreckTime > 0.35f) {
                if (scene != nullptr) {
                    for (entt::entity part : car.wheelParts)
                        if (scene->registry.valid(part))
                            if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(part))
                                mesh->visible = false;
                    if (scene->registry.valid(car.bodyPart))
                        if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(car.bodyPart))
                            mesh->visible = false;
                }
                if (car.body != -1)
                    if (Physics* p = physics())
                        p->removeBody(static_cast<std::uint32_t>(car.body));
                car.body = -1;
            }
            continue;
        }
        const CarKind& kind = carKinds[cars[i].kind];
        if (cars[i].health <= 0.35f * kind.fullHealth && scene != nullptr && scene->registry.valid(fxEntity)) {
            Car& car = cars[i];
            const int n = static_cast<int>(std::floor(60.0f * dt + random01(rng)));
            for (int k = 0; k < n; ++k) {
                const float r1 = randomRange(rng, -0.4f, 0.4f);
                const float r2 = randomRange(rng, -0.4f, 0.4f);
                const float r3 = randomRange(rng, -0.4f, 0.4f);
                const float r4 = randomRange(rng, 1.5f, 3.0f);
                const float r5 = randomRange(rng, -0.4f, 0.4f);
                const float size = randomRange(rng, 0.3f, 0.5f);
                const float seed = random01(rng);
                const glm::vec3 start = car.position + 0.6f * car.halfExtents.z * carForward(car) +
                                        glm::vec3(r2, 2.0f * car.halfExtents.y, r1);
                const glm::vec3 velocity{r5, r4, r3};
                if (ParticleState* fire = emitter(scene, fxEntity, 8))
                    fire->particles.push_back(Particle{start, velocity, 0.0f, size, 0.0f, 0.0f, seed, 1.0f});
                if (random01(rng) < 0.3f) {
                    const float smokeSize = randomRange(rng, 1.0f, 1.5f);
                    const float rotation = random01(rng) * 6.28f;
                    if (ParticleState* smoke = emitter(scene, fxEntity, 6))
                        smoke->particles.push_back(
                            Particle{start, 0.8f * velocity, 0.0f, smokeSize, rotation, 0.0f, seed, 1.0f});
                }
            }
            car.fireTimer += dt;
            if (car.fireTimer >= 0.5f) {
                car.fireTimer = 0.0f;
                car.health -= 0.035f * kind.fullHealth;
                if (car.health <= 0.0f) {
                    wreckCar(index, true);
                    continue;
                }
            }
        }
        {
            Car& car = cars[i];
            const bool moving = std::fabs(car.speed) > 0.01f || std::fabs(car.steer) > 0.01f || !car.grounded;
            const FighterInput* input = nullptr;
            if (car.driver >= 0) {
                const auto found = lastInputs.find(car.driver);
                if (found != lastInputs.end())
                    input = &found->second;
            }
            if (moving || input != nullptr || car.passenger >= 0)
                driveCar(index, input, dt);
        }
        Car& car = cars[i];
        if (car.wrecked)
            continue;
        if (car.submergedTime > 2.0f || car.position.y < -60.0f) {
            playSound("splash", car.position, 1.0f, 60.0f);
            wreckCar(index, false);
            continue;
        }
        poseCar(car);
        for (int seat = 0; seat < 2; ++seat) {
            const int occupant = seat == 0 ? car.driver : car.passenger;
            if (occupant < 0 || occupant >= static_cast<int>(fighters.size()))
                continue;
            Fighter& fighter = fighters[static_cast<std::size_t>(occupant)];
            fighter.position = carPoint(car, {fighter.seat == 1 ? 0.38f : -0.38f, 0.25f, 0.0f});
            fighter.velocity = car.speed * carForward(car);
        }
    }
    lastInputs.clear();
}

} // namespace tavrok
