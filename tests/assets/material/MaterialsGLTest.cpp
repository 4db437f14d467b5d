#include "assets/material/Materials.h"

#include "../texture/TextureGLTestSupport.h"
#include "core/Log.h"
#include "files/media/Picture.h"
#include "assets/Assets.h"
#include "assets/material/Material.h"
#include "assets/material/MaterialGraphCache.h"
#include "assets/particles/ParticleCache.h"
#include "assets/texture/TextureCache.h"
#include "assets/texture/TextureFileLoad.h"

#include <glad/gl.h>

#include <cmath>
#include <vector>

namespace {

// The library against a temporary content root; cleared after each test
// while the test's context is current.
class MaterialsTest : public TextureTest::ContentRootTest {
protected:
    void TearDown() override {
        Materials::clear();
        ContentRootTest::TearDown();
    }

    // A 2 × 2 picture of one grey value (alpha included) at `name` under the root.
    void writePicture(const std::string& name, uint8_t value) {
        ContentRootTest::writePicture(name, value, value, value, value);
    }

    // Red of the first texel of level 0.
    static int firstTexelRed(uint32_t texture) {
        int width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<uint8_t> texels(size_t(std::max(width, 1)) * size_t(std::max(height, 1)) * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels[0];
    }
};

TEST_F(MaterialsTest, CaptureSurfacesUsePlaceholderTargets) {
    EXPECT_EQ(Materials::surface(""), nullptr);

    Materials::SurfaceTextures* mirror = Materials::surface("capture:Mirror");
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->name, "capture:Mirror");
    EXPECT_NE(mirror->albedo, 0u);
    EXPECT_EQ(mirror->albedo, Textures::captureTexture("Mirror"));
    int width = 0, height = 0;
    Textures::captureSize("Mirror", width, height);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(mirror->normal, 0u);
    EXPECT_EQ(mirror->orm, 0u);
    for (float c : mirror->averageColor)
        EXPECT_FLOAT_EQ(c, 0.3f);
    // The capture pass resizing the target keeps the record valid.
    EXPECT_EQ(Textures::captureTarget("Mirror", 64, 32), mirror->albedo);
    EXPECT_EQ(Materials::surface("capture:Mirror"), mirror);

    // A target that exists already is used as it is.
    const uint32_t pool = Textures::captureTarget("Pool", 16, 16);
    ASSERT_NE(Materials::surface("capture:Pool"), nullptr);
    EXPECT_EQ(Materials::surface("capture:Pool")->albedo, pool);
    Textures::captureSize("Pool", width, height);
    EXPECT_EQ(width, 16);

    // "capture:" alone names the target with the empty name.
    Materials::SurfaceTextures* unnamed = Materials::surface("capture:");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->albedo, Textures::captureTexture(""));
    EXPECT_NE(unnamed->albedo, 0u);
    EXPECT_EQ(Log::count(), 0u) << "capture surfaces log nothing";

    // The clear deletes capture targets; the next lookup makes a new one.
    const uint32_t mirrorTexture = mirror->albedo;
    Materials::clear();
    EXPECT_FALSE(glIsTexture(mirrorTexture));
    EXPECT_FALSE(glIsTexture(pool));
    EXPECT_EQ(Textures::captureTexture("Mirror"), 0u);
    ASSERT_NE(Materials::surface("capture:Mirror"), nullptr);
    EXPECT_NE(Textures::captureTexture("Mirror"), 0u);
}

TEST_F(MaterialsTest, PresetIsBakedOnceAndFollowsTheSurfaceName) {
    const Materials::SurfaceTextures* bricks = Materials::surface("Bricks");
    ASSERT_NE(bricks, nullptr);
    EXPECT_EQ(bricks->name, "Bricks");
    EXPECT_NE(bricks->albedo, 0u);
    EXPECT_NE(bricks->normal, 0u);
    EXPECT_NE(bricks->orm, 0u);
    EXPECT_EQ(Materials::surface("Bricks"), bricks);
    EXPECT_EQ(logged("Starter material Bricks baked"), 1);

    Material material;
    material.albedoMap = 77; // from a model file, say
    material.refreshSurface();
    EXPECT_EQ(material.albedoMap, 77u) << "no surface name: left alone";

    material.surface = "Bricks";
    material.refreshSurface();
    EXPECT_EQ(material.appliedSurface, "Bricks");
    EXPECT_EQ(material.albedoMap, bricks->albedo);
    EXPECT_EQ(material.normalMap, bricks->normal);
    EXPECT_EQ(material.ormMap, bricks->orm);
    EXPECT_TRUE(material.ormOcclusion);

    material.surface = "";
    material.refreshSurface();
    EXPECT_EQ(material.albedoMap + material.normalMap + material.ormMap, 0u);
    EXPECT_FALSE(material.ormOcclusion);

    material.surface = "Bricks";
    material.refreshSurface();
    EXPECT_EQ(material.albedoMap, bricks->albedo);
    EXPECT_EQ(logged("Starter material Bricks baked"), 1);

    // Unchanged name: nothing is copied again, whatever the ids hold.
    material.normalMap = 5;
    material.refreshSurface();
    EXPECT_EQ(material.normalMap, 5u);

    // The clear gives the baked textures back.
    const uint32_t albedo = bricks->albedo;
    const uint32_t orm = bricks->orm;
    Materials::clear();
    EXPECT_FALSE(glIsTexture(albedo));
    EXPECT_FALSE(glIsTexture(orm));
}

