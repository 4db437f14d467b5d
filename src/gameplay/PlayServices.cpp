// The services of play beside the game world's own. The breakable props and the game AI host keep their place and
// their calls here; until their systems arrive each does what a level without them needs: no piece, no AI task.

#include "gameplay/PlayServices.h"

namespace Breakables {

void State::begin(Scene& scene) {
    (void)scene;
    pieces_ = 0;
}

void State::tick(Scene& scene, float dt) {
    (void)scene;
    (void)dt;
}

void State::clear() {
    pieces_ = 0;
}

} // namespace Breakables

namespace AI {

void GameAI::create(GameWorld& world, Scene& scene) {
    (void)world;
    (void)scene;
}

void GameAI::destroy(GameWorld& world, Scene& scene) {
    (void)world;
    (void)scene;
}

void GameAI::tickWorld(GameWorld& world, Scene& scene, float dt, bool authority) {
    (void)world;
    (void)scene;
    (void)dt;
    (void)authority;
}

bool GameAI::runTask(GameWorld& world, Scene& scene, entt::entity actor, const std::string& name, float dt,
                     std::int32_t& status) {
    (void)world;
    (void)scene;
    (void)actor;
    (void)name;
    (void)dt;
    (void)status;
    return false;
}

} // namespace AI

namespace GameModules {

Hooks& hooks() {
    static Hooks table;
    return table;
}

} // namespace GameModules

PlayHooks& playHooks() {
    static PlayHooks table;
    return table;
}
