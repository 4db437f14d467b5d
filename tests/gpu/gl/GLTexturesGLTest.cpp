#include "gpu/gl/GLTextures.h"

#include "GLTestSupport.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct Sampling {
    float anisotropy = 0.0f;
    float lodBias = 0.0f;
};

Sampling samplingOf(GLuint texture) {
    Sampling s;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &s.anisotropy);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &s.lodBias);
    return s;
}

float driverMaximumAnisotropy() {
    GLfloat maximum = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maximum);
    return maximum;
}

TEST_F(GLTest, CreateTextureSetsFiltersAndRegistersTrilinearOnes) {
    const size_t before = GL::mipmappedTextureCount();
    const GLuint linear =
        GL::createTexture(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(GL::mipmappedTextureCount(), before) << "not trilinear, not registered";

    const GLuint trilinear =
        GL::createTexture(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, nullptr);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), trilinear) << "the new texture stays bound";
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    EXPECT_EQ(GL::mipmappedTextureCount(), before + 1);
    const Sampling s = samplingOf(trilinear);
    EXPECT_EQ(GL::anisotropyLevel(), 2);
    EXPECT_FLOAT_EQ(s.anisotropy, std::min(8.0f, driverMaximumAnisotropy()));
    EXPECT_FLOAT_EQ(s.lodBias, 0.0f);

    // Zero-filled without data: read back as zeros.
    std::vector<uint8_t> texels(4 * 4 * 4, 0xAB);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, std::vector<uint8_t>(texels.size(), 0));

    GL::forgetTexture(0);
    EXPECT_EQ(GL::mipmappedTextureCount(), before + 1);
    GL::forgetTexture(trilinear);
    EXPECT_EQ(GL::mipmappedTextureCount(), before);
    glDeleteTextures(1, &linear);
    glDeleteTextures(1, &trilinear);
}

TEST_F(GLTest, SettingsReachEveryTrilinearTexture) {
    const GLuint a =
        GL::createTexture(2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, nullptr);
    const GLuint b =
        GL::createTexture(2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, nullptr);
    const GLuint gone =
        GL::createTexture(2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, nullptr);
    const GLuint changed =
        GL::createTexture(2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); // no longer trilinear
    glDeleteTextures(1, &gone); // deleted without being forgotten
    const size_t registered = GL::mipmappedTextureCount();

    GL::setAnisotropyLevel(-1);
    EXPECT_EQ(GL::anisotropyLevel(), 0);
    EXPECT_EQ(GL::mipmappedTextureCount(), registered - 2) << "the deleted and the changed texture drop out";
    for (GLuint texture : {a, b}) {
        const Sampling s = samplingOf(texture);
        EXPECT_FLOAT_EQ(s.anisotropy, 1.0f);
        EXPECT_FLOAT_EQ(s.lodBias, 1.0f);
    }
    EXPECT_FLOAT_EQ(samplingOf(changed).lodBias, 0.0f) << "a dropped texture is left alone";

    GL::setLodBias(-0.5f);
    EXPECT_FLOAT_EQ(samplingOf(a).lodBias, 0.5f);
    GL::setLodBias(-0.50005f); // below the threshold: nothing happens
    EXPECT_FLOAT_EQ(GL::lodBias(), -0.5f);

    GL::setAnisotropyLevel(7);
    EXPECT_EQ(GL::anisotropyLevel(), 3);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "a re-apply leaves texture 0 bound";
    const Sampling s = samplingOf(b);
    EXPECT_FLOAT_EQ(s.anisotropy, std::min(16.0f, driverMaximumAnisotropy()));
    EXPECT_FLOAT_EQ(s.lodBias, -0.5f) << "level 3 adds no offset";
}

TEST_F(GLTest, ClearTextureByFormat) {
    const std::vector<uint8_t> ones(4 * 4 * 4, 0xFF);
    const GLuint colour =
        GL::createTexture(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, GL_REPEAT, ones.data());
    EXPECT_TRUE(GL::clearTexture(colour, 1, GL_RGBA));
    std::vector<uint8_t> texels(ones.size(), 0xAB);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, std::vector<uint8_t>(texels.size(), 0));

    const GLuint depth =
        GL::createTexture(4, 4, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, GL_NEAREST, GL_REPEAT, nullptr);
    std::vector<float> depths(16, 0.25f);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    EXPECT_EQ(depths, std::vector<float>(16, 1.0f)) << "a new depth texture is cleared to 1.0";

    EXPECT_FALSE(GL::clearTexture(colour, 1, GL_DEPTH_STENCIL));
    EXPECT_TRUE(GL::clearTexture(colour, 0, GL_RGBA));
    EXPECT_FALSE(GL::clearTexture(0, 1, GL_RGBA));
    glDeleteTextures(1, &colour);
    glDeleteTextures(1, &depth);
}

// KELMOR_GL_TRY is read once per process: each case runs in a fresh run of
// the test program.
TEST(GLTry, LettersSwitchStepsOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("KELMOR_GL_TRY", "zc", 1);
            std::exit(GL::tryOff('z') && GL::tryOff('c') && !GL::tryOff('u') ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            setenv("KELMOR_GL_TRY", "", 1);
            std::exit(!GL::tryOff('z') && !GL::tryOff('c') ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
