// Force-feedback rumble over evdev. A pad is an event node that reports a game pad button and the FF_RUMBLE
// effect; each keeps one uploaded rumble effect that `set` updates and plays. A node that fails a write is closed
// and looked for again at the next call that finds no pad.

#include "platform/PadRumble.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <string>
#include <unistd.h>
#include <sys/ioctl.h>
#include <vector>

namespace PadRumble {

namespace {

constexpr int kMaxPads = 4;
constexpr std::uint16_t kSonyVendor = 0x054C;

struct Pad {
    int fd = -1;
    int effect = -1;
};

Pad pads[kMaxPads];

bool testBit(const unsigned long* bits, int bit) {
    constexpr int perLong = static_cast<int>(sizeof(unsigned long) * 8);
    return (bits[bit / perLong] >> (bit % perLong)) & 1ul;
}

bool isRumblePad(int fd) {
    unsigned long ff[(FF_MAX / (8 * sizeof(unsigned long))) + 1] = {};
    unsigned long keys[(KEY_MAX / (8 * sizeof(unsigned long))) + 1] = {};
    input_id id{};
    if (ioctl(fd, EVIOCGBIT(EV_FF, sizeof ff), ff) < 0 || ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0 ||
        ioctl(fd, EVIOCGID, &id) < 0) {
        return false;
    }
    return testBit(ff, FF_RUMBLE) && testBit(keys, BTN_GAMEPAD) && id.vendor != kSonyVendor;
}

void closePad(Pad& pad) {
    if (pad.fd >= 0) {
        if (pad.effect >= 0) {
            ioctl(pad.fd, EVIOCRMFF, pad.effect);
        }
        ::close(pad.fd);
    }
    pad = Pad{};
}

void openPads() {
    std::vector<std::string> nodes;
    if (DIR* dir = opendir("/dev/input")) {
        while (const dirent* entry = readdir(dir)) {
            if (std::strncmp(entry->d_name, "event", 5) == 0) {
                nodes.push_back(std::string("/dev/input/") + entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(nodes.begin(), nodes.end());
    int used = 0;
    for (const std::string& node : nodes) {
        if (used == kMaxPads) {
            break;
        }
        const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (!isRumblePad(fd)) {
            ::close(fd);
            continue;
        }
        pads[used++].fd = fd;
    }
}

bool play(Pad& pad, std::uint16_t strong, std::uint16_t weak) {
    ff_effect effect{};
    effect.type = FF_RUMBLE;
    effect.id = static_cast<std::int16_t>(pad.effect);
    effect.u.rumble.strong_magnitude = strong;
    effect.u.rumble.weak_magnitude = weak;
    effect.replay.length = 0; // until replaced or stopped
    if (ioctl(pad.fd, EVIOCSFF, &effect) < 0) {
        return false;
    }
    pad.effect = effect.id;
    input_event event{};
    event.type = EV_FF;
    event.code = static_cast<std::uint16_t>(pad.effect);
    event.value = (strong || weak) ? 1 : 0;
    return ::write(pad.fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

} // namespace

bool set(std::uint16_t strong, std::uint16_t weak) {
    if (std::none_of(std::begin(pads), std::end(pads), [](const Pad& p) { return p.fd >= 0; })) {
        openPads();
    }
    bool any = false;
    for (Pad& pad : pads) {
        if (pad.fd < 0) {
            continue;
        }
        if (play(pad, strong, weak)) {
            any = true;
        } else {
            closePad(pad);
        }
    }
    return any;
}

void close() {
    for (Pad& pad : pads) {
        closePad(pad);
    }
}

} // namespace PadRumble
