// The decal atlas on the software GPU: baked once on first use, again after a release, with the painters' bytes.

#include "world/decals/Decals.h"

#include "LogSupport.h"
#include "world/WorldGLSupport.h"
#include "world/WorldTestSupport.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> readArray(std::uint32_t texture) {
    std::vector<std::uint8_t> bytes(6u * 512u * 512u * 4u);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

TEST(DecalAtlasGL, BakedOnceAndAgainAfterRelease) {
    ASSERT_NE(TestSupport::worldRenderer(), nullptr);
    Decals::releaseAtlas();
    Log::clear();
    const std::uint32_t surface = Decals::surfaceAtlas();
    const std::uint32_t albedo = Decals::albedoAtlas();
    ASSERT_NE(surface, 0u);
    ASSERT_NE(albedo, 0u);
    EXPECT_EQ(TestSupport::countLogged("Decal atlas baked: 6 decals"), 1) << "both arrays at once";
    EXPECT_EQ(TestSupport::digest(readArray(albedo)), 8519524465667605264ull);
    EXPECT_EQ(TestSupport::digest(readArray(surface)), 12937582281668932550ull);
    GLint levels = 0;
    glBindTexture(GL_TEXTURE_2D_ARRAY, albedo);
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, &levels);
    EXPECT_EQ(levels, GL_LINEAR_MIPMAP_LINEAR);

    Decals::releaseAtlas();
    EXPECT_FALSE(glIsTexture(albedo));
    EXPECT_FALSE(glIsTexture(surface));
    EXPECT_NE(Decals::albedoAtlas(), 0u);
    EXPECT_EQ(TestSupport::countLogged("Decal atlas baked: 6 decals"), 2);
    Decals::releaseAtlas();
}

} // namespace