TEST_F(MaterialsTest, PictureFilesWithTheirCompanions) {
    writePicture("Textures/Rock.png", 128);
    writePicture("Textures/Rock_n.png", 10);
    writePicture("Textures/Rock_orm.png", 20);
    writePicture("Textures/Stone.png", 255);
    writePicture("Textures/Stone_normal.png", 30);
    writePicture("Textures/Stone_n.png", 40);
    writePicture("Slab", 60);
    writePicture("Slab_n", 50);
    writePicture("bricks", 70);

    struct Case {
        const char* name;
        int normalRed; // -1: no normal map
        bool orm;
        const char* line;
    };
    const Case cases[] = {
        {"Textures/Rock.png", 10, true, "Loaded texture Textures/Rock.png + normal map + ORM"},
        {"Textures/Stone.png", 30, false, "Loaded texture Textures/Stone.png + normal map"},
        {"Slab", 50, false, "Loaded texture Slab + normal map"},
        // Not the preset: presets are spelt exactly.
        {"bricks", -1, false, "Loaded texture bricks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Materials::SurfaceTextures* record = Materials::surface(c.name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->name, c.name);
        EXPECT_NE(record->albedo, 0u);
        if (c.normalRed < 0) {
            EXPECT_EQ(record->normal, 0u);
        } else {
            ASSERT_NE(record->normal, 0u);
            EXPECT_EQ(firstTexelRed(record->normal), c.normalRed);
        }
        EXPECT_EQ(record->orm != 0, c.orm);
        EXPECT_EQ(logged(c.line), 1);
        EXPECT_EQ(Materials::surface(c.name), record);
    }
    EXPECT_EQ(logged("Starter material bricks baked"), 0);

    // The average is the mean byte put through the power: (128 / 255)^2.2.
    const float* mean = Materials::surface("Textures/Rock.png")->averageColor;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mean[c], std::pow(128.0 / 255.0, 2.2), 1e-6);
    EXPECT_FLOAT_EQ(Materials::surface("Textures/Stone.png")->averageColor[0], 1.0f);
}

TEST_F(MaterialsTest, SurfacePicturesOutsideTheContentRootAreNotFound) {
    TestSupport::TempDir outside;
    const std::filesystem::path picture = outside.path() / "secret.png";
    const std::vector<uint8_t> pixels(2 * 2 * 4, 77);
    ASSERT_TRUE(Picture::writePng(picture.string(), 2, 2, 4, pixels.data(), false));
    const std::string climbing = "../" + outside.path().filename().string() + "/secret.png";
    for (const std::string& name : {picture.string(), climbing}) {
        EXPECT_EQ(Materials::surface(name), nullptr) << name;
        EXPECT_EQ(logged("Texture not found: " + name), 1) << name;
    }
}

TEST_F(MaterialsTest, FailureIsRememberedAndTheClearReleasesEverything) {
    EXPECT_EQ(Materials::surface("Missing.png"), nullptr);
    EXPECT_EQ(Materials::surface("Missing.png"), nullptr);
    EXPECT_EQ(logged("Texture not found: Missing.png"), 1);
    writePicture("Missing.png", 90);
    EXPECT_EQ(Materials::surface("Missing.png"), nullptr) << "not tried again before the clear";

    writePicture("Rock.png", 100);
    writePicture("Rock_orm.png", 100);
    const Materials::SurfaceTextures* rock = Materials::surface("Rock.png");
    ASSERT_NE(rock, nullptr);
    const uint32_t albedo = rock->albedo;
    const uint32_t orm = rock->orm;
    ASSERT_NE(orm, 0u);
    const uint32_t cached = Textures::loadFile("Rock.png", true, false, 0.5f);
    ASSERT_NE(cached, 0u);

    const uint64_t graphs = MaterialGraph::cacheGeneration();
    const uint64_t particles = Particles::cacheGeneration();
    Materials::clear();
    EXPECT_FALSE(glIsTexture(albedo));
    EXPECT_FALSE(glIsTexture(orm));
    EXPECT_FALSE(glIsTexture(cached));
    EXPECT_TRUE(Textures::fileTextureCache().empty());
    EXPECT_TRUE(Textures::averageColors().empty());
    EXPECT_EQ(MaterialGraph::cacheGeneration(), graphs + 1);
    EXPECT_EQ(Particles::cacheGeneration(), particles + 1);

    // Every name is looked up afresh.
    ASSERT_NE(Materials::surface("Missing.png"), nullptr);
    EXPECT_EQ(logged("Texture not found: Missing.png"), 1);
    ASSERT_NE(Materials::surface("Rock.png"), nullptr);
    EXPECT_EQ(logged("Loaded texture Rock.png + ORM"), 2);
}

} // namespace
