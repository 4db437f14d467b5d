#include "gpu/gl/GLTextures.h"
#include "assets/material/MaterialPresets.h"

#include "GLTestSupport.h"

#include <glad/gl.h>

#include <memory>
#include <vector>

namespace {

constexpr int N = MaterialPresets::BakeSize;

struct TextureState {
    GLint internalFormat = 0, width = 0, height = 0, smallestMipWidth = 0;
    GLint minFilter = 0, wrapS = 0, wrapT = 0;
    std::vector<uint8_t> texels;
};

TextureState readTexture(GLuint texture) {
    TextureState s;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &s.internalFormat);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &s.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &s.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 9, GL_TEXTURE_WIDTH, &s.smallestMipWidth);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &s.minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s.wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &s.wrapT);
    s.texels.assign(size_t(N) * N * 4, 0xAB);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, s.texels.data());
    return s;
}

void release(const Materials::SurfaceTextures& record) {
    for (GLuint texture : {record.albedo, record.normal, record.orm}) {
        GL::forgetTexture(texture);
        glDeleteTextures(1, &texture);
    }
}

// Flat but for a bump at texel (0, 0); a constant colour whose average is
// exact in floating point.
PresetSample bump(float u, float v) {
    PresetSample s;
    s.red = 0.25f;
    s.green = 0.5f;
    s.blue = 0.125f;
    s.height = u < 1.0f / N && v < 1.0f / N ? 1.0f : 0.0f;
    s.roughness = 0.5f;
    s.metallic = 0.0f;
    return s;
}

TEST_F(GLTest, BakedPresetHoldsThreeMipmappedTexturesOfItsTexels) {
    const size_t registered = GL::mipmappedTextureCount();
    const std::unique_ptr<Materials::SurfaceTextures> record = Materials::bakePreset("Bump", bump, 2.0f);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, "Bump");
    EXPECT_EQ(record->averageColor[0], 0.25f);
    EXPECT_EQ(record->averageColor[1], 0.5f);
    EXPECT_EQ(record->averageColor[2], 0.125f);
    EXPECT_EQ(GL::mipmappedTextureCount(), registered + 3) << "every texture joins the sampling registry";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const MaterialPresets::PresetTexels expected = MaterialPresets::bakeTexels(bump, 2.0f);
    const struct {
        GLuint texture;
        GLint format;
        const std::vector<uint8_t>& texels;
    } textures[] = {
        {record->albedo, GL_SRGB8_ALPHA8, expected.albedo},
        {record->normal, GL_RGBA8, expected.normal},
        {record->orm, GL_RGBA8, expected.orm},
    };
    for (const auto& t : textures) {
        ASSERT_NE(t.texture, 0u);
        const TextureState s = readTexture(t.texture);
        EXPECT_EQ(s.internalFormat, t.format);
        EXPECT_EQ(s.width, N);
        EXPECT_EQ(s.height, N);
        EXPECT_EQ(s.smallestMipWidth, 1) << "the full mip chain is there";
        EXPECT_EQ(s.minFilter, GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(s.wrapS, GL_REPEAT);
        EXPECT_EQ(s.wrapT, GL_REPEAT);
        EXPECT_TRUE(s.texels == t.texels) << "texture " << t.texture;
    }

    // Read back as stored: row 0 first, the bump's slope seen across both
    // edges (k = 2: l = 1/sqrt(5)).
    const std::vector<uint8_t> normal = readTexture(record->normal).texels;
    const auto at = [&normal](int x, int y) { return normal.data() + (size_t(y) * N + x) * 4; };
    EXPECT_EQ(at(511, 0)[0], 13);
    EXPECT_EQ(at(1, 0)[0], 242);
    EXPECT_EQ(at(0, 511)[1], 13);
    EXPECT_EQ(at(0, 1)[1], 242);
    EXPECT_EQ(at(0, 0)[0], 128);
    release(*record);
}

TEST_F(GLTest, SameNameBakesToTheSameBytes) {
    const std::optional<Preset> preset = makePreset("Bricks");
    ASSERT_TRUE(preset.has_value());
    const auto first = Materials::bakePreset("Bricks", preset->pattern, preset->normalStrength);
    const auto second = Materials::bakePreset("Bricks", makePreset("Bricks")->pattern, preset->normalStrength);
    for (auto member :
         {&Materials::SurfaceTextures::albedo, &Materials::SurfaceTextures::normal, &Materials::SurfaceTextures::orm}) {
        EXPECT_NE((*first).*member, (*second).*member) << "new textures each time";
        EXPECT_TRUE(readTexture((*first).*member).texels == readTexture((*second).*member).texels);
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(first->averageColor[c], second->averageColor[c]);
        EXPECT_GT(first->averageColor[c], 0.0f);
        EXPECT_LT(first->averageColor[c], 1.0f);
    }
    EXPECT_GT(first->averageColor[0], first->averageColor[2]) << "bricks are red";
    release(*first);
    release(*second);
}

} // namespace
