#include "gpu/gl/GLProgram.h"
#include "assets/mesh/Mesh.h"

#include "GLTestSupport.h"

#include <glad/gl.h>

#include <cstring>

namespace {

// Plain draws: position only, in red. Instanced draws: the instance matrix
// moves the mesh; the colour shows the tint (uMode 0) or the alpha of the
// tint and the extra (uMode 1).
const char* kVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 8) in vec4 iModel0;
layout(location = 9) in vec4 iModel1;
layout(location = 10) in vec4 iModel2;
layout(location = 11) in vec4 iModel3;
layout(location = 12) in vec4 iColor;
layout(location = 13) in vec4 iExtra;
uniform int uInstanced;
uniform int uMode;
out vec3 vColor;
void main() {
    if (uInstanced == 1) {
        gl_Position = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
        vColor = uMode == 0 ? iColor.rgb : vec3(iColor.a, iExtra.x, iExtra.y);
    } else {
        gl_Position = vec4(aPos, 1.0);
        vColor = vec3(1.0, 0.0, 0.0);
    }
})";

const char* kFragment = R"(
in vec3 vColor;
out vec4 oColor;
void main() { oColor = vec4(vColor, 1.0); })";

// A quad over the square -0.5..0.5 (clip space), two triangles; level 1 is
// the lower-left triangle only.
std::shared_ptr<Mesh> makeQuad() {
    auto mesh = std::make_shared<Mesh>();
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& c : corners) {
        MeshVertex v;
        v.position = {c[0], c[1], 0.0f};
        v.normal = {0, 0, 1};
        mesh->vertices.push_back(v);
    }
    mesh->indices = {0, 1, 2, 0, 2, 3, 0, 1, 3};
    mesh->lods = {{0, 6, 0.0f}, {6, 3, 0.1f}};
    mesh->upload();
    return mesh;
}

InstanceData instance(float dx, float dy, float scale, glm::vec4 tint, glm::vec4 extra) {
    InstanceData d = {};
    d.model[0] = scale;
    d.model[5] = scale;
    d.model[10] = 1.0f;
    d.model[12] = dx;
    d.model[13] = dy;
    d.model[15] = 1.0f;
    std::memcpy(d.color, &tint, sizeof d.color);
    std::memcpy(d.extra, &extra, sizeof d.extra);
    return d;
}

// 64-pixel framebuffer: pixel (x, y) from the top; the quad covers 16..47.
template <class Base> class MeshDrawFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        this->resizeFramebuffer(64, 64);
        glViewport(0, 0, 64, 64);
        program_ = GL::buildProgram(kVertex, kFragment, "MeshTest");
        ASSERT_NE(program_, 0u);
        glUseProgram(program_);
        mesh_ = makeQuad();
    }
    void TearDown() override {
        mesh_.reset();
        glDeleteProgram(program_);
        Base::TearDown();
    }

public:
    TestSupport::Image snapshot() { return TestSupport::readPixels(0, 0, 64, 64); }
    void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void setInstanced(int instanced, int mode = 0) {
        glUniform1i(glGetUniformLocation(program_, "uInstanced"), instanced);
        glUniform1i(glGetUniformLocation(program_, "uMode"), mode);
    }
    GLuint makeBuffer(const std::vector<InstanceData>& records, size_t stride) {
        std::vector<uint8_t> bytes(records.size() * stride);
        for (size_t i = 0; i < records.size(); ++i) {
            std::memcpy(bytes.data() + i * stride, &records[i], stride);
        }
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
        return buffer;
    }
    std::array<uint8_t, 3> pixel(const TestSupport::Image& image, int x, int y) {
        const uint8_t* p = image.at(x, y);
        return {p[0], p[1], p[2]};
    }

    GLuint program_ = 0;
    std::shared_ptr<Mesh> mesh_;
};

using MeshDrawTest = MeshDrawFixture<GLTest>;
using MeshDrawEsTest = MeshDrawFixture<GLESTest>;
using RGB = std::array<uint8_t, 3>;

