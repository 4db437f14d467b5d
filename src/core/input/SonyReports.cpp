// Sony pad reports.
//
// Input reports come in four layouts, told apart by their first byte (the report id) and their length: the
// DualSense's 0x01 (USB, 64 bytes) and 0x31 (Bluetooth, 78), the DualShock 4's 0x01 (USB, 64) and 0x11
// (Bluetooth, 78). Only motion and touch are read; buttons and sticks reach the game through the joystick layer.
// A report shorter than its layout is ignored whole, so no field is ever read past the bytes received.
//
// Output reports are built in a zeroed buffer from the stored motor, light and trigger values. Bluetooth reports
// end with a CRC-32 over a 0xA2 prefix byte and bytes 0..73, little-endian in bytes 74..77.
//
// Report descriptors are walked item by item; a report's length is summed per kind and report id in bits, each
// step checked against the kernel's bound, so a descriptor claiming an enormous report is refused rather than
// believed.

#include "core/input/SonyReports.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Gamepad {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

/// Register state after the Bluetooth prefix byte 0xA2.
constexpr std::uint32_t kCrcAfterPrefix = 0x1525D2B6u;

float readInt16(const std::uint8_t* p) {
    return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8))));
}

float clampUnit(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

struct InputLayout {
    std::uint8_t id;
    std::size_t minSize;
    std::size_t payload;
    std::size_t gyro;
    std::size_t accel;
    std::size_t touch;
    float touchHeight;
};

constexpr InputLayout kDualSenseUsb{0x01, 64, 1, 15, 21, 32, 1080.0f};
constexpr InputLayout kDualSenseBluetooth{0x31, 78, 2, 15, 21, 32, 1080.0f};
constexpr InputLayout kDualShockUsb{0x01, 64, 1, 12, 18, 34, 942.0f};
constexpr InputLayout kDualShockBluetooth{0x11, 78, 3, 12, 18, 34, 942.0f};

const InputLayout* layoutFor(const std::uint8_t* data, std::size_t size, bool dualSense) {
    if (size < 2) {
        return nullptr;
    }
    const InputLayout* candidates[2] = {dualSense ? &kDualSenseUsb : &kDualShockUsb,
                                        dualSense ? &kDualSenseBluetooth : &kDualShockBluetooth};
    for (const InputLayout* layout : candidates) {
        if (data[0] == layout->id && size >= layout->minSize) {
            return layout;
        }
    }
    return nullptr;
}

} // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t state) {
    for (std::size_t i = 0; i < size; ++i) {
        state = kCrcTable[(state ^ data[i]) & 0xFFu] ^ (state >> 8);
    }
    return ~state;
}

std::uint8_t unitByte(float value) {
    if (!(value == value)) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::lround(255.0 * static_cast<double>(clampUnit(value))));
}

void encodeTriggerEffect(const TriggerEffect& effect, std::uint8_t out[11]) {
    std::memset(out, 0, 11);
    if (effect.mode == "resistance") {
        out[0] = 0x01;
        out[1] = unitByte(effect.start);
        out[2] = unitByte(effect.force);
    } else if (effect.mode == "section") {
        out[0] = 0x02;
        out[1] = unitByte(effect.start);
        out[2] = unitByte(effect.end);
    } else if (effect.mode == "vibration") {
        out[0] = 0x26;
        out[1] = unitByte(effect.start);
        out[2] = 0x02;
        out[3] = out[4] = out[5] = unitByte(effect.force);
        const float f = effect.frequency;
        out[6] = !(f >= 1.0f) ? 1 : (f >= 255.0f ? 255 : static_cast<std::uint8_t>(f));
    }
}

bool decodeInputReport(const std::uint8_t* data, std::size_t size, bool dualSense, MotionSample& sample) {
    const InputLayout* layout = data ? layoutFor(data, size, dualSense) : nullptr;
    if (!layout) {
        return false;
    }
    const std::uint8_t* p = data + layout->payload;
    for (int axis = 0; axis < 3; ++axis) {
        sample.gyro[axis] = readInt16(p + layout->gyro + 2 * axis) / 16.384f;
        sample.accel[axis] = readInt16(p + layout->accel + 2 * axis) * (1.0f / 8192.0f);
    }
    std::int32_t count = 0;
    for (int slot = 0; slot < 2; ++slot) {
        const std::uint8_t* b = p + layout->touch + 4 * slot;
        if (b[0] & 0x80) {
            continue;
        }
        const float x = static_cast<float>(((b[2] & 0x0F) << 8) | b[1]) / 1920.0f;
        const float y = static_cast<float>((b[3] << 4) | (b[2] >> 4)) / layout->touchHeight;
        sample.touches[count][0] = clampUnit(x);
        sample.touches[count][1] = clampUnit(y);
        ++count;
    }
    sample.touchCount = count;
    return true;
}

