// Crowds on the software driver: hand-made crowd batches (as the game AI's
// crowd hands them over) culled, banded and uploaded by the renderer, drawn by
// the passes as instanced skinned meshes, and the same agents drawn one by one
// as skinned meshes give the same picture. The draws are counted with a
// primitives-generated query, so the count tells which types, primitives and
// bands were drawn.

#include "assets/CrowdRecords.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "render/renderer/InstancedMeshes.h"

#include "GLTestSupport.h"
#include "InstancesGL.h"
#include "render/renderer/SkinnedCube.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 4;

int cubeTriangles() {
    return static_cast<int>(Mesh::cube()->indices.size() / 3);
}

/// Frame f lifts the cube by 0.3 f m and tips it by 0.4 f radians about x.
glm::mat4 poseOf(int frame) {
    return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.3f * static_cast<float>(frame), 0.0f)),
                       0.4f * static_cast<float>(frame), glm::vec3(1.0f, 0.0f, 0.0f));
}

/// A one-node model whose primitives (one per material index given) share the skinned cube, baked into kFrames poses.
/// Its base transform scales by 0.8, so the records must carry agent x base.
std::shared_ptr<AI::Mass::BakedAnimation> bakedCube(const std::vector<int32_t>& materialIndices,
                                                    const std::vector<bool>& translucent) {
    auto model = std::make_shared<ModelAsset>();
    const std::shared_ptr<Mesh> mesh = TestSupport::skinnedCube();
    ModelNode node;
    node.mesh = 0;
    node.skin = 0;
    model->nodes.push_back(node);
    model->roots.push_back(0);
    ImportedMesh& imported = model->meshes.emplace_back();
    for (int32_t index : materialIndices) {
        imported.parts.push_back({mesh, index});
    }
    model->skins.push_back({{0}, {glm::mat4(1.0f)}});
    for (bool see : translucent) {
        Material& material = model->materials.emplace_back();
        material.baseColor = glm::vec4(0.6f, 0.5f, 0.4f, 1.0f);
        material.roughness = 0.8f;
        material.translucent = see;
    }
    model->boundsMin = glm::vec3(-0.5f);
    model->boundsMax = glm::vec3(0.5f);
    model->rootTransform = glm::scale(glm::mat4(1.0f), glm::vec3(0.8f));
    auto baked = std::make_shared<AI::Mass::BakedAnimation>();
    baked->model = model;
    baked->totalFrames = kFrames;
    baked->jointCounts = {1};
    baked->skinMatrices.resize(1);
    for (int f = 0; f < kFrames; ++f) {
        baked->skinMatrices[0].push_back(poseOf(f));
    }
    return baked;
}

/// The crowd's record of an agent at `position` turned `yaw` degrees about +Y.
glm::mat4 agentMatrix(const glm::vec3& position, float yaw) {
    const float a = yaw * 0.017453292f;
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(std::cos(a), 0.0f, -std::sin(a), 0.0f);
    m[2] = glm::vec4(std::sin(a), 0.0f, std::cos(a), 0.0f);
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

AI::Mass::CrowdInstance agentAt(const glm::vec3& position, float yaw, int frame, int prevFrame,
                                const glm::vec3& tint = glm::vec3(1.0f)) {
    AI::Mass::CrowdInstance agent{};
    const glm::mat4 m = agentMatrix(position, yaw);
    std::memcpy(agent.model, &m[0][0], sizeof(agent.model));
    agent.frame = static_cast<float>(frame);
    agent.prevFrame = static_cast<float>(prevFrame);
    agent.color[0] = tint.r;
    agent.color[1] = tint.g;
    agent.color[2] = tint.b;
    return agent;
}

/// A camera at (0, 0.9, 0) looking down -Z: an agent at (0, 0, -d) has its centre d m away.
Camera crowdCamera() {
    Camera camera;
    camera.position = glm::vec3(0.0f, 0.9f, 0.0f);
    return camera;
}

glm::mat4 viewProjOf(const Camera& camera) {
    return camera.projection(1.0f) * camera.view();
}

/// Triangles the vertex stage produced while `draw` ran.
template <typename Draw> int primitivesOf(Draw draw) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return static_cast<int>(count);
}

int uniformInt(const Shader& program, const char* name) {
    GLint value = -1;
    glGetUniformiv(program.program, glGetUniformLocation(program.program, name), &value);
    return value;
}

std::vector<InstanceRecord> readRecords(uint32_t buffer, int count) {
    std::vector<InstanceRecord> records(static_cast<size_t>(count));
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(records.size() * sizeof(InstanceRecord)),
                       records.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return records;
}

