// The material step in capture mode (no GL): textures become capture records
// whose 1-based index is the texture id.

#include "assets/model/GltfImport.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "core/Log.h"
#include "files/media/Picture.h"
#include "gltf/GltfFixture.h"
#include "assets/model/Model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using GltfFixture::Builder;

using TestSupport::countLogged;

// A 4 x 4 picture whose every pixel is `rgba`, as PNG bytes.
std::string png(const TestSupport::TempDir& dir, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    std::string path = dir.file("picture.png");
    Picture::writePng(path, 4, 4, 4, pixels.data(), false);
    return TestSupport::readFile(path);
}

class GltfMaterialsTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    std::vector<GltfImport::CapturedTexture> capture;
    Builder b;

    void SetUp() override {
        Log::clear();
        GltfImport::setTextureCapture(&capture);
    }
    void TearDown() override { GltfImport::setTextureCapture(nullptr); }

    // An image stored in the buffer; returns its index.
    int image(const std::string& bytes) {
        int accessor = b.accessor(std::vector<char>(bytes.begin(), bytes.end()), 5121, "SCALAR");
        int view = b.doc["accessors"][accessor]["bufferView"];
        b.doc["images"].push_back({{"bufferView", view}, {"mimeType", "image/png"}});
        return int(b.doc["images"].size()) - 1;
    }
    int texture(nlohmann::json texture) {
        b.doc["textures"].push_back(texture);
        return int(b.doc["textures"].size()) - 1;
    }
    std::unique_ptr<ModelAsset> load() {
        auto model = std::make_unique<ModelAsset>();
        std::string path = dir.file("Materials.gltf");
        TestSupport::writeFile(path, b.embedded());
        EXPECT_TRUE(model->loadGltf(path, 0));
        return model;
    }
};