std::size_t buildOutputReport(const OutputState& state, bool dualSense, bool bluetooth, std::uint8_t& sequence,
                              std::uint8_t out[kMaxOutputReport]) {
    std::memset(out, 0, kMaxOutputReport);
    std::size_t length = 0;
    if (dualSense) {
        std::uint8_t* block = nullptr;
        if (bluetooth) {
            out[0] = 0x31;
            out[1] = static_cast<std::uint8_t>(sequence << 4);
            sequence = static_cast<std::uint8_t>(sequence + 1);
            out[2] = 0x10;
            block = out + 3;
            length = 78;
        } else {
            out[0] = 0x02;
            block = out + 1;
            length = 48;
        }
        block[0] = state.triggersSet ? 0x0F : 0x03;
        block[1] = state.lightSet ? 0x04 : 0x00;
        block[2] = unitByte(state.motorHigh);
        block[3] = unitByte(state.motorLow);
        if (state.triggersSet) {
            encodeTriggerEffect(state.triggerRight, block + 10);
            encodeTriggerEffect(state.triggerLeft, block + 21);
        }
        if (state.lightSet) {
            block[38] = 0x02;
            block[41] = 0x02;
            block[44] = unitByte(state.lightRed);
            block[45] = unitByte(state.lightGreen);
            block[46] = unitByte(state.lightBlue);
        }
    } else {
        std::uint8_t* block = nullptr;
        if (bluetooth) {
            out[0] = 0x11;
            out[1] = 0xC0;
            out[2] = 0x00;
            block = out + 3;
            length = 78;
        } else {
            out[0] = 0x05;
            block = out + 1;
            length = 32;
        }
        block[0] = state.lightSet ? 0x03 : 0x01;
        block[3] = unitByte(state.motorHigh);
        block[4] = unitByte(state.motorLow);
        block[5] = unitByte(state.lightRed);
        block[6] = unitByte(state.lightGreen);
        block[7] = unitByte(state.lightBlue);
    }
    if (bluetooth) {
        const std::uint32_t crc = crc32(out, 74, kCrcAfterPrefix);
        for (int i = 0; i < 4; ++i) {
            out[74 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        }
    }
    return length;
}

namespace {

bool fail(std::string* error, const char* text) {
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

bool parseReportDescriptor(const std::uint8_t* data, std::size_t size, ReportDescriptorInfo& info,
                           std::string* error) {
    info = ReportDescriptorInfo{};
    // Bits per report id for input, output and feature reports.
    static constexpr std::uint64_t kMaxBits = kMaxHidReport * 8;
    std::array<std::array<std::uint64_t, 256>, 3> bits{};
    struct Globals {
        std::uint32_t usagePage = 0, reportSize = 0, reportCount = 0, reportId = 0;
    };
    Globals globals;
    Globals stack[8];
    int stackDepth = 0;
    std::uint32_t firstUsage = 0;
    bool haveUsage = false;
    bool topFound = false;
    int depth = 0;
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t prefix = data[pos++];
        if (prefix == 0xFE) { // long item: size byte, tag byte, data
            if (size - pos < 2 || size - pos - 2 < data[pos]) {
                return fail(error, "the report descriptor ends inside a long item");
            }
            pos += 2 + data[pos];
            continue;
        }
        const std::size_t itemSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (size - pos < itemSize) {
            return fail(error, "the report descriptor ends inside an item");
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < itemSize; ++i) {
            value |= static_cast<std::uint32_t>(data[pos + i]) << (8 * i);
        }
        pos += itemSize;
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (type == 1) { // global
            switch (tag) {
            case 0: globals.usagePage = value; break;
            case 7: globals.reportSize = value; break;
            case 8:
                if (value == 0 || value > 255) {
                    return fail(error, "the report descriptor names a report id outside 1..255");
                }
                globals.reportId = value;
                break;
            case 9: globals.reportCount = value; break;
            case 10:
                if (stackDepth == 8) {
                    return fail(error, "the report descriptor pushes too deep");
                }
                stack[stackDepth++] = globals;
                break;
            case 11:
                if (stackDepth == 0) {
                    return fail(error, "the report descriptor pops more than it pushed");
                }
                globals = stack[--stackDepth];
                break;
            default: break;
            }
        } else if (type == 2) { // local
            if (tag == 0 && !haveUsage) {
                firstUsage = itemSize == 4 ? value : ((globals.usagePage & 0xFFFFu) << 16) | (value & 0xFFFFu);
                haveUsage = true;
            }
        } else if (type == 0) { // main
            int kind = -1;
            if (tag == 8) {
                kind = 0;
            } else if (tag == 9) {
                kind = 1;
            } else if (tag == 11) {
                kind = 2;
            } else if (tag == 10) {
                if (depth == 0 && !topFound && value == 1) {
                    info.usagePage = static_cast<std::uint16_t>(firstUsage >> 16);
                    info.usage = static_cast<std::uint16_t>(firstUsage & 0xFFFFu);
                    topFound = true;
                }
                if (++depth > 64) {
                    return fail(error, "the report descriptor nests collections too deep");
                }
            } else if (tag == 12) {
                if (depth == 0) {
                    return fail(error, "the report descriptor ends a collection it never began");
                }
                --depth;
            }
            if (kind >= 0) {
                const std::uint64_t add =
                    static_cast<std::uint64_t>(globals.reportSize) * static_cast<std::uint64_t>(globals.reportCount);
                std::uint64_t& total = bits[kind][globals.reportId];
                if (add > kMaxBits || total + add > kMaxBits) {
                    return fail(error, "the report descriptor declares a report larger than 16384 bytes");
                }
                total += add;
            }
            haveUsage = false;
            firstUsage = 0;
        }
    }
    if (depth != 0) {
        return fail(error, "the report descriptor leaves a collection open");
    }
    std::size_t* lengths[3] = {&info.inputLength, &info.outputLength, &info.featureLength};
    for (int kind = 0; kind < 3; ++kind) {
        for (std::uint64_t reportBits : bits[kind]) {
            if (reportBits > 0) {
                *lengths[kind] = std::max(*lengths[kind], static_cast<std::size_t>((reportBits + 7) / 8 + 1));
            }
        }
    }
    for (std::size_t* length : lengths) {
        if (*length > kMaxHidReport) {
            return fail(error, "the report descriptor declares a report larger than 16384 bytes");
        }
    }
    return true;
}

} // namespace Gamepad
