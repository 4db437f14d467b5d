// Movement from the network: move inputs and movement snapshots read from
// arbitrary bytes, and a character stepped with them in a small world of
// floor, stairs, wall, water and ladder. A message the reader flags is
// dropped, as the play sessions drop it; nothing may crash, and a character
// fed only accepted messages keeps a finite position.

#include "core/netcodec/NetCodec.h"
#include "physics/CharacterMovement.h"
#include "physics/Physics.h"
#include "scene/PhysicsComponents.h"

#include <glm/glm.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace CM = CharacterMovement;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Physics world;
    const glm::quat identity(1, 0, 0, 0);
    world.addBox(glm::vec3(20, 1, 20), glm::vec3(0, -1, 0), identity, BodyDesc{});
    world.addBox(glm::vec3(1, 0.15f, 3), glm::vec3(3, 0.15f, 0), identity, BodyDesc{});
    world.addBox(glm::vec3(0.2f, 1, 3), glm::vec3(-3, 1, 0), identity, BodyDesc{});
    CM::Environment environment;
    CM::WaterArea water;
    water.centreX = 8;
    water.surface = 1.5f;
    water.halfX = water.halfZ = 4;
    environment.water.push_back(water);
    environment.ladders.push_back({glm::vec3(0, 0, 4), glm::vec3(0, 3, 4.5f)});
    CM::setEnvironment(world, environment);

    CharacterComponent character;
    character.controllerId = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, 0.3f, 1, 0xFF);
    CharacterMovementComponent movement;
    glm::vec3 position(0.0f);

    Net::Reader reader(data, size);
    int rounds = 0;
    while (reader.remaining() > 0 && rounds++ < 64) {
        const std::uint8_t what = reader.u8();
        if (what & 1) {
            Net::Reader message(reader.data + reader.pos, reader.remaining());
            const CM::Snapshot snapshot = CM::readSnapshot(message);
            reader.pos += message.pos;
            if (!message.error && std::fabs(snapshot.position.x) < 1e4f && std::fabs(snapshot.position.y) < 1e4f &&
                std::fabs(snapshot.position.z) < 1e4f) {
                CM::applySnapshot(world, character, position, &movement, snapshot);
            }
        } else {
            const CM::MoveInput input = CM::readInput(reader);
            if (reader.error) {
                break;
            }
            CM::simulate(world, character, position, &movement, input, 1.0f / 60.0f);
            const glm::vec3 at = world.characterPosition(character.controllerId);
            if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) {
                std::abort();
            }
        }
    }
    CM::clearEnvironment(world);
    return 0;
}