TEST_F(GltfMaterialsTest, TexturesAreMadeOncePerImageAndUse) {
    int red = image(png(dir, 255, 0, 0, 255));
    int grey = image(png(dir, 128, 128, 128, 255));
    int redTexture = texture({{"source", red}});
    int greyTexture = texture({{"source", grey}, {"sampler", 0}});
    int broken = texture({{"source", image("not a picture")}});
    int greyClamped = texture({{"source", grey}, {"sampler", 1}});
    b.doc["samplers"] = {{{"wrapS", 33071}, {"wrapT", 33648}, {"magFilter", 9728}}, {{"wrapS", 10497}}};
    b.doc["materials"] = {
        {{"name", "Paint"},
         {"pbrMetallicRoughness",
          {{"baseColorTexture", {{"index", redTexture}}}, {"metallicRoughnessTexture", {{"index", greyTexture}}}}},
         {"emissiveTexture", {{"index", redTexture}}},
         {"normalTexture", {{"index", redTexture}, {"scale", 0.5}}},
         {"occlusionTexture", {{"index", greyTexture}}}},
        {{"name", "Broken"},
         {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", broken}}}}},
         {"emissiveTexture", {{"index", greyClamped}, {"texCoord", 1}}}}};
    auto model = load();
    ASSERT_EQ(model->materials.size(), 2u);
    const Material& paint = model->materials[0];
    // Colour and emissive share the sRGB texture; the normal map is linear.
    EXPECT_EQ(paint.albedoMap, 1u);
    EXPECT_EQ(paint.emissiveMap, 1u);
    EXPECT_EQ(paint.ormMap, 2u);
    EXPECT_TRUE(paint.ormOcclusion);
    EXPECT_EQ(paint.aoMap, 0u);
    EXPECT_EQ(paint.normalMap, 3u);
    EXPECT_EQ(paint.normalScale, 0.5f);
    ASSERT_EQ(capture.size(), 4u); // red sRGB, grey linear, red linear, grey sRGB
    EXPECT_EQ(capture[0].colour, 1);
    EXPECT_EQ(capture[1].linearData, 1);
    EXPECT_EQ(capture[1].wrapS, 33071);
    EXPECT_EQ(capture[1].wrapT, 33648);
    EXPECT_EQ(capture[1].nearest, 1);
    EXPECT_EQ(capture[2].normalMap, 1);
    EXPECT_EQ(capture[0].width, 4);
    EXPECT_EQ(capture[0].pixels.size(), 64u);
    EXPECT_EQ(capture[0].pixels[0], 255);

    const Material& brokenMaterial = model->materials[1];
    EXPECT_EQ(brokenMaterial.albedoMap, 0u);
    EXPECT_EQ(countLogged("Materials: the colour map of material 'Broken' could not be read (image/png)"), 1);
    EXPECT_EQ(brokenMaterial.emissiveMap, 4u);
    EXPECT_TRUE(brokenMaterial.emissiveMapUV1);
    EXPECT_EQ(model->textures, (std::vector<uint32_t>{1, 2, 3, 0, 4}));
}

TEST_F(GltfMaterialsTest, BlendAndMask) {
    int solid = texture({{"source", image(png(dir, 200, 10, 10, 255))}});
    int glow = texture({{"source", image(png(dir, 0, 0, 0, 0))}}); // alpha follows the (black) brightness
    int half = texture({{"source", image(png(dir, 200, 10, 10, 128))}});
    auto blend = [](const char* name, int tex, float alpha, const char* mode = "BLEND") {
        return nlohmann::json{
            {"name", name},
            {"alphaMode", mode},
            {"alphaCutoff", 0.3},
            {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, alpha}}, {"baseColorTexture", {{"index", tex}}}}}};
    };
    b.doc["materials"] = {
        blend("Faded", solid, 0.5f),
        blend("Solid", solid, 1),
        blend("Glow", glow, 1),
        blend("Glass", half, 1),
        blend("Leaves", half, 1, "MASK"),
        {{"name", "NoMap"}, {"alphaMode", "BLEND"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 0.2}}}}}};
    auto model = load();
    const std::vector<Material>& m = model->materials;
    EXPECT_TRUE(m[0].translucent);
    EXPECT_EQ(countLogged("Materials: material 'Faded' is marked BLEND, its alpha is see-through"), 1);
    EXPECT_FALSE(m[1].translucent);
    EXPECT_FALSE(m[1].masked);
    EXPECT_EQ(countLogged("material 'Solid' is marked BLEND, its alpha is solid"), 1);
    EXPECT_TRUE(m[2].masked);
    EXPECT_FLOAT_EQ(m[2].alphaCutoff, 0.03f);
    EXPECT_EQ(countLogged("material 'Glow' is marked BLEND, its alpha is a copy of the brightness"), 1);
    EXPECT_TRUE(m[3].translucent);
    EXPECT_TRUE(m[4].masked);
    EXPECT_FALSE(m[4].translucent);
    EXPECT_FLOAT_EQ(m[4].alphaCutoff, 0.3f);
    EXPECT_TRUE(m[5].translucent);
    // Per-material pictures: one record each, alpha tested only for the MASK one.
    ASSERT_EQ(capture.size(), 5u);
    EXPECT_EQ(capture[4].alphaTested, 1);
    EXPECT_FLOAT_EQ(capture[4].alphaCutoff, 0.3f);
    EXPECT_EQ(model->textures.size(), 5u);
}