TEST(CrowdBands, DistanceBandsWithTheLodDistanceScale) {
    struct Case {
        float distance;
        float scale;
        int band;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0},   {19.99f, 1.0f, 0}, {20.0f, 1.0f, 1},  {44.99f, 1.0f, 1}, {45.0f, 1.0f, 2},
        {89.99f, 1.0f, 2}, {90.0f, 1.0f, 3},  {5000.0f, 1.0f, 3}, {40.0f, 2.0f, 1}, {39.9f, 2.0f, 0},
        {2.0f, 0.0f, 1},   {1.99f, 0.0f, 0},  {2.0f, -3.0f, 1},  {2.0f, 0.1f, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Renderer::crowdBand(c.distance, c.scale), c.band) << c.distance << " m at scale " << c.scale;
    }
}

TEST_F(InstancesGLTest, CrowdBatchesHoldOnlyVisibleAgentsBandedWithTheirPoses) {
    Renderer& r = *renderer_;
    r.releaseCrowdBatches();
    const auto baked = bakedCube({0}, {false});
    std::vector<AI::Mass::CrowdBatch> crowd(3);
    // Type 0: every agent behind the camera.
    crowd[0].baked = baked;
    crowd[0].instances = {agentAt({0.0f, 0.0f, 30.0f}, 0.0f, 1, 0), agentAt({5.0f, 0.0f, 60.0f}, 0.0f, 1, 0)};
    // Type 1: no bake at all.
    crowd[1].instances = {agentAt({0.0f, 0.0f, -10.0f}, 0.0f, 0, 0)};
    // Type 2: one agent in each band, listed far to near, and one behind.
    crowd[2].baked = baked;
    crowd[2].instances = {agentAt({0.0f, 0.0f, -100.0f}, 0.0f, 3, 2), agentAt({0.0f, 0.0f, -50.0f}, 0.0f, 2, 1),
                          agentAt({0.0f, 0.0f, -20.0f}, 90.0f, 3, 1, {0.2f, 0.4f, 0.6f}),
                          agentAt({0.0f, 0.0f, 40.0f}, 0.0f, 0, 0), agentAt({1.0f, 0.0f, -5.0f}, 0.0f, 1, 0)};
    r.crowdSource = [&crowd](entt::registry&) { return &crowd; };
    Scene scene;
    const Camera camera = crowdCamera();

    r.skinPalettes.clear();
    r.lodDistanceScale = 1.0f;
    r.buildCrowdBatches(scene.registry, viewProjOf(camera), camera);
    // Only type 2 made a batch, a buffer and a palette (a copy of its baked matrices).
    ASSERT_EQ(r.crowdBatches.size(), 1u);
    ASSERT_EQ(r.crowdBuffers.size(), 1u);
    ASSERT_EQ(r.skinPalettes.size(), 1u);
    EXPECT_EQ(r.skinPalettes[0], baked->skinMatrices[0]);
    const Renderer::CrowdBatch& batch = r.crowdBatches[0];
    EXPECT_EQ(batch.paletteIndices, std::vector<int>{0});
    EXPECT_EQ(batch.jointsPerFrame, std::vector<int>{1});
    EXPECT_EQ(batch.instanceCount, 4);
    EXPECT_EQ(batch.lodFirst, (std::array<int, 4>{0, 1, 2, 3}));
    EXPECT_EQ(batch.lodCount, (std::array<int, 4>{1, 1, 1, 1}));
    // The agent exactly 20 m away is band 1: its record is the agent's matrix times the base, its tint and frames.
    const std::vector<InstanceRecord> records = readRecords(batch.buffer, batch.instanceCount);
    const glm::mat4 expected = agentMatrix({0.0f, 0.0f, -20.0f}, 90.0f) * baked->model->rootTransform;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(records[1].model[i], (&expected[0][0])[i], 1e-6f) << i;
    }
    EXPECT_EQ(std::vector<float>(records[1].tint, records[1].tint + 4), (std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}));
    EXPECT_EQ(std::vector<float>(records[1].extra, records[1].extra + 4), (std::vector<float>{0.0f, 3.0f, 1.0f, 0.0f}));
    EXPECT_EQ(records[0].extra[1], 1.0f); // band 0: the agent 5 m away
    EXPECT_EQ(records[3].extra[1], 3.0f); // band 3: the agent 100 m away

    // A LOD distance scale of 0 counts as 0.1: every distance grows tenfold.
    r.skinPalettes.clear();
    r.lodDistanceScale = 0.0f;
    r.buildCrowdBatches(scene.registry, viewProjOf(camera), camera);
    ASSERT_EQ(r.crowdBatches.size(), 1u);
    EXPECT_EQ(r.crowdBatches[0].lodCount, (std::array<int, 4>{0, 0, 1, 3}));
    r.lodDistanceScale = 1.0f;

    // Once every agent is out of view the frame has no batch, makes no buffer and adds no palette.
    crowd[2].instances = {agentAt({0.0f, 0.0f, 40.0f}, 0.0f, 0, 0)};
    r.skinPalettes.clear();
    r.buildCrowdBatches(scene.registry, viewProjOf(camera), camera);
    EXPECT_TRUE(r.crowdBatches.empty());
    EXPECT_EQ(r.crowdBuffers.size(), 1u);
    EXPECT_TRUE(r.skinPalettes.empty());

    // Released: the buffers are gone, and a second release deletes nothing.
    const uint32_t buffer = r.crowdBuffers[0];
    r.releaseCrowdBatches();
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_TRUE(r.crowdBuffers.empty());
    r.releaseCrowdBatches();
    r.crowdSource = nullptr;
}

