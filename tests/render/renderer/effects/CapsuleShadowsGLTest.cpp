// Capsule shadows: a character's bones become capsules in the gather, and the
// lit programs darken the indirect light of the ground under them.

#include "EffectsGL.h"

#include "assets/model/Model.h"
#include "scene/EnvironmentComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/gtc/matrix_transform.hpp>

#include <memory>
#include <string>

namespace {

constexpr int kSide = 48;

/// A two-bone skeleton without a mesh, lying 0.3 m above the ground along x (a character fallen over), so that its
/// only shadow is the capsule between its two bones.
std::string cacheStick() {
    auto model = std::make_shared<ModelAsset>();
    ModelNode root;
    root.name = "Root";
    root.translation = glm::vec3(-0.75f, 0.3f, 0.0f);
    root.children = {1};
    ModelNode head;
    head.name = "Head";
    head.parent = 0;
    head.translation = glm::vec3(1.5f, 0.0f, 0.0f);
    model->nodes = {root, head};
    model->roots = {0};
    model->skins.push_back({{0, 1}, {glm::mat4(1.0f), glm::mat4(1.0f)}});
    model->boundsMin = glm::vec3(-0.9f, 0.0f, -0.3f);
    model->boundsMax = glm::vec3(0.9f, 0.5f, 0.3f);
    const std::string name = "test/CapsuleStick";
    Scene::cacheModel(name, model);
    return name;
}

TEST_F(EffectsGLTest, ACapsuleDarkensTheGroundUnderACharacter) {
    r->resize(kSide, kSide);
    const std::string stick = cacheStick();
    struct Case {
        const char* what;
        bool capsuleShadows;
        bool castShadows;
        glm::vec3 position;
        int capsules;
    };
    const Case cases[] = {
        {"nobody", false, true, glm::vec3(0.0f), 0},
        {"capsule shadows off in the level", false, true, glm::vec3(0.0f), 0},
        {"a character that casts no shadow", true, false, glm::vec3(0.0f), 0},
        {"a character 60 m away", true, true, glm::vec3(0.0f, 0.0f, -60.0f), 0},
        {"a character", true, true, glm::vec3(0.0f), 1},
    };
    Camera camera;
    camera.position = glm::vec3(0.0f, 3.0f, 3.0f);
    camera.pitch = -45.0f;
    // The lit ground under the body, and the occlusion the lit stage applied there (the ambient occlusion view).
    glm::vec2 bare{0.0f};
    for (const Case& c : cases) {
        Scene scene;
        EffectsGL::plainLevel(scene);
        scene.postProcess().capsuleShadows = c.capsuleShadows;
        EffectsGL::addMesh(scene, "Cube", glm::vec3(0.0f, -0.1f, 0.0f), glm::vec3(20.0f, 0.2f, 20.0f),
                           glm::vec3(0.7f));
        if (&c != &cases[0]) {
            const entt::entity character = scene.createEntity("Character");
            scene.registry.get<TransformComponent>(character).position = c.position;
            SkeletalMeshComponent& mesh = scene.registry.emplace<SkeletalMeshComponent>(character);
            mesh.model = stick;
            mesh.castShadows = c.castShadows;
        }
        glm::vec2 ground{0.0f};
        for (uint32_t mode : {0u, 6u}) {
            ViewOptions options;
            options.viewMode = mode;
            r->render(scene, camera, options);
            EXPECT_EQ(r->stats.capsules, c.capsules) << c.what;
            EXPECT_EQ(r->stats.capsuleCharacters, c.capsules) << c.what;
            const std::vector<float> lit = EffectsGL::readTexture(r->lightingTarget.colorTextures[0], 4);
            const glm::ivec2 p = EffectsGL::pixelOf(r->viewProjection, glm::vec3(0.0f), kSide, kSide);
            ground[mode == 0 ? 0 : 1] = EffectsGL::texelOf(lit, kSide, 4, p.x, p.y).g;
        }
        if (&c == &cases[0]) {
            bare = ground;
            ASSERT_GT(bare.x, 0.0f);
            ASSERT_GT(bare.y, 0.0f);
        } else if (c.capsules > 0) {
            // Only the sky light is occluded, so the lit ground darkens a little and its occlusion a lot.
            EXPECT_LT(ground.x, bare.x * 0.99f) << c.what;
            EXPECT_LT(ground.y, bare.y * 0.8f) << c.what;
        } else {
            EXPECT_NEAR(ground.x, bare.x, bare.x * 1e-3f) << c.what;
            EXPECT_NEAR(ground.y, bare.y, bare.y * 1e-3f) << c.what;
        }
    }
}

} // namespace
