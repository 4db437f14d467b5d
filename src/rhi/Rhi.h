#pragma once
/// The render hardware interface: the engine's portable interface to a
/// modern graphics card, implemented by the Vulkan and DirectX 12 back ends.
///
/// Design: explicit and immediate. Callers create objects from description
/// records and own them through std::unique_ptr; the device hands out a
/// command list per frame and ending the frame submits and presents. A failed
/// creation is a null result with a reason, never an exception. Back ends
/// derive from these classes and never call upward into the engine.
///
/// Only the device's outline exists so far; resources, pipelines and command
/// recording come with the back ends.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct GLFWwindow;

namespace rhi {

enum class Backend : uint8_t { Vulkan = 0, D3D12 = 1 };

enum class Format : uint8_t {
    Undefined = 0,
    RGBA8,
    RGBA8_sRGB,
    BGRA8,
    BGRA8_sRGB,
    R8,
    RG8,
    R16F,
    RG16F,
    RGBA16F,
    R32F,
    RG32F,
    RGBA32F,
    R32U,
    RGB10A2,
    RG11B10F,
    D32F,
    D24S8,
};

/// What rhi::createDevice makes.
struct DeviceDesc {
    Backend backend = Backend::Vulkan;
    GLFWwindow* window = nullptr; ///< the window to present into; null for no presentation
    bool vsync = true;            ///< present in step with the display's refresh
    bool validation = false;      ///< switch on the graphics interface's debug layer when installed
};

class CommandList;

/// One per program; made by rhi::createDevice on the main thread and used
/// there only.
class Device {
public:
    virtual ~Device() = default;
    virtual Backend backend() const = 0;
    /// The card's name for log lines.
    virtual std::string deviceName() const = 0;
    /// Resizes the swap chain to the window's new framebuffer size in pixels.
    virtual void resize(uint32_t width, uint32_t height) = 0;
    /// The frame's command list, or null when no frame can be drawn now.
    virtual CommandList* beginFrame() = 0;
    /// Submits the frame's command list and presents.
    virtual void endFrame() = 0;
    /// Waits until the card has no work left.
    virtual void waitIdle() = 0;
    virtual bool deviceLost() const { return false; }
};

/// "Vulkan" for Vulkan, "DirectX 12" for every other value.
const char* backendName(Backend backend);
/// True for Vulkan and DirectX 12.
bool isValidBackend(Backend backend);
/// Reads a back-end name written by a person ("vulkan", "VK", "Direct3D 12",
/// "DirectX-12", ...). Writes `out` and returns true only on a match.
bool parseBackend(std::string_view text, Backend& out);

uint32_t bytesPerPixel(Format format);
bool isDepthFormat(Format format);
bool hasStencil(Format format);

/// The device of the description's back end, or null with one line for a
/// person in `error` (when given). Never throws for a graphics failure.
std::unique_ptr<Device> createDevice(const DeviceDesc& desc, std::string* error);

} // namespace rhi
