#include "rhi/vk/VulkanDevice.h"

namespace rhi::vk {

std::unique_ptr<Device> createVulkanDevice(const DeviceDesc&, std::string& error) {
    error = "Vulkan: this build has no Vulkan back end yet";
    return nullptr;
}

} // namespace rhi::vk