TEST_F(InstancesGLTest, CrowdDrawsTakeCastingTypesInShadowsAndClampMaterialIndices) {
    Renderer& r = *renderer_;
    // Three primitives with material indices -5, 99 and 1 on materials (see-through, opaque, see-through): the
    // first takes material 0, the second the last, both see-through; the third is the only opaque one.
    const auto baked = bakedCube({-5, 99, 1}, {true, false, true});
    std::vector<AI::Mass::CrowdBatch> crowd(2);
    crowd[0].baked = baked;
    crowd[0].castsShadow = false;
    crowd[0].instances = {agentAt({0.0f, 0.0f, -5.0f}, 0.0f, 0, 0), agentAt({1.0f, 0.0f, -30.0f}, 0.0f, 1, 0),
                          agentAt({-1.0f, 0.0f, -60.0f}, 0.0f, 2, 1)};
    crowd[1].baked = bakedCube({1}, {false, false});
    crowd[1].instances = {agentAt({2.0f, 0.0f, -8.0f}, 0.0f, 0, 0), agentAt({-2.0f, 0.0f, -8.0f}, 0.0f, 3, 2)};
    r.crowdSource = [&crowd](entt::registry&) { return &crowd; };
    Scene scene;
    const Camera camera = crowdCamera();
    r.skinPalettes.clear();
    r.buildCrowdBatches(scene.registry, viewProjOf(camera), camera);
    r.updateJointBases();
    ASSERT_EQ(r.crowdBatches.size(), 2u);
    const int t = cubeTriangles();

    glBindFramebuffer(GL_FRAMEBUFFER, r.prepassTarget.framebuffer);
    glUseProgram(r.shadowDepth.program);
    struct Case {
        const char* what;
        int drawFilter;
        bool shadow;
        int triangles;
    };
    const Case cases[] = {
        {"opaque, depth", 0, false, (3 + 2) * t},
        {"see-through, depth", 1, false, 2 * 3 * t},
        {"any, depth", 2, false, (3 * 3 + 2) * t},
        {"opaque, shadow: the casting type only", 0, true, 2 * t},
        {"see-through, shadow: nothing casts", 1, true, 0},
    };
    for (const Case& c : cases) {
        r.drawFilter = c.drawFilter;
        EXPECT_EQ(primitivesOf([&] { r.drawCrowdBatches(r.shadowDepth, false, false, c.shadow); }), c.triangles)
            << c.what;
        // Whatever was drawn, the program is back to plain draws.
        EXPECT_EQ(uniformInt(r.shadowDepth, "uInstanced"), 0) << c.what;
        EXPECT_EQ(uniformInt(r.shadowDepth, "uSkinned"), 0) << c.what;
    }
    r.drawFilter = 0;

    // With only the non-casting type left, a shadow pass draws nothing.
    crowd.resize(1);
    r.skinPalettes.clear();
    r.buildCrowdBatches(scene.registry, viewProjOf(camera), camera);
    r.drawFilter = 2;
    EXPECT_EQ(primitivesOf([&] { r.drawCrowdBatches(r.shadowDepth, false, false, true); }), 0);
    EXPECT_GT(primitivesOf([&] { r.drawCrowdBatches(r.shadowDepth, false, false, false); }), 0);
    r.drawFilter = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    r.crowdSource = nullptr;
    r.releaseCrowdBatches();
}

