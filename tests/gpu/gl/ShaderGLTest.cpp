#include "gpu/gl/Shader.h"

#include "GLTestSupport.h"

#include <glad/gl.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* kVertex = "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }";
const char* kFragment = R"(
uniform sampler2D uAlbedo[4];
uniform sampler2DArray uLayers;
uniform samplerCube uSky;
uniform usampler2D uIds;
uniform isampler3D uVolume;
uniform samplerCubeArrayShadow uCubeShadows;
uniform vec3 uTint;
out vec4 oColor;
void main() {
    oColor = texture(uAlbedo[0], vec2(0.5)) + texture(uAlbedo[1], vec2(0.5)) + texture(uAlbedo[2], vec2(0.5)) +
             texture(uAlbedo[3], vec2(0.5)) + texture(uLayers, vec3(0.5)) + texture(uSky, vec3(1.0)) +
             vec4(texelFetch(uIds, ivec2(0), 0)) + vec4(texelFetch(uVolume, ivec3(0), 0)) + vec4(uTint, 1.0) +
             texture(uCubeShadows, vec4(1.0), 0.5);
})";

int unitOf(unsigned program, const char* name) {
    GLint unit = -7;
    glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
    return unit;
}

TEST_F(GLTest, ShaderLoadsAndPointsSamplersAtTheirUnits) {
    Shader shader;
    EXPECT_EQ(shader.lastDynamic, 255);
    ASSERT_TRUE(shader.load(kVertex, kFragment, "Samplers"));
    EXPECT_EQ(shader.name, "Samplers");
    for (const char* name : {"uAlbedo[0]", "uAlbedo[3]"}) {
        EXPECT_EQ(unitOf(shader.program, name), 40) << name;
    }
    EXPECT_EQ(unitOf(shader.program, "uLayers"), 41);
    EXPECT_EQ(unitOf(shader.program, "uSky"), 42);
    EXPECT_EQ(unitOf(shader.program, "uIds"), 48);
    EXPECT_EQ(unitOf(shader.program, "uVolume"), 0); // integer 3D samplers keep unit 0
    EXPECT_EQ(unitOf(shader.program, "uCubeShadows"), 50); // never on the unit of the first 2D map

    setenv("KELMOR_NO_UNIT_DEFAULTS", "", 1);
    Shader plain;
    ASSERT_TRUE(plain.load(kVertex, kFragment, "Plain"));
    unsetenv("KELMOR_NO_UNIT_DEFAULTS");
    EXPECT_EQ(unitOf(plain.program, "uLayers"), 0);
    glDeleteProgram(shader.program);
    glDeleteProgram(plain.program);
}

TEST_F(GLTest, UniformLocationsAreCachedPerLink) {
    Shader shader;
    ASSERT_TRUE(shader.load(kVertex, kFragment, "Cache"));
    const int tint = shader.uniform("uTint");
    EXPECT_EQ(tint, glGetUniformLocation(shader.program, "uTint"));
    EXPECT_EQ(shader.uniform("uMissing"), -1);
    EXPECT_EQ(shader.locations.size(), 2u);

    // A different buffer with the same text shares the map entry; a name
    // that later occupies the same address is told apart by its text.
    char buffer[16];
    std::strcpy(buffer, "uTint");
    EXPECT_EQ(shader.uniform(buffer), tint);
    EXPECT_EQ(shader.locations.size(), 2u);
    std::strcpy(buffer, "uMissing");
    EXPECT_EQ(shader.uniform(buffer), -1);
    std::strcpy(buffer, "uTint");
    EXPECT_EQ(shader.uniform(buffer), tint);

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUseProgram(shader.program);
    shader.setMat4("uNotThere", identity); // a missing uniform is ignored
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A failed reload keeps the program but forgets every location.
    const unsigned before = shader.program;
    shader.lastDynamic = 1;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(shader.load(kVertex, "void main() { broken }", "Broken"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shader.program, before);
    EXPECT_EQ(shader.name, "Broken");
    EXPECT_TRUE(shader.locations.empty());
    EXPECT_EQ(shader.lastDynamic, 255);
    EXPECT_EQ(shader.uniform("uTint"), tint);

    // A successful reload deletes the old program, though it was in use, and
    // leaves no program in use rather than a name that is gone.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(shader.load(kVertex, kFragment, "Again"));
    EXPECT_FALSE(glIsProgram(before));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    glDeleteProgram(shader.program);
}

} // namespace
