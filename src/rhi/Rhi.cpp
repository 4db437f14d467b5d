#include "rhi/Rhi.h"

#include "rhi/d3d12/DeviceD3D12.h"
#include "rhi/vk/VulkanDevice.h"

#include <cctype>
#include <cstdlib>

namespace rhi {

const char* backendName(Backend backend) { return backend == Backend::Vulkan ? "Vulkan" : "DirectX 12"; }

bool isValidBackend(Backend backend) { return backend == Backend::Vulkan || backend == Backend::D3D12; }

bool parseBackend(std::string_view text, Backend& out) {
    std::string name;
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '_')
            continue;
        name += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name == "vk" || name == "vulkan") {
        out = Backend::Vulkan;
        return true;
    }
    if (name == "dx12" || name == "d3d12" || name == "directx12" || name == "direct3d12") {
        out = Backend::D3D12;
        return true;
    }
    return false;
}

uint32_t bytesPerPixel(Format format) {
    switch (format) {
    case Format::RGBA8:
    case Format::RGBA8_sRGB:
    case Format::BGRA8:
    case Format::BGRA8_sRGB:
    case Format::RG16F:
    case Format::R32F:
    case Format::R32U:
    case Format::RGB10A2:
    case Format::RG11B10F:
    case Format::D32F:
    case Format::D24S8:
        return 4;
    case Format::R8:
        return 1;
    case Format::RG8:
    case Format::R16F:
        return 2;
    case Format::RGBA16F:
    case Format::RG32F:
        return 8;
    case Format::RGBA32F:
        return 16;
    default:
        return 0;
    }
}

bool isDepthFormat(Format format) { return format == Format::D32F || format == Format::D24S8; }

bool hasStencil(Format format) { return format == Format::D24S8; }

namespace {

bool failureSimulatedFor(Backend backend) {
    const char* value = std::getenv("KELMOR_RHI_SIMULATE_FAILURE");
    Backend named;
    return value && parseBackend(value, named) && named == backend;
}

} // namespace

std::unique_ptr<Device> createDevice(const DeviceDesc& desc, std::string* error) {
    if (failureSimulatedFor(desc.backend)) {
        if (error)
            *error = "a simulated failure (KELMOR_RHI_SIMULATE_FAILURE)";
        return nullptr;
    }
    std::string reason;
    std::unique_ptr<Device> device;
    if (desc.backend == Backend::Vulkan)
        device = vk::createVulkanDevice(desc, reason);
    else if (desc.backend == Backend::D3D12)
        device = d3d12::createDeviceD3D12(desc, reason);
    if (device)
        return device;
    if (error)
        *error = reason.empty() ? std::string(backendName(desc.backend)) + " could not start" : std::move(reason);
    return nullptr;
}

} // namespace rhi
