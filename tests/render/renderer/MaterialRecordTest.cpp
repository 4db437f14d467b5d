#include "assets/material/Material.h"

#include <gtest/gtest.h>

namespace MaterialSystem {
struct Runtime {
    int programs = 0;
};
} // namespace MaterialSystem

namespace {

TEST(MaterialRecordTest, DefaultsAndSharedRuntime) {
    const Material plain;
    EXPECT_EQ(plain.baseColor, glm::vec4(0.75f, 0.75f, 0.75f, 1.0f));
    EXPECT_EQ(plain.roughness, 0.6f);
    EXPECT_EQ(plain.albedoMap, 0u);
    EXPECT_FALSE(plain.masked);
    EXPECT_EQ(plain.uvRow0, glm::vec3(1, 0, 0));
    EXPECT_EQ(plain.uvRow1, glm::vec3(0, 1, 0));
    EXPECT_EQ(plain.paintMap, 0u);
    EXPECT_EQ(plain.paintScale, 2.4f);
    EXPECT_EQ(plain.translucency, -1.0f);
    EXPECT_EQ(plain.albedoEmissive, 0.0f);
    EXPECT_FALSE(plain.selfLightLocal);

    Material graphed;
    graphed.graph = "Materials/Glow.kmat";
    graphed.runtime = std::make_shared<MaterialSystem::Runtime>();
    graphed.surface = "Brick";
    {
        const Material copy = graphed;
        EXPECT_EQ(copy.runtime, graphed.runtime);
        EXPECT_EQ(graphed.runtime.use_count(), 2);
        EXPECT_EQ(copy.surface, "Brick");
    }
    EXPECT_EQ(graphed.runtime.use_count(), 1); // dropping a copy keeps the runtime
}

} // namespace
