// The see-through pass on the software driver: two glass panes blend
// farthest first, equal distances keep the gathering order, and a frame
// without anything see-through leaves the GL state as it found it.

#include "EffectsGL.h"

#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <array>

namespace {

constexpr int kGlassSide = 32;

class TransparentGLTest : public EffectsGLTest {
protected:
    void SetUp() override {
        EffectsGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        r->resize(kGlassSide, kGlassSide);
        EffectsGL::plainLevel(scene);
        options.showGrid = false;
    }

    /// A glowing pane facing the camera, half see-through.
    entt::entity addPane(const glm::vec3& position, const glm::vec3& glow) {
        const entt::entity pane =
            EffectsGL::addMesh(scene, "Plane", position, glm::vec3(3.0f, 1.0f, 3.0f), glm::vec3(0.0f));
        scene.registry.get<TransformComponent>(pane).rotation = glm::vec3(90.0f, 0.0f, 0.0f);
        Material& material = scene.registry.get<StaticMeshComponent>(pane).material;
        material.translucent = true;
        material.baseColor.a = 0.5f;
        material.emissive = glow;
        return pane;
    }

    glm::vec4 centre() {
        r->render(scene, camera, options);
        const std::vector<float> lit = EffectsGL::readTexture(r->lightingTarget.colorTextures[0], 4);
        return EffectsGL::texelOf(lit, kGlassSide, 4, kGlassSide / 2, kGlassSide / 2);
    }

    Scene scene;
    Camera camera;
    ViewOptions options;
};

TEST_F(TransparentGLTest, PanesBlendFarthestFirst) {
    addPane(glm::vec3(0.0f, 0.0f, -3.0f), glm::vec3(0.0f, 0.0f, 4.0f)); // near, blue
    addPane(glm::vec3(0.0f, 0.0f, -6.0f), glm::vec3(4.0f, 0.0f, 0.0f)); // far, red
    const glm::vec4 c = centre();
    EXPECT_GT(c.b, 1.5f * c.r) << "the near pane lies over the far one";
    EXPECT_GT(c.r, 0.3f) << "the far pane shows through";
}

TEST_F(TransparentGLTest, EqualDistancesKeepTheGatheringOrder) {
    const entt::entity a = addPane(glm::vec3(0.0f, 0.0f, -4.0f), glm::vec3(4.0f, 0.0f, 0.0f));
    const entt::entity b = addPane(glm::vec3(0.0f, 0.0f, -4.0f), glm::vec3(0.0f, 4.0f, 0.0f));
    const glm::vec4 c = centre();
    ASSERT_EQ(r->drawItems.size(), 2u);
    const bool redFirst = r->drawItems[0].entity == entt::to_integral(a);
    EXPECT_TRUE(redFirst || r->drawItems[0].entity == entt::to_integral(b));
    if (redFirst) {
        EXPECT_GT(c.g, c.r) << "the later one lies on top";
    } else {
        EXPECT_GT(c.r, c.g) << "the later one lies on top";
    }
}

TEST_F(TransparentGLTest, AFrameWithoutGlassLeavesTheGLStateAlone) {
    EffectsGL::addMesh(scene, "Cube", glm::vec3(0.0f, 0.0f, -4.0f), glm::vec3(1.0f), glm::vec3(0.5f));
    r->render(scene, camera, options);
    r->lightingTarget.bind();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_GREATER);
    glColorMaski(2, GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glUseProgram(r->tonemap.program);
    const auto snapshot = [] {
        std::array<GLint, 10> s{};
        glGetIntegerv(GL_BLEND, &s[0]);
        glGetIntegerv(GL_BLEND_SRC_RGB, &s[1]);
        glGetIntegerv(GL_BLEND_DST_RGB, &s[2]);
        glGetIntegerv(GL_DEPTH_WRITEMASK, &s[3]);
        glGetIntegerv(GL_DEPTH_FUNC, &s[4]);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s[5]);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s[6]);
        GLboolean mask[4];
        glGetBooleani_v(GL_COLOR_WRITEMASK, 2, mask);
        s[7] = mask[0] * 2 + mask[1];
        s[8] = glIsEnabled(GL_DEPTH_TEST);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s[9]);
        return s;
    };
    const auto before = snapshot();
    r->transparentPass(camera, camera.view(), r->viewProjection, options, 1.0f);
    EXPECT_EQ(snapshot(), before);
    glColorMaski(2, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
}

} // namespace