TEST_F(MeshDrawTest, DrawsWholeAndByLevel) {
    setInstanced(0);
    const RGB red{255, 0, 0}, black{0, 0, 0};
    struct Case {
        int lod;
        RGB upperRight; // covered by level 0 only
        RGB lowerRight; // covered by both levels
    };
    for (const Case& c : {Case{0, red, red}, Case{-3, red, red}, Case{1, black, red}, Case{99, black, red}}) {
        clear();
        mesh_->draw(c.lod);
        const TestSupport::Image image = readFramebuffer();
        EXPECT_EQ(pixel(image, 40, 20), c.upperRight) << c.lod;
        EXPECT_EQ(pixel(image, 40, 44), c.lowerRight) << c.lod;
        EXPECT_EQ(pixel(image, 4, 4), black) << c.lod;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Desktop (base instances) and ES (without): records of 96 and 64 bytes,
// first instances, and the reset by a plain draw.
template <class Fixture> void drawsInstances(Fixture& t, bool expectBaseInstance) {
    Mesh& mesh = *t.mesh_;
    const std::vector<InstanceData> records = {
        instance(-0.5f, 0.5f, 0.5f, {0, 1, 0, 0.5f}, {1, 0, 0, 0}), // upper left, green
        instance(0.5f, 0.5f, 0.5f, {0, 0, 1, 0}, {0, 1, 0, 0}), // upper right, blue
        instance(0.5f, -0.5f, 0.5f, {1, 1, 0, 1}, {0, 0, 0, 0}), // lower right, yellow
    };
    const GLuint wide = t.makeBuffer(records, 96);
    t.setInstanced(1);
    t.clear();
    mesh.drawInstanced(0, wide, 1, 2, 96); // instances 1 and 2
    TestSupport::Image image = t.snapshot();
    EXPECT_EQ(t.pixel(image, 48, 16), (RGB{0, 0, 255}));
    EXPECT_EQ(t.pixel(image, 48, 48), (RGB{255, 255, 0}));
    EXPECT_EQ(t.pixel(image, 16, 16), (RGB{0, 0, 0}));
    EXPECT_EQ(mesh.instanceBuffer, expectBaseInstance ? wide : 0u);

    // 64-byte records: tint (1, 1, 1, 0), extra (0, 0, 0, 0).
    const GLuint narrow = t.makeBuffer(records, 64);
    t.clear();
    mesh.drawInstanced(0, narrow, 0, 1, 64);
    image = t.snapshot();
    EXPECT_EQ(t.pixel(image, 16, 16), (RGB{255, 255, 255}));
    t.setInstanced(1, 1);
    t.clear();
    mesh.drawInstanced(0, narrow, 0, 1, 64);
    image = t.snapshot();
    EXPECT_EQ(t.pixel(image, 16, 16), (RGB{0, 0, 0}));

    // A plain draw disables locations 8 to 13 again.
    t.setInstanced(0);
    mesh.draw(0);
    EXPECT_EQ(mesh.instanceBuffer, 0u);
    glBindVertexArray(mesh.vao);
    for (GLuint location = 8; location <= 13; ++location) {
        GLint enabled = 1;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << location;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLuint buffers[2] = {wide, narrow};
    glDeleteBuffers(2, buffers);
}

TEST_F(MeshDrawTest, DrawsInstancesWithBaseInstances) {
    ASSERT_TRUE(GLAD_GL_ARB_base_instance);
    drawsInstances(*this, true);
}

TEST_F(MeshDrawEsTest, DrawsInstancesWithoutBaseInstances) {
    drawsInstances(*this, false);
}

TEST_F(MeshDrawTest, NewGenerationSetsTheInstanceAttributesUpAgain) {
    setInstanced(1);
    const GLuint first = makeBuffer({instance(0, 0, 1, {0, 1, 0, 0}, {})}, 96);
    mesh_->drawInstanced(0, first, 0, 1, 96);
    const uint32_t generation = Mesh::instanceBufferGeneration;
    EXPECT_EQ(mesh_->instanceGeneration, generation);
    glDeleteBuffers(1, &first);
    ++Mesh::instanceBufferGeneration;
    const GLuint second = makeBuffer({instance(0, 0, 1, {0, 0, 1, 0}, {})}, 96);
    // The name is usually handed out again; either way the new buffer is drawn.
    clear();
    mesh_->drawInstanced(0, second, 0, 1, 96);
    EXPECT_EQ(mesh_->instanceGeneration, generation + 1);
    EXPECT_EQ(pixel(readFramebuffer(), 32, 32), (RGB{0, 0, 255}));
    glDeleteBuffers(1, &second);
}

TEST_F(MeshDrawTest, UploadAndMorphsFillTheBuffers) {
    Mesh mesh;
    mesh.vertices = mesh_->vertices;
    mesh.indices = {0, 1, 2};
    mesh.uv2.assign(3, glm::vec2(0.5f)); // one short: location 6 stays off
    mesh.morphPositions = {{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}};
    mesh.upload();
    EXPECT_EQ(mesh.uv2Vbo, 0u);
    glBindVertexArray(mesh.vao);
    GLint enabled = 1;
    glGetVertexAttribiv(6, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &enabled);
    EXPECT_EQ(enabled, 1);
    glBindVertexArray(0);

    auto bufferX = [&](size_t vertex) {
        float x = 0;
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
        glGetBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertex * sizeof(MeshVertex)), sizeof x, &x);
        return x;
    };
    mesh.setMorphWeights({0.25f});
    EXPECT_FLOAT_EQ(bufferX(0), -0.25f);
    // Equal weights refill nothing: a value written behind the mesh's back stays.
    const float marker = 7.0f;
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof marker, &marker);
    mesh.setMorphWeights({0.25f});
    EXPECT_FLOAT_EQ(bufferX(0), 7.0f);
    mesh.setMorphWeights({0.5f});
    EXPECT_FLOAT_EQ(bufferX(0), 0.0f);

    mesh.uv2.push_back(glm::vec2(0.5f));
    mesh.upload();
    EXPECT_NE(mesh.uv2Vbo, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshDrawTest, BuiltInShapesDraw) {
    // A sphere and a cube drawn at their last level still cover the middle.
    setInstanced(0);
    for (const auto& shape : {Mesh::sphere(48, 32), Mesh::cube()}) {
        clear();
        shape->draw(99);
        EXPECT_EQ(pixel(readFramebuffer(), 32, 32), (RGB{255, 0, 0})) << shape->name;
    }
}

} // namespace
