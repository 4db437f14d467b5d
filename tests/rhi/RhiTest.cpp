#include "rhi/Rhi.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Rhi, ParseBackendNames) {
    const std::pair<const char*, int> cases[] = {
        {"vulkan", 0}, {"VULKAN", 0},        {"vk", 0},    {"Direct3D 12", 1}, {"DirectX-12", 1}, {"dx12", 1},
        {"d3d_12", 1}, {"", -1},             {"metal", -1}, {"opengl", -1},     {"vulkan2", -1},
    };
    for (const auto& [text, expected] : cases) {
        rhi::Backend backend = rhi::Backend(7);
        bool parsed = rhi::parseBackend(text, backend);
        EXPECT_EQ(parsed, expected >= 0) << text;
        EXPECT_EQ(int(backend), expected >= 0 ? expected : 7) << text;
    }
}

TEST(Rhi, NamesAndFormatFacts) {
    EXPECT_STREQ(rhi::backendName(rhi::Backend::Vulkan), "Vulkan");
    EXPECT_STREQ(rhi::backendName(rhi::Backend(9)), "DirectX 12");
    EXPECT_FALSE(rhi::isValidBackend(rhi::Backend(2)));
    EXPECT_EQ(rhi::bytesPerPixel(rhi::Format::RGBA32F), 16u);
    EXPECT_EQ(rhi::bytesPerPixel(rhi::Format::RG8), 2u);
    EXPECT_EQ(rhi::bytesPerPixel(rhi::Format(18)), 0u);
    EXPECT_TRUE(rhi::isDepthFormat(rhi::Format::D32F));
    EXPECT_FALSE(rhi::hasStencil(rhi::Format::D32F));
    EXPECT_TRUE(rhi::hasStencil(rhi::Format::D24S8));
}

TEST(Rhi, CreateDeviceFailsWithAReason) {
    setenv("KELMOR_RHI_SIMULATE_FAILURE", "Direct3D-12", 1);
    std::string error;
    rhi::DeviceDesc desc;
    desc.backend = rhi::Backend::D3D12;
    EXPECT_EQ(rhi::createDevice(desc, &error), nullptr);
    EXPECT_EQ(error, "a simulated failure (KELMOR_RHI_SIMULATE_FAILURE)");

    // A simulated failure of the other back end has no effect on this one.
    desc.backend = rhi::Backend::Vulkan;
    error.clear();
    EXPECT_EQ(rhi::createDevice(desc, &error), nullptr);
    EXPECT_EQ(error.rfind("Vulkan: ", 0), 0u) << error;
    unsetenv("KELMOR_RHI_SIMULATE_FAILURE");

    desc.backend = rhi::Backend(5);
    EXPECT_EQ(rhi::createDevice(desc, &error), nullptr);
    EXPECT_EQ(error, "DirectX 12 could not start");
    EXPECT_EQ(rhi::createDevice(desc, nullptr), nullptr);
}

} // namespace
