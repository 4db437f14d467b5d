// The model tables on the software GPU: shapes wrapped as one-node models and shared, the cube standing in for
// unknown shapes, and the release of the caches, which deletes every cached model's textures exactly once.

#include "core/Log.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "assets/texture/TextureUpload.h"
#include "scene/Scene.h"

#include "GLTestSupport.h"
#include "LogSupport.h"

#include <glad/gl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ModelCacheGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        Scene::releaseCaches();
        Log::clear();
    }
    void TearDown() override {
        Scene::releaseCaches(); // the meshes go while their context lives
        GLTest::TearDown();
    }
};

using TestSupport::countLoggedStarting;

GLuint smallTexture() {
    const std::vector<uint8_t> rgba(4 * 4 * 4, 128);
    return Textures::upload(rgba.data(), 4, 4, false, false, 0.5f);
}

TEST_F(ModelCacheGLTest, PrimitivesAreSharedOneNodeModels) {
    const auto sphere = Scene::loadModel("@primitive/Sphere");
    ASSERT_TRUE(sphere);
    EXPECT_EQ(Scene::loadModel("@primitive/Sphere"), sphere);
    const auto mesh = Scene::builtinStaticMesh("Sphere", 1);
    EXPECT_EQ(sphere->name, "@primitive/Sphere");
    EXPECT_EQ(sphere->path, "@primitive/Sphere");
    ASSERT_EQ(sphere->nodes.size(), 1u);
    EXPECT_EQ(sphere->nodes[0].mesh, 0);
    EXPECT_EQ(sphere->roots, std::vector<int32_t>{0});
    ASSERT_EQ(sphere->meshes.size(), 1u);
    ASSERT_EQ(sphere->meshes[0].parts.size(), 1u);
    EXPECT_EQ(sphere->meshes[0].parts[0].mesh, mesh);
    EXPECT_EQ(sphere->meshes[0].parts[0].material, 0);
    EXPECT_EQ(sphere->boundsMin, mesh->boundsMin);
    EXPECT_EQ(sphere->boundsMax, mesh->boundsMax);
    EXPECT_EQ(sphere->triangleCount, mesh->lods[0].indexCount / 3);
    EXPECT_GT(mesh->lods.size(), 1u);
    EXPECT_NE(mesh->vao, 0u);
    ASSERT_EQ(sphere->materials.size(), 1u);
    EXPECT_EQ(sphere->materials[0].baseColor, glm::vec4(0.7f, 0.7f, 0.7f, 1.0f));
    EXPECT_EQ(sphere->materials[0].roughness, 0.9f);
    EXPECT_EQ(sphere->materials[0].metallic, 0.0f);

    EXPECT_EQ(Scene::loadModel("@primitive/Rock")->materials[0].baseColor, glm::vec4(0.42f, 0.39f, 0.36f, 1.0f));
    const auto lowerRock = Scene::loadModel("@primitive/rock");
    EXPECT_EQ(lowerRock->meshes[0].parts[0].mesh, Scene::builtinStaticMesh("Cube", 1));
    EXPECT_EQ(lowerRock->materials[0].baseColor, glm::vec4(0.7f, 0.7f, 0.7f, 1.0f));
    EXPECT_EQ(Scene::loadModel("@primitive/")->meshes[0].parts[0].mesh->name, "Cube");
}

TEST_F(ModelCacheGLTest, UnknownShapesAreTheCubeBuiltOnce) {
    const auto teapot = Scene::builtinStaticMesh("Teapot", 1);
    EXPECT_EQ(teapot->name, "Cube");
    EXPECT_EQ(Scene::builtinStaticMesh("Teapot", 4), teapot);
    EXPECT_EQ(Scene::builtinStaticMesh("Cube", 0), teapot);
    EXPECT_EQ(countLoggedStarting("Built static mesh Cube: 12 triangles, 1 LODs"), 1u);
    EXPECT_EQ(countLoggedStarting("Built static mesh "), 1u);
}

TEST_F(ModelCacheGLTest, ReleaseDeletesEachModelTextureOnce) {
    auto held = std::make_shared<ModelAsset>();
    held->textures = {smallTexture(), 0, smallTexture()};
    auto cachedOnly = std::make_shared<ModelAsset>();
    cachedOnly->textures = {smallTexture()};
    const std::vector<GLuint> names = {held->textures[0], held->textures[2], cachedOnly->textures[0]};
    for (GLuint name : names) {
        ASSERT_TRUE(glIsTexture(name));
    }
    Scene::cacheModel("held", held);
    Scene::cacheModel("cachedOnly", std::move(cachedOnly));
    Scene::cacheModel("failed", nullptr);

    Scene::releaseCaches();
    for (GLuint name : names) {
        EXPECT_FALSE(glIsTexture(name)) << name;
    }
    EXPECT_TRUE(held->textures.empty());
    EXPECT_EQ(held.use_count(), 1);

    // GL hands the freed names out again; the model that outlived the cache leaves the new textures alone.
    std::vector<GLuint> fresh = {smallTexture(), smallTexture(), smallTexture()};
    held.reset();
    for (GLuint name : fresh) {
        EXPECT_TRUE(glIsTexture(name)) << name;
        glDeleteTextures(1, &name);
    }
}

} // namespace