TEST_F(InstancesGLTest, FiftyCrowdAgentsMatchTheSamePosesDrawnAsSingleSkinnedMeshes) {
    Renderer& r = *renderer_;
    const auto baked = bakedCube({0}, {false});
    std::vector<AI::Mass::CrowdBatch> crowd(1);
    crowd[0].baked = baked;
    for (int i = 0; i < 50; ++i) {
        const glm::vec3 position(-6.0f + 1.4f * static_cast<float>(i % 10), 0.0f,
                                 -2.0f - 2.5f * static_cast<float>(i / 10));
        // The previous frame is the frame: the single meshes below stand still too.
        crowd[0].instances.push_back(agentAt(position, static_cast<float>(i * 29 % 360), i % kFrames, i % kFrames));
    }
    const auto makeScene = [] {
        auto scene = std::make_unique<Scene>();
        scene->postProcess().taa = false;
        scene->postProcess().motionBlur = 0.0f;
        scene->postProcess().autoExposure = false;
        scene->postProcess().bloomIntensity = 0.0f;
        scene->sky().clouds = false;
        scene->sun().elevation = 35.0f;
        const entt::entity ground = scene->createEntity("Ground");
        TransformComponent& t = scene->registry.get<TransformComponent>(ground);
        t.position = glm::vec3(0.0f, -0.6f, -10.0f);
        t.scale = glm::vec3(60.0f, 0.2f, 60.0f);
        scene->registry.emplace<StaticMeshComponent>(ground);
        return scene;
    };
    Camera camera;
    camera.position = glm::vec3(0.0f, 9.0f, 8.0f);
    camera.pitch = -35.0f;
    ViewOptions options;
    options.showGrid = false;
    const auto empty = makeScene();
    r.render(*empty, camera, options);
    const std::vector<float> nothing = readLighting(r);

    // The crowd.
    const auto crowdScene = makeScene();
    r.crowdSource = [&crowd](entt::registry&) { return &crowd; };
    r.render(*crowdScene, camera, options);
    r.render(*crowdScene, camera, options);
    const std::vector<float> got = readLighting(r);
    ASSERT_EQ(r.crowdBatches.size(), 1u);
    EXPECT_EQ(r.crowdBatches[0].instanceCount, 50);
    r.crowdSource = nullptr;

    // The same agents as single skinned meshes, each with its frame's matrix as its palette.
    const auto singleScene = makeScene();
    const std::shared_ptr<Mesh> mesh = baked->model->meshes[0].parts[0].mesh;
    r.externalDrawProviders.push_back([&](Scene&, bool, std::vector<Renderer::ExternalDraw>& draws) {
        for (const AI::Mass::CrowdInstance& agent : crowd[0].instances) {
            glm::mat4 world;
            std::memcpy(&world[0][0], agent.model, sizeof(agent.model));
            Renderer::ExternalDraw& draw = draws.emplace_back();
            draw.mesh = mesh;
            draw.material = &baked->model->materials[0];
            draw.world = world * baked->model->rootTransform;
            draw.previousWorld = draw.world;
            draw.skinPalette = {baked->skinMatrices[0][static_cast<size_t>(agent.frame)]};
            draw.centre = glm::vec3(world[3]) + glm::vec3(0.0f, 0.9f, 0.0f);
            draw.radius = 2.0f;
        }
    });
    r.render(*singleScene, camera, options);
    r.render(*singleScene, camera, options);
    r.externalDrawProviders.clear();
    const std::vector<float> expected = readLighting(r);

    // The lit picture (before the temporal effects, whose histories differ with the frame number): within
    // 2/255 of each value, relative above 1.
    int covered = 0, differing = 0;
    float worst = 0.0f;
    for (size_t i = 0; i < got.size(); i += 4) {
        float change = 0.0f, error = 0.0f;
        for (size_t c = 0; c < 3; ++c) {
            change = std::max(change, std::abs(expected[i + c] - nothing[i + c]));
            error = std::max(error, std::abs(got[i + c] - expected[i + c]) / std::max(1.0f, std::abs(expected[i + c])));
        }
        covered += change > 0.01f ? 1 : 0;
        differing += error > 2.0f / 255.0f ? 1 : 0;
        worst = std::max(worst, error);
    }
    EXPECT_GT(covered, kSide * kSide / 10) << "the agents cover much of the picture";
    EXPECT_EQ(differing, 0) << "worst difference " << worst * 255.0f << "/255";
    r.releaseCrowdBatches();
}

} // namespace
