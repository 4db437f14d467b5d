// The Sony pad over raw HID, and the system backend of the gamepad services.
//
// The pad is found among the raw HID nodes by its ids and its report descriptor: Sony's vendor id, a DualSense or
// DualShock 4 product id, and a top-level game pad collection. The descriptor's largest input report tells the bus
// (64 bytes on USB, more on Bluetooth); a descriptor that does not parse, or claims reports beyond the kernel's
// bound, leaves the device unsupported. On Bluetooth a feature report is asked for once, which switches the pad to
// its full input reports. The kernel's own driver stays bound beside us; our reports go out with the report id
// first.
//
// The reader thread reads one report per pass, at most 200 ms at a time, so it sees the stop flag promptly; the
// owner sets the flag and cancels the pending read before joining.

#include "core/input/Gamepad.h"

#include "platform/HidDevice.h"
#include "platform/PadRumble.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>

namespace Gamepad {

namespace {

constexpr std::uint16_t kSonyVendor = 0x054C;
constexpr int kReadTimeoutMs = 200;
constexpr int kWriteTimeoutMs = 50;

bool isDualSense(std::uint16_t product) {
    return product == 0x0CE6 || product == 0x0DF2;
}

bool isDualShock4(std::uint16_t product) {
    return product == 0x05C4 || product == 0x09CC || product == 0x0BA0;
}

Hid::Device& padDevice() {
    static Hid::Device device;
    return device;
}

bool openSonyInto(Sony& pad) {
    Hid::Device& device = padDevice();
    for (const std::string& path : Hid::rawDevicePaths()) {
        if (!device.open(path)) {
            continue;
        }
        Hid::DeviceIds ids;
        std::vector<std::uint8_t> descriptor;
        ReportDescriptorInfo info;
        const bool supported = device.ids(ids) && ids.vendor == kSonyVendor &&
                               (isDualSense(ids.product) || isDualShock4(ids.product)) &&
                               device.reportDescriptor(descriptor) &&
                               parseReportDescriptor(descriptor.data(), descriptor.size(), info) &&
                               info.usagePage == 0x01 && info.usage == 0x05;
        if (!supported) {
            device.close();
            continue;
        }
        pad.device = &device;
        pad.dualSense = isDualSense(ids.product);
        pad.outputReportLength = info.outputLength;
        pad.inputReportLength = info.inputLength;
        pad.featureReportLength = info.featureLength;
        pad.bluetooth = info.inputLength != 64;
        if (pad.bluetooth) {
            std::uint8_t feature[128] = {};
            feature[0] = pad.dualSense ? 0x05 : 0x02;
            const std::size_t length = info.featureLength <= 40 ? 41 : std::min<std::size_t>(info.featureLength, 128);
            device.getFeature(feature, length);
        }
        pad.connected = true;
        return true;
    }
    return false;
}

void writeToDevice(Sony& pad, const std::uint8_t* report, std::size_t size) {
    if (!pad.device) {
        return;
    }
    // Padded with zeros to the device's output report length (bounded by the descriptor parser).
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(size, pad.outputReportLength), 0);
    std::copy(report, report + size, buffer.begin());
    pad.device->write(buffer.data(), buffer.size(), kWriteTimeoutMs);
}

} // namespace

bool openSony() {
    return openSonyInto(sony());
}

void readerLoop(Sony& pad) {
    std::uint8_t buffer[128];
    const std::size_t length = std::clamp<std::uint64_t>(pad.inputReportLength, 64, 128);
    while (!pad.stop) {
        std::size_t received = 0;
        const Hid::Device::ReadResult result = pad.device->read(buffer, length, received, kReadTimeoutMs);
        if (result == Hid::Device::ReadResult::Failed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (result != Hid::Device::ReadResult::Data) {
            continue;
        }
        MotionSample sample;
        {
            std::lock_guard<std::mutex> guard(pad.lock);
            sample = pad.motion;
        }
        if (decodeInputReport(buffer, received, pad.dualSense, sample)) {
            std::lock_guard<std::mutex> guard(pad.lock);
            pad.motion = sample;
            pad.motionValid = true;
        }
    }
}

Backend systemBackend() {
    Backend b;
    b.isGamepad = [](int joystick) { return glfwJoystickIsGamepad(joystick) == GLFW_TRUE; };
    b.guid = [](int joystick) {
        const char* text = glfwGetJoystickGUID(joystick);
        return std::string(text ? text : "");
    };
    b.name = [](int joystick) {
        const char* text = glfwGetGamepadName(joystick);
        return std::string(text ? text : "");
    };
    b.addMappings = [](const char* mappings) { glfwUpdateGamepadMappings(mappings); };
    b.openSony = openSonyInto;
    b.write = writeToDevice;
    b.systemRumble = [](std::uint16_t left, std::uint16_t right) { return PadRumble::set(left, right); };
    b.closeSystemRumble = [] { PadRumble::close(); };
    return b;
}

} // namespace Gamepad
