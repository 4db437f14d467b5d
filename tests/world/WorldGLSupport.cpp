#include "world/WorldGLSupport.h"

#include "render/renderer/SharedRenderer.h"
#include "scene/Scene.h"
#include "world/PartitionLevel.h"
#include "world/decals/Decals.h"
#include "world/landscape/chunks/LandscapeChunks.h"
#include "world/trees/Trees.h"

#include <gtest/gtest.h>

namespace TestSupport {
namespace {

class WorldGLEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The world joins the scene as the program joins it: level keys, decal types, cache releases.
        SceneHooks& hooks = Scene::hooks();
        World::registerSceneHooks(hooks);
        Decals::registerSceneHooks(hooks);
        Trees::registerSceneHooks(hooks);
        Landscape::registerChunkHooks(hooks);
        startSharedRenderer(context_, renderer_, initialised_);
    }
    void TearDown() override { stopSharedRenderer(context_, renderer_); }

    GLContext::HeadlessContext* context_ = nullptr;
    Renderer* renderer_ = nullptr;
    bool initialised_ = false;
};

WorldGLEnvironment* const environment =
    static_cast<WorldGLEnvironment*>(::testing::AddGlobalTestEnvironment(new WorldGLEnvironment));

} // namespace

Renderer* worldRenderer() {
    return environment->initialised_ ? environment->renderer_ : nullptr;
}

} // namespace TestSupport
