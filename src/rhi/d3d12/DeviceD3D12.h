#pragma once
/// The DirectX 12 back end's factory.

#include "rhi/Rhi.h"

namespace rhi::d3d12 {

/// The DirectX 12 device for the description, or null with a reason that
/// begins with "DirectX 12: ".
std::unique_ptr<Device> createDeviceD3D12(const DeviceDesc& desc, std::string& error);

} // namespace rhi::d3d12