TEST_F(GltfMaterialsTest, FactorsTransformsAndOlderMaterials) {
    int red = texture({{"source", image(png(dir, 255, 0, 0, 255))}});
    b.doc["extensionsUsed"] = {"EXT_texture_webp"};
    int webpOnly = texture({{"extensions", {{"EXT_texture_webp", {{"source", 0}}}}}});
    nlohmann::json transform = {
        {"KHR_texture_transform", {{"offset", {0.5, 0}}, {"rotation", M_PI / 2}, {"scale", {2, 1}}}}};
    b.doc["materials"] = {
        {{"name", "Turned"},
         {"pbrMetallicRoughness",
          {{"baseColorTexture", {{"index", red}, {"extensions", transform}}}, {"metallicFactor", 0.25}}},
         {"normalTexture", {{"index", webpOnly}}},
         {"emissiveFactor", {1, 0.5, 0}},
         {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 4}}}}}},
        nlohmann::json::object(),
        {{"name", "Old"},
         {"extensions",
          {{"KHR_materials_pbrSpecularGlossiness", {{"diffuseFactor", {1, 0, 0, 1}}, {"glossinessFactor", 0.25}}}}}},
        {{"name", "Old2"}, {"extensions", {{"KHR_materials_pbrSpecularGlossiness", nlohmann::json::object()}}}},
        {{"name", "Skin"}, {"extras", {{"kelmor", {{"shadingModel", "skin"}}}}}}};
    auto model = load();
    const std::vector<Material>& m = model->materials;
    EXPECT_NEAR(m[0].uvRow0[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[0].uvRow0[1], 1.0f, 1e-6f);
    EXPECT_NEAR(m[0].uvRow0[2], 0.5f, 1e-6f);
    EXPECT_NEAR(m[0].uvRow1[0], -2.0f, 1e-6f);
    EXPECT_NEAR(m[0].uvRow1[1], 0.0f, 1e-6f);
    EXPECT_EQ(countLogged("material 'Turned' places its normal or roughness map differently"), 1);
    EXPECT_NE(m[0].normalMap, 0u); // the picture named only by the WebP extension
    EXPECT_EQ(m[0].metallic, 0.25f);
    EXPECT_EQ(m[0].emissive, glm::vec3(1, 0.5f, 0));
    EXPECT_EQ(m[0].emissiveStrength, 4.0f);
    EXPECT_EQ(m[1].baseColor, glm::vec4(0.75f, 0.75f, 0.75f, 1));
    EXPECT_EQ(m[1].roughness, 0.6f);
    EXPECT_EQ(m[2].baseColor, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(m[2].roughness, 0.75f);
    EXPECT_EQ(m[2].metallic, 0.0f);
    EXPECT_EQ(countLogged("its materials are specular-glossiness ones"), 1);
    EXPECT_EQ(m[4].shadingModel, 1);
}

TEST_F(GltfMaterialsTest, AlphaClassesAndUnreadMaps) {
    auto picture = [](std::vector<uint8_t> rgba, int copies) {
        std::vector<uint8_t> out;
        for (int i = 0; i < copies; ++i)
            out.insert(out.end(), rgba.begin(), rgba.end());
        return out;
    };
    std::vector<uint8_t> opaque = picture({10, 20, 30, 255}, 1000);
    std::vector<uint8_t> cut = picture({200, 200, 200, 255}, 500);
    std::vector<uint8_t> holes = picture({200, 200, 200, 0}, 500);
    cut.insert(cut.end(), holes.begin(), holes.end());
    std::vector<uint8_t> glass = picture({200, 200, 200, 128}, 100);
    EXPECT_EQ(GltfImport::classifyAlpha(opaque.data(), 1000, 1), 0);
    EXPECT_EQ(GltfImport::classifyAlpha(cut.data(), 1000, 1), 1);
    EXPECT_EQ(GltfImport::classifyAlpha(picture({0, 0, 0, 0}, 10).data(), 10, 1), 2);
    EXPECT_EQ(GltfImport::classifyAlpha(glass.data(), 100, 1), 3);
    EXPECT_EQ(GltfImport::classifyAlpha(nullptr, 4, 4), 0);

    int basis = texture({{"extensions", {{"KHR_texture_basisu", {{"source", image("x")}}}}}});
    b.doc["images"].push_back({{"uri", "missing.png"}});
    int missing = texture({{"source", 1}});
    b.doc["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", basis}}}}}},
                          {{"name", "M"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", missing}}}}}}};
    auto model = load();
    EXPECT_EQ(
        countLogged(
            "the colour map of material '?' could not be read (a KTX2 / Basis image: export it as PNG, JPEG or WebP)"),
        1);
    EXPECT_EQ(countLogged("the colour map of material 'M' could not be read (missing.png)"), 1);
}

} // namespace
