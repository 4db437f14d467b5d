// Object picking on the software driver: the pick target holds entity + 1 at
// the pixels a mesh covers, `pick` returns the entity there (rows counted
// from the top), nothing for empty space or a pixel outside the picture,
// the entity behind a hidden one, an instanced mesh's own entity whichever
// instance is hit, and nothing for an id that no longer names a live entity.

#include "RendererFixture.h"

#include "render/renderer/Occlusion.h"
#include "scene/MeshComponents.h"

#include <glm/gtc/matrix_transform.hpp>

#include <vector>

namespace {

constexpr uint32_t kNothing = 0xFFFFFFFFu;

/// Two boxes seen by an orthographic camera 8 m across: one up and left, one down and right, a third behind the
/// first.
struct PickScene {
    PickScene() {
        camera.orthographic = true;
        camera.orthoHalfHeight = 4.0f;
        camera.position = glm::vec3(0.0f, 0.0f, 10.0f);
        options.showGrid = false;
        upLeft = box("Up left", {-2.0f, 2.0f, 0.0f});
        downRight = box("Down right", {2.0f, -2.0f, 0.0f});
        behind = box("Behind", {-2.0f, 2.0f, -3.0f});
    }

    entt::entity box(const char* name, glm::vec3 position) {
        const entt::entity e = scene.createEntity(name);
        scene.registry.emplace<StaticMeshComponent>(e);
        TransformComponent& transform = scene.registry.get<TransformComponent>(e);
        transform.position = position;
        transform.scale = glm::vec3(2.0f);
        return e;
    }

    Scene scene;
    Camera camera;
    ViewOptions options;
    entt::entity upLeft, downRight, behind;
};

uint32_t idAt(const Renderer& r, int x, int y) {
    uint32_t value = 7;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.pickTarget.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, &value);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return value;
}

using PickingGLTest = RendererFixture;

TEST_F(PickingGLTest, PicksTheEntityUnderThePixel) {
    Renderer& r = *renderer_;
    PickScene s;
    const uint32_t upLeft = entt::to_integral(s.upLeft);
    const uint32_t downRight = entt::to_integral(s.downRight);
    // Pixel (8, 8) counted from the top is row 23 of the target, counted from the bottom.
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 8, 8), upLeft);
    EXPECT_EQ(idAt(r, 8, 23), upLeft + 1u);
    EXPECT_EQ(idAt(r, 8, 8), 0u) << "nothing down and left";
    EXPECT_EQ(idAt(r, 24, 8), downRight + 1u);
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 24, 23), downRight);
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 24, 8), kNothing) << "empty sky";
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 0, 0), kNothing);
    // The picture's edges.
    struct Outside {
        int x, y;
    };
    for (const Outside& o : {Outside{32, 8}, Outside{8, 32}, Outside{-1, 8}, Outside{8, -1}}) {
        EXPECT_EQ(r.pick(s.scene, s.camera, s.options, o.x, o.y), kNothing) << o.x << ", " << o.y;
    }
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 31, 31), kNothing);
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 20, 20), downRight);
}

TEST_F(PickingGLTest, AnInstancedMeshIsPickedAsItsOwnEntity) {
    Renderer& r = *renderer_;
    PickScene s;
    // Two instances down and left, one near each edge of the quarter.
    const entt::entity trees = s.scene.createEntity("Instanced");
    InstancedMeshComponent& mesh = s.scene.registry.emplace<InstancedMeshComponent>(trees);
    mesh.model = "@primitive/Cube";
    for (const float x : {-3.0f, -1.0f}) {
        MeshInstance instance;
        instance.position = glm::vec3(x, -2.0f, 0.0f);
        mesh.instances.push_back(instance);
    }
    const uint32_t id = entt::to_integral(trees);
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 4, 24), id);
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 12, 24), id);
    EXPECT_EQ(idAt(r, 4, 7), id + 1u);
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 8, 24), kNothing) << "between the two instances";
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 8, 8), entt::to_integral(s.upLeft));

    // The last frame's occlusion result (a wall a metre in front of the camera) hides nothing from the pick.
    OcclusionState& occlusion = Occlusion::state(r);
    occlusion.levels = {{1.0f}};
    occlusion.levelSizes = {{1, 1}};
    occlusion.cullView = s.camera.view();
    occlusion.cullViewProj = s.camera.projection(1.0f) * occlusion.cullView;
    occlusion.valid = true;
    ASSERT_TRUE(Occlusion::isBoxOccluded(r, glm::vec3(-3.5f, -2.5f, -0.5f), glm::vec3(-2.5f, -1.5f, 0.5f)));
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 4, 24), id);
    EXPECT_TRUE(occlusion.valid) << "the frame's result is kept for the frame";
    occlusion.valid = false;
}

TEST_F(PickingGLTest, AHiddenEntityShowsWhatIsBehindIt) {
    Renderer& r = *renderer_;
    PickScene s;
    s.options.hidden = {entt::to_integral(s.downRight), entt::to_integral(s.upLeft)};
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 8, 8), entt::to_integral(s.behind));
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 24, 23), kNothing);
}

TEST_F(PickingGLTest, AnIdThatNamesNoLiveEntityPicksNothing) {
    Renderer& r = *renderer_;
    PickScene s;
    // An outside draw down and left carries the id of an entity destroyed since (its version is old).
    const entt::entity gone = s.scene.createEntity("Gone");
    const uint32_t goneId = entt::to_integral(gone);
    s.scene.registry.destroy(gone);
    const entt::entity reused = s.scene.createEntity("Reused");
    ASSERT_EQ(entt::to_entity(reused), entt::to_entity(gone)) << "the index is handed out again";
    const std::shared_ptr<Mesh> cube = Scene::builtinStaticMesh("Cube", 1);
    const glm::mat4 world = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(-2.0f, -2.0f, 0.0f)), glm::vec3(2.0f));
    r.addExternalDrawProvider([cube, world, goneId](Scene&, bool, std::vector<Renderer::ExternalDraw>& draws) {
        Renderer::ExternalDraw& draw = draws.emplace_back();
        draw.mesh = cube;
        draw.world = world;
        draw.previousWorld = world;
        draw.entity = goneId;
        draw.centre = glm::vec3(-2.0f, -2.0f, 0.0f);
        draw.radius = 2.0f;
    });
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 8, 24), kNothing);
    EXPECT_EQ(idAt(r, 8, 7), goneId + 1u) << "drawn, but stale";
    EXPECT_EQ(r.pick(s.scene, s.camera, s.options, 8, 8), entt::to_integral(s.upLeft));
    r.externalDrawProviders.clear();
}

} // namespace
