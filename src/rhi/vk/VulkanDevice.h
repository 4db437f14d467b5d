#pragma once
/// The Vulkan back end's factory.

#include "rhi/Rhi.h"

namespace rhi::vk {

/// The Vulkan device for the description, or null with a reason that begins
/// with "Vulkan: ".
std::unique_ptr<Device> createVulkanDevice(const DeviceDesc& desc, std::string& error);

} // namespace rhi::vk
