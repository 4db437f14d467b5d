// The tree species on the software GPU: uploaded meshes, the painted textures with their mip chains, and the
// release that deletes every texture the painters made.

#include "world/trees/Trees.h"

#include "assets/mesh/Mesh.h"
#include "world/WorldGLSupport.h"
#include "world/trees/TreeTextures.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

namespace {

TEST(TreeSpeciesGL, TexturesAreUploadedAndReleased) {
    ASSERT_NE(TestSupport::worldRenderer(), nullptr);
    Trees::releaseAll();
    const std::vector<Trees::Species>& list = Trees::builtInTrees();
    ASSERT_EQ(list.size(), 3u);
    std::vector<std::uint32_t> textures;
    for (const Trees::Species& species : list) {
        EXPECT_NE(species.bark->vao, 0u) << species.name;
        EXPECT_NE(species.leaves->vao, 0u) << species.name;
        for (const std::uint32_t texture : {species.barkMaterial.albedoMap, species.leafMaterial.albedoMap}) {
            ASSERT_TRUE(glIsTexture(texture)) << species.name;
            textures.push_back(texture);
        }
    }
    // The leaf card texture as uploaded: its level 0 and its smallest level are the painted bytes.
    const auto levels = Trees::mipLevels(Trees::paintLeafPixels(glm::vec3(0.38f, 0.52f, 0.17f), 11), true);
    glBindTexture(GL_TEXTURE_2D, list[0].leafMaterial.albedoMap);
    std::vector<std::uint8_t> read(256 * 256 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read, levels[0]);
    std::vector<std::uint8_t> last(4);
    glGetTexImage(GL_TEXTURE_2D, 8, GL_RGBA, GL_UNSIGNED_BYTE, last.data());
    EXPECT_EQ(last, levels[8]);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, list[0].barkMaterial.albedoMap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);

    const std::shared_ptr<Mesh> kept = list[0].bark;
    Trees::releaseAll();
    for (const std::uint32_t texture : textures) {
        EXPECT_FALSE(glIsTexture(texture));
    }
    EXPECT_NE(kept->vao, 0u) << "a mesh handed out stays while its holder keeps it";
    EXPECT_EQ(Trees::builtInTrees().size(), 3u);
    Trees::releaseAll();
}

} // namespace
