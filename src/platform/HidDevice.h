#pragma once
/// A raw HID device node (/dev/hidraw*): the ids the kernel reports, the report descriptor, feature reports, and
/// reads and writes with time bounds. A read waits on the device and on a cancel signal together, so another
/// thread can end a pending read at once with `cancel` (the device stays open for writes meanwhile).
///
/// One thread may read while another writes or cancels; opening and closing belong to one owner thread, and no
/// read may be pending while the device is closed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Hid {

/// The bus and ids of a device node.
struct DeviceIds {
    std::uint32_t bus = 0; ///< BUS_USB 3, BUS_BLUETOOTH 5, ...
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

/// The raw HID nodes present, in number order ("/dev/hidraw0", "/dev/hidraw1", ...).
std::vector<std::string> rawDevicePaths();

class Device {
public:
    enum class ReadResult { Data, TimedOut, Cancelled, Failed };

    Device() = default;
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    /// Opens the node for reading and writing; false when it cannot be opened.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    /// False when the node is not a raw HID device.
    bool ids(DeviceIds& out) const;
    /// The report descriptor (at most the kernel's 4096 bytes); false when it cannot be read.
    bool reportDescriptor(std::vector<std::uint8_t>& out) const;
    /// Asks for a feature report; buffer[0] holds the report id. False when the device refuses.
    bool getFeature(std::uint8_t* buffer, std::size_t length) const;

    /// Reads one report into buffer (at most `capacity` bytes), waiting at most `timeoutMs`. Failed for an error
    /// or the end of the file.
    ReadResult read(std::uint8_t* buffer, std::size_t capacity, std::size_t& received, int timeoutMs) const;
    /// Writes one report (report id first), waiting at most `timeoutMs` for the device to take it.
    bool write(const std::uint8_t* data, std::size_t size, int timeoutMs) const;
    /// Ends a pending read and makes later reads return Cancelled until `clearCancel`. Any thread.
    void cancel() const;
    void clearCancel() const;

private:
    int fd_ = -1;
    int cancelFd_ = -1;
};

} // namespace Hid
