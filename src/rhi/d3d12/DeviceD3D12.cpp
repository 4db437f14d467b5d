#include "rhi/d3d12/DeviceD3D12.h"

namespace rhi::d3d12 {

std::unique_ptr<Device> createDeviceD3D12(const DeviceDesc&, std::string& error) {
    error = "DirectX 12: this build has no DirectX 12 back end yet";
    return nullptr;
}

} // namespace rhi::d3d12
