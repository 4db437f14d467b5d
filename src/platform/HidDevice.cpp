// Raw HID nodes. The kernel's own driver may be bound to the same device (the game pad drivers write their own
// reports); hidraw sits beside it, and every report goes out and comes in with its report id as the first byte.
// Reads poll the node together with an eventfd, which `cancel` signals, so a reader blocked on a silent device
// ends as soon as its owner wants to close it.

#include "platform/HidDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Hid {

std::vector<std::string> rawDevicePaths() {
    std::vector<std::pair<long, std::string>> found;
    if (DIR* dir = opendir("/dev")) {
        while (const dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strncmp(name, "hidraw", 6) != 0 || name[6] == '\0') {
                continue;
            }
            char* end = nullptr;
            const long number = std::strtol(name + 6, &end, 10);
            if (*end == '\0') {
                found.emplace_back(number, std::string("/dev/") + name);
            }
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& item : found) {
        paths.push_back(std::move(item.second));
    }
    return paths;
}

Device::~Device() {
    close();
}

bool Device::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        return false;
    }
    cancelFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (cancelFd_ < 0) {
        close();
        return false;
    }
    return true;
}

void Device::close() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (cancelFd_ >= 0) {
        ::close(cancelFd_);
    }
    fd_ = -1;
    cancelFd_ = -1;
}

bool Device::ids(DeviceIds& out) const {
    hidraw_devinfo info{};
    if (fd_ < 0 || ioctl(fd_, HIDIOCGRAWINFO, &info) < 0) {
        return false;
    }
    out.bus = info.bustype;
    out.vendor = static_cast<std::uint16_t>(info.vendor);
    out.product = static_cast<std::uint16_t>(info.product);
    return true;
}

bool Device::reportDescriptor(std::vector<std::uint8_t>& out) const {
    int size = 0;
    if (fd_ < 0 || ioctl(fd_, HIDIOCGRDESCSIZE, &size) < 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        return false;
    }
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<std::uint32_t>(size);
    if (ioctl(fd_, HIDIOCGRDESC, &descriptor) < 0) {
        return false;
    }
    out.assign(descriptor.value, descriptor.value + size);
    return true;
}

bool Device::getFeature(std::uint8_t* buffer, std::size_t length) const {
    return fd_ >= 0 && length > 0 && ioctl(fd_, HIDIOCGFEATURE(length), buffer) >= 0;
}

Device::ReadResult Device::read(std::uint8_t* buffer, std::size_t capacity, std::size_t& received,
                                int timeoutMs) const {
    received = 0;
    if (fd_ < 0) {
        return ReadResult::Failed;
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0) {
        return errno == EINTR ? ReadResult::Cancelled : ReadResult::Failed;
    }
    if (fds[1].revents & POLLIN) {
        return ReadResult::Cancelled;
    }
    if (ready == 0) {
        return ReadResult::TimedOut;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL) && !(fds[0].revents & POLLIN)) {
        return ReadResult::Failed;
    }
    const ssize_t n = ::read(fd_, buffer, capacity);
    if (n < 0) {
        return errno == EAGAIN || errno == EINTR ? ReadResult::TimedOut : ReadResult::Failed;
    }
    if (n == 0) { // end of file: the node no longer gives reports
        return ReadResult::Failed;
    }
    received = static_cast<std::size_t>(n);
    return ReadResult::Data;
}

bool Device::write(const std::uint8_t* data, std::size_t size, int timeoutMs) const {
    if (fd_ < 0) {
        return false;
    }
    ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EAGAIN) {
        pollfd fd{fd_, POLLOUT, 0};
        if (poll(&fd, 1, timeoutMs) == 1 && (fd.revents & POLLOUT)) {
            n = ::write(fd_, data, size);
        }
    }
    return n == static_cast<ssize_t>(size);
}

void Device::cancel() const {
    if (cancelFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(cancelFd_, &one, sizeof one);
    }
}

void Device::clearCancel() const {
    if (cancelFd_ >= 0) {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(cancelFd_, &value, sizeof value);
    }
}

} // namespace Hid
