// The material runtime tests' shared set-up (see RuntimeFixture.h).

#include "RuntimeFixture.h"

#include "GLTestSupport.h"
#include "TestSupport.h"
#include "assets/Assets.h"
#include "assets/material/MaterialGraphCache.h"
#include "assets/material/graph/GraphFile.h"
#include "render/renderer/Renderer.h"

#include <glad/gl.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

namespace RuntimeTest {

namespace {

struct Target {
    GLuint framebuffer = 0;
    GLuint colors[4] = {};
    GLuint depth = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
};

/// The context, the renderer and the target, made once for the program.
struct World {
    GLContext::HeadlessContext context;
    Renderer renderer;
    Target target;
    Frame frame;

    World() {
        setenv("KELMOR_SHADER_CACHE_DIR", KELMOR_TEST_BINARY_DIR "/material-runtime-shader-cache", 0);
        GLContext::HeadlessDesc desc;
        desc.width = kSize;
        desc.height = kSize;
        std::string error;
        if (!context.create(desc, error)) {
            ADD_FAILURE() << error;
            return;
        }
        GLContext::setESRequested(false);
        if (!GLContext::loadFunctions(GLContext::HeadlessContext::procAddress)) {
            ADD_FAILURE() << "no GL entry points";
            return;
        }
        makeTarget();
        makeQuad();
        renderer.setShaderHook([this](Shader& program) { setFrameUniforms(program); });
        // Any request hands the renderer's templates to the material system.
        EXPECT_EQ(renderer.materialProgram(renderer.editorGrid, nullptr), nullptr);
        Assets::setContentRoot(contentRoot());
    }

    void makeTarget() {
        glGenFramebuffers(1, &target.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glGenTextures(4, target.colors);
        for (int i = 0; i < 4; ++i) {
            glBindTexture(GL_TEXTURE_2D, target.colors[i]);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, kSize, kSize);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, target.colors[i], 0);
        }
        glGenTextures(1, &target.depth);
        glBindTexture(GL_TEXTURE_2D, target.depth);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT32F, kSize, kSize);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, target.depth, 0);
        const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                  GL_COLOR_ATTACHMENT3};
        glDrawBuffers(4, buffers);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void makeQuad() {
        // position, normal, uv
        const float v[] = {-1, -1, 0, 0, 0, 1, 0, 0, 1, -1, 0, 0, 0, 1, 1, 0, 1,  1, 0, 0, 0, 1, 1, 1,
                           -1, -1, 0, 0, 0, 1, 0, 0, 1, 1,  0, 0, 0, 1, 1, 1, -1, 1, 0, 0, 0, 1, 0, 1};
        glGenVertexArrays(1, &target.vao);
        glBindVertexArray(target.vao);
        glGenBuffers(1, &target.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, target.vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
        const GLsizei stride = 8 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
        glBindVertexArray(0);
    }

    void setFrameUniforms(Shader& program) {
        const glm::mat4 identity(1.0f);
        program.setMat4("uViewProj", &identity[0][0]);
        program.setMat4("uView", &identity[0][0]);
        glUniform2f(program.uniform("uScreenSize"), static_cast<float>(kSize), static_cast<float>(kSize));
        glUniform2f(program.uniform("uNearFar"), 0.1f, 100.0f);
        glUniform1i(program.uniform("uDynamic"), frame.dynamic ? 1 : 0);
        glUniform1i(program.uniform("uMoving"), frame.moving ? 1 : 0);
        glUniform1i(program.uniform("uViewMode"), 0);
        glUniform1f(program.uniform("uExposureRef"), 1.0f);
        // The frame points the local-light shadow cube array at its own unit; the program load leaves that
        // sampler type on unit 0, a graph texture's unit.
        glUniform1i(program.uniform("uLocalShadow"), 39);
        glUniform3f(program.uniform("uLightPos"), 0.0f, 0.0f, -4.0f); // the lamp shadow's depth: distance / radius
        glUniform1f(program.uniform("uRadius"), 100.0f);
    }
};

World& world() {
    static World* instance = new World; // lives until the program ends
    return *instance;
}

} // namespace

const std::string& contentRoot() {
    // One folder per process: ctest runs each test as its own process, side by side.
    static const TestSupport::TempDir folder;
    static const std::string root = [] {
        std::filesystem::create_directories(folder.path() / "tex");
        return folder.path().string();
    }();
    return root;
}

std::string writeTexel(const std::string& name, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    world();
    TestSupport::Image image;
    image.width = 1;
    image.height = 1;
    image.rgba = {r, g, b, a};
    const std::string relative = "tex/" + name;
    EXPECT_TRUE(TestSupport::savePng(contentRoot() + "/" + relative, image));
    return relative;
}

MaterialGraph::Graph graphText(const std::string& nodes, const std::string& links, const std::string& settings) {
    const std::string text = "{" + settings + R"("nodes": [{"id": 1, "type": "Material"})" +
                             (nodes.empty() ? "" : ", " + nodes) + R"(], "links": [)" + links + "]}";
    MaterialGraph::Graph graph;
    std::string error;
    EXPECT_TRUE(MaterialGraph::fromJson(graph, nlohmann::json::parse(text), &error)) << error << "\n" << text;
    return graph;
}

void storeGraph(const std::string& path, const std::string& nodes, const std::string& links,
                const std::string& settings) {
    world(); // the context and content folder come first
    MaterialGraph::storeGraph(path, graphText(nodes, links, settings));
}

void storeInstance(const std::string& path, const std::string& parent,
                   const std::vector<std::pair<std::string, std::vector<float>>>& vectors) {
    world();
    MaterialGraph::MaterialInstance instance;
    instance.parent = parent;
    for (const auto& [name, values] : vectors) {
        if (values.size() == 1) {
            instance.scalars[name] = values[0];
        } else {
            MaterialGraph::Vec4 v{0, 0, 0, 0};
            for (size_t i = 0; i < values.size() && i < 4; ++i) {
                v[i] = values[i];
            }
            instance.vectors[name] = v;
        }
    }
    MaterialGraph::storeInstance(path, instance);
}

Renderer& renderer() {
    return world().renderer;
}

Frame& frame() {
    return world().frame;
}

void clearTarget() {
    World& w = world();
    glBindFramebuffer(GL_FRAMEBUFFER, w.target.framebuffer);
    glViewport(0, 0, kSize, kSize);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        glClearBufferfv(GL_COLOR, i, zero);
    }
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

bool drawQuad(Shader& pass, const Material& material, glm::vec2 offset) {
    World& w = world();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "before";
    Shader* program = w.renderer.materialProgram(pass, &material);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "hand-over";
    if (!program) {
        return false;
    }
    const glm::mat4 model =
        glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0),
                  glm::vec4(offset.x, offset.y, 0.0f, 1.0f)) *
        glm::mat4(glm::vec4(0.5f, 0, 0, 0), glm::vec4(0, 0.5f, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1));
    program->setMat4("uModel", &model[0][0]);
    glBindFramebuffer(GL_FRAMEBUFFER, w.target.framebuffer);
    glBindVertexArray(w.target.vao);
    glVertexAttrib4f(5, 1.0f, 1.0f, 1.0f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return true;
}

std::vector<float> readColor(int attachment) {
    std::vector<float> pixels(static_cast<size_t>(kSize) * kSize * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, world().target.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

std::vector<float> readDepth() {
    std::vector<float> pixels(static_cast<size_t>(kSize) * kSize);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, world().target.framebuffer);
    glReadPixels(0, 0, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT, pixels.data());
    return pixels;
}

} // namespace RuntimeTest
