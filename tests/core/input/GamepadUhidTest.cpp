// A virtual DualSense made with the kernel's uhid: found among the raw HID nodes, read by the reader thread and
// written by the output report, all through its real hidraw node (the kernel's own pad driver bound beside us).
// Needs /dev/uhid (root and the uhid module); elsewhere the test says why it skipped.

#include "core/input/Gamepad.h"

#include "platform/HidDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/uhid.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Game pad application: input report 1 (64 bytes), output 2 (48), features 5 (41), 9 (20) and 0x20 (64), the
// reports the kernel's driver asks for while it binds the pad.
const std::uint8_t kDescriptor[] = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,             // generic desktop, game pad, application
    0x75, 0x08,                                     // 8-bit fields
    0x85, 0x01, 0x95, 0x3F, 0x81, 0x02,             // input 1: 63 bytes
    0x85, 0x02, 0x95, 0x2F, 0x91, 0x02,             // output 2: 47 bytes
    0x85, 0x05, 0x95, 0x28, 0xB1, 0x02,             // feature 5: 40 bytes
    0x85, 0x09, 0x95, 0x13, 0xB1, 0x02,             // feature 9: 19 bytes
    0x85, 0x20, 0x95, 0x3F, 0xB1, 0x02,             // feature 0x20: 63 bytes
    0xC0,
};

/// The virtual device and the thread that answers the kernel for it.
class VirtualPad {
public:
    ~VirtualPad() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            uhid_event event{};
            event.type = UHID_DESTROY;
            [[maybe_unused]] ssize_t n = ::write(fd_, &event, sizeof event);
            ::close(fd_);
        }
    }

    /// Opens /dev/uhid; the reason when it cannot.
    std::string open() {
        fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        return fd_ < 0 ? std::string("cannot open /dev/uhid: ") + std::strerror(errno) : std::string();
    }

    bool create() {
        uhid_event event{};
        event.type = UHID_CREATE2;
        std::strcpy(reinterpret_cast<char*>(event.u.create2.name), "Kelmor test DualSense");
        event.u.create2.rd_size = sizeof kDescriptor;
        event.u.create2.bus = 0x03; // USB
        event.u.create2.vendor = 0x054C;
        event.u.create2.product = 0x0CE6;
        std::memcpy(event.u.create2.rd_data, kDescriptor, sizeof kDescriptor);
        if (::write(fd_, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
            return false;
        }
        thread_ = std::thread([this] { answer(); });
        return true;
    }

    bool sendInput(const std::vector<std::uint8_t>& report) {
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = static_cast<std::uint16_t>(report.size());
        std::memcpy(event.u.input2.data, report.data(), report.size());
        return ::write(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
    }

    std::vector<std::vector<std::uint8_t>> outputs() {
        std::lock_guard<std::mutex> guard(lock_);
        return outputs_;
    }

private:
    void answer() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            uhid_event event{};
            if (::read(fd_, &event, sizeof event) <= 0) {
                continue;
            }
            if (event.type == UHID_GET_REPORT) {
                uhid_event reply{};
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = event.u.get_report.id;
                reply.u.get_report_reply.err = 0;
                reply.u.get_report_reply.size = 64; // the kernel copies what the asker wanted
                reply.u.get_report_reply.data[0] = event.u.get_report.rnum;
                [[maybe_unused]] ssize_t n = ::write(fd_, &reply, sizeof reply);
            } else if (event.type == UHID_SET_REPORT) {
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = event.u.set_report.id;
                [[maybe_unused]] ssize_t n = ::write(fd_, &reply, sizeof reply);
            } else if (event.type == UHID_OUTPUT) {
                std::lock_guard<std::mutex> guard(lock_);
                const std::size_t size = std::min<std::size_t>(event.u.output.size, UHID_DATA_MAX);
                const std::uint8_t* data = &event.u.output.data[0];
                outputs_.emplace_back(data, data + size);
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> outputs_;
};

template <class Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the kernel and udev make the node
    }
    return true;
}

} // namespace

TEST(GamepadUhid, AVirtualDualSenseIsFoundReadAndWrittenThroughHidraw) {
    VirtualPad virtualPad;
    const std::string reason = virtualPad.open();
    if (!reason.empty()) {
        GTEST_SKIP() << reason << " (needs root and the uhid module)";
    }
    ASSERT_TRUE(virtualPad.create());
    Gamepad::shutdown();
    Gamepad::setBackend(Gamepad::systemBackend());
    Gamepad::Sony& pad = Gamepad::sony();
    ASSERT_TRUE(within(std::chrono::seconds(5), [] { return Gamepad::openSony(); }))
        << "no hidraw node of the virtual pad appeared";
    EXPECT_TRUE(pad.dualSense);
    EXPECT_FALSE(pad.bluetooth);
    EXPECT_EQ(pad.inputReportLength, 64u);
    EXPECT_EQ(pad.outputReportLength, 48u);

    pad.stop = false;
    pad.device->clearCancel();
    std::thread reader(Gamepad::readerLoop, std::ref(pad));
    std::vector<std::uint8_t> report(64, 0);
    report[0] = 0x01;
    report[1 + 16] = 0x40; // gyro x 16384
    report[1 + 32] = 0x80;
    report[1 + 36] = 0x80; // no fingers
    ASSERT_TRUE(virtualPad.sendInput(report));
    EXPECT_TRUE(within(std::chrono::seconds(5), [&] {
        std::lock_guard<std::mutex> guard(pad.lock);
        return pad.motionValid;
    }));
    float gyro[3] = {}, accel[3] = {};
    EXPECT_TRUE(Gamepad::motion(gyro, accel));
    EXPECT_FLOAT_EQ(gyro[0], 1000.0f);

    pad.output.lightSet = true;
    pad.output.lightRed = 1.0f;
    pad.output.lightGreen = 0.5f;
    pad.output.lightBlue = 1.7f;
    Gamepad::sendOutputReport();
    EXPECT_TRUE(within(std::chrono::seconds(5), [&] {
        for (const std::vector<std::uint8_t>& out : virtualPad.outputs()) {
            if (out.size() >= 48 && out[0] == 0x02 && out[45] == 255 && out[46] == 128 && out[47] == 255) {
                return true;
            }
        }
        return false;
    })) << "our output report did not reach the device";

    pad.stop = true;
    pad.device->cancel();
    reader.join();
    pad.device->close();
    pad.device = nullptr;
    pad.connected = false;
    pad.output = Gamepad::OutputState{};
}
