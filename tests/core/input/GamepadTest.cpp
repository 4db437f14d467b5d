// The gamepad services over a stand-in backend (joysticks, the Sony pad's opening and writes, the system's
// rumble), and the Sony pad's reader thread over a FIFO standing in for a raw HID node. A real raw HID pad needs
// /dev/uhid, which this test does not assume.

#include "core/input/Gamepad.h"

#include "core/Log.h"
#include "core/input/InputMap.h"
#include "platform/HidDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Gamepad::Family;

namespace {

/// What the stand-in backend offers and what it saw.
struct FakePads {
    bool gamepad = false;        ///< joystick 0 is a gamepad
    std::string guid;
    std::string name;
    bool sonyAvailable = false;  ///< a Sony pad opens
    bool sonyDualSense = false;
    bool sonyBluetooth = false;
    bool systemTakesRumble = false;
    int opens = 0;
    std::vector<std::vector<std::uint8_t>> reports;
    std::vector<std::pair<int, int>> systemSpeeds;
};

FakePads fake;

Gamepad::Backend fakeBackend() {
    Gamepad::Backend b;
    b.isGamepad = [](int j) { return j == 0 && fake.gamepad; };
    b.guid = [](int) { return fake.guid; };
    b.name = [](int) { return fake.name; };
    b.addMappings = [](const char*) {};
    b.openSony = [](Gamepad::Sony& pad) {
        ++fake.opens;
        if (!fake.sonyAvailable) {
            return false;
        }
        pad.dualSense = fake.sonyDualSense;
        pad.bluetooth = fake.sonyBluetooth;
        pad.inputReportLength = fake.sonyBluetooth ? 78 : 64;
        pad.connected = true;
        return true;
    };
    b.write = [](Gamepad::Sony&, const std::uint8_t* r, std::size_t n) { fake.reports.emplace_back(r, r + n); };
    b.systemRumble = [](std::uint16_t l, std::uint16_t r) {
        if (!fake.systemTakesRumble) {
            return false;
        }
        fake.systemSpeeds.emplace_back(l, r);
        return true;
    };
    b.closeSystemRumble = [] {};
    return b;
}

} // namespace

class GamepadServices : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakePads{};
        Gamepad::setBackend(fakeBackend());
    }
    void TearDown() override {
        Gamepad::shutdown();
        Gamepad::sony().output = Gamepad::OutputState{};
    }
};

namespace {

const char* const kNoVibration = "the pad takes no vibration (not an Xbox / XInput pad nor a PlayStation pad)";

} // namespace

// First in the program: nothing has initialised the services yet.
TEST_F(GamepadServices, StopEffectsBeforeAnyOperationDoesNothing) {
    fake.gamepad = true;
    fake.sonyAvailable = true;
    fake.systemTakesRumble = true;
    Gamepad::stopEffects();
    EXPECT_EQ(fake.opens, 0);
    EXPECT_TRUE(fake.reports.empty());
    EXPECT_TRUE(fake.systemSpeeds.empty());
}

TEST(GamepadNames, FamiliesFromGuidAndName) {
    struct Case {
        const char* guid;
        const char* name;
        Family family;
    } cases[] = {
        {"78696e70757401000000000000000000", "DualSense Wireless Controller", Family::Xbox},
        {"030000004c050000e60c000000000000", "", Family::PlayStation5},
        {"030000004c050000f20d000000010000", "x", Family::PlayStation5},
        {"030000004c050000c405000000000000", "", Family::PlayStation4},
        {"050000004c050000cc09000000810000", "", Family::PlayStation4},
        {"030000005e0400008e02000000000000", "", Family::Xbox},
        {"030000007e0500000920000000000000", "", Family::Switch},
        {"03000000d620000011a7000000000000", "Core (Plus) Wired Controller", Family::Generic},
        {"03000000d620000011a7000000000000", "PRO Controller for SWITCH", Family::Switch},
        {"03000000d620000011a7000000000000", "Wireless ps4 pad", Family::PlayStation4},
        {"03000000d620000011a7000000000000", "ps", Family::Generic},
        {"", "Generic XInput Pad", Family::Xbox},
        {"0300zz004c05", "Nintendo Switch Pro", Family::Switch},
        {"03000000zz050000e60c000000000000", "", Family::Generic}, // vendor not hexadecimal: 0x0500
        {"030000004c0500", "DualShock 4", Family::PlayStation4},  // too short for ids: the name decides
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gamepad::familyOf(c.guid, c.name), c.family) << c.guid << " " << c.name;
    }
    const std::pair<std::int32_t, const char*> names[] = {{0, "none"},         {1, "xbox"},   {2, "playstation4"},
                                                          {3, "playstation5"}, {4, "switch"}, {5, "generic"},
                                                          {6, "none"},         {-1, "none"}};
    for (const auto& [value, text] : names) {
        EXPECT_STREQ(Gamepad::familyName(static_cast<Family>(value)), text) << value;
    }
}

TEST(GamepadNames, ButtonNamesFollowTheFamily) {
    struct Case {
        const char* control;
        Family family;
        const char* name;
    } cases[] = {
        {"PadStart", Family::PlayStation4, "Options"}, {"PadStart", Family::PlayStation5, "Options"},
        {"PadStart", Family::Switch, "+"},             {"PadStart", Family::Xbox, "Menu"},
        {"PadBack", Family::PlayStation4, "Share"},    {"PadBack", Family::PlayStation5, "Create"},
        {"PadBack", Family::Generic, "View"},          {"PadBack", Family::Switch, "-"},
        {"-PadLeftY", Family::Xbox, "Left Stick"},     {"PadDPadUp", Family::PlayStation5, "DPadUp"},
        {"-S", Family::Xbox, "-S"},                    {"PadA", Family::Switch, "B"},
        {"PadA", Family::PlayStation4, "Cross"},       {"PadX", Family::PlayStation5, "Square"},
        {"PadL3", Family::None, "Left Stick"},         {"PadGuide", Family::PlayStation5, "PS"},
        {"PadUp", Family::Xbox, "D-Pad Up"},           {"PadRT", Family::Switch, "ZR"},
        {"Pad", Family::Xbox, ""},                     {"Mouse1", Family::Xbox, "Mouse1"},
        {"-", Family::Xbox, "-"},                      {"", Family::Xbox, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gamepad::buttonName(c.control, c.family), c.name)
            << c.control << " " << Gamepad::familyName(c.family);
    }
}

TEST(GamepadNames, MotorSpeedsClampAndTruncate) {
    const std::pair<float, int> cases[] = {{1.5f, 65535}, {-0.2f, 0}, {0.5f, 32767}, {1.0f, 65535}, {0.0f, 0}};
    for (const auto& [value, speed] : cases) {
        EXPECT_EQ(Gamepad::motorSpeed(value), speed) << value;
    }
}

TEST_F(GamepadServices, RumbleNeedsAGamepadThatTakesVibration) {
    struct Case {
        const char* name;
        bool gamepad, sony, system;
        const char* error; // null: succeeds
    } cases[] = {
        {"no gamepad", false, false, false, "no gamepad is connected"},
        {"generic pad", true, false, false, kNoVibration},
        {"system pad", true, false, true, nullptr},
        {"Sony pad", true, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gamepad::shutdown();
        fake = FakePads{};
        fake.gamepad = c.gamepad;
        fake.sonyAvailable = c.sony;
        fake.systemTakesRumble = c.system;
        std::string error = "untouched";
        EXPECT_EQ(Gamepad::rumble(0.5f, 0.5f, 0.0f, &error), c.error == nullptr);
        EXPECT_EQ(error, c.error ? c.error : "untouched");
    }
    // An error place is optional.
    Gamepad::shutdown();
    fake = FakePads{};
    EXPECT_FALSE(Gamepad::rumble(1.0f, 1.0f, 1.0f));
}

TEST_F(GamepadServices, SystemPadsGetClampedSpeedsAndATimedRumbleEndsItself) {
    fake.gamepad = true;
    fake.systemTakesRumble = true;
    ASSERT_TRUE(Gamepad::rumble(1.5f, -0.2f, 0.3f));
    ASSERT_EQ(fake.systemSpeeds.size(), 1u);
    EXPECT_EQ(fake.systemSpeeds[0], std::make_pair(65535, 0));
    Gamepad::tick(0.1f);
    Gamepad::tick(0.1f);
    EXPECT_EQ(fake.systemSpeeds.size(), 1u) << "0.2 s of 0.3 s";
    Gamepad::tick(0.1f);
    ASSERT_EQ(fake.systemSpeeds.size(), 2u);
    EXPECT_EQ(fake.systemSpeeds[1], std::make_pair(0, 0));

    // Duration 0 lasts until stopped.
    ASSERT_TRUE(Gamepad::rumble(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(fake.systemSpeeds.back(), std::make_pair(32767, 32767));
    for (int i = 0; i < 100; ++i) {
        Gamepad::tick(0.1f);
    }
    EXPECT_EQ(fake.systemSpeeds.size(), 3u);
    Gamepad::stopEffects();
    ASSERT_EQ(fake.systemSpeeds.size(), 4u);
    EXPECT_EQ(fake.systemSpeeds.back(), std::make_pair(0, 0));
    Gamepad::stopEffects();
    EXPECT_EQ(fake.systemSpeeds.size(), 4u) << "nothing is active any more";
}

TEST_F(GamepadServices, TheLightBarWaitsForAPadAndLightsALaterOneAtOnce) {
    std::string error;
    EXPECT_FALSE(Gamepad::setLightBar(1.0f, 0.5f, 1.7f, &error));
    EXPECT_EQ(error, "no PlayStation pad can be reached (the light bar is the DualShock 4's and the DualSense's)");
    EXPECT_TRUE(fake.reports.empty());

    // A DualShock 4 on USB plugged in: the next scan (within 2 s) opens it and sends the stored colour.
    fake.gamepad = true;
    fake.sonyAvailable = true;
    Gamepad::tick(1.0f);
    EXPECT_TRUE(fake.reports.empty()) << "the scan waits its 2 s";
    Log::clear();
    Gamepad::tick(1.0f);
    ASSERT_EQ(fake.reports.size(), 1u);
    const std::vector<std::uint8_t>& r = fake.reports[0];
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(r[0], 0x05);
    EXPECT_EQ(r[1], 0x03);
    EXPECT_EQ(r[6], 255);
    EXPECT_EQ(r[7], 128);
    EXPECT_EQ(r[8], 255);
    const std::vector<Log::Entry> log = Log::snapshot();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().category, "LogGame");
    EXPECT_EQ(log.back().message, "Gamepad: DualShock 4 over USB (vibration, light bar, motion, touchpad)");

    // Unplugged: the next scan closes it; setting the light again keeps the colour but fails.
    fake.gamepad = false;
    Gamepad::tick(2.0f);
    EXPECT_FALSE(Gamepad::sony().connected);
    EXPECT_FALSE(Gamepad::setLightBar(0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(Gamepad::sony().output.lightGreen, 1.0f);
}

TEST_F(GamepadServices, TriggerEffectsAreCheckedRememberedAndReleased) {
    fake.gamepad = true;
    fake.sonyAvailable = true;
    std::string error;
    EXPECT_FALSE(Gamepad::setTrigger(1, {"resistanc", 0.5f, 1.0f, 1.0f, 20.0f}, &error));
    EXPECT_EQ(error, "\"resistanc\" is not a trigger effect (off, resistance, section, vibration)");
    EXPECT_FALSE(Gamepad::sony().output.triggersSet);

    // A DualShock 4 has no adaptive triggers; the effect is still remembered.
    EXPECT_FALSE(Gamepad::setTrigger(1, {"resistance", 0.5f, 1.0f, 1.0f, 20.0f}, &error));
    EXPECT_EQ(error, "no DualSense can be reached (adaptive triggers are the DualSense's)");
    EXPECT_EQ(Gamepad::sony().output.triggerRight.mode, "resistance");
    EXPECT_TRUE(Gamepad::sony().output.triggersSet);

    // Unplugged (the effects stay), then a DualSense over Bluetooth takes them over when it connects, and
    // stopping releases the triggers.
    fake.gamepad = false;
    Gamepad::tick(2.0f);
    ASSERT_FALSE(Gamepad::sony().connected);
    fake.gamepad = true;
    fake.sonyDualSense = true;
    fake.sonyBluetooth = true;
    fake.reports.clear();
    EXPECT_TRUE(Gamepad::setTrigger(0, {"section", 0.2f, 0.6f, 1.0f, 20.0f}, &error));
    ASSERT_EQ(fake.reports.size(), 2u) << "one on connecting, one for the new effect";
    const std::vector<std::uint8_t>& r = fake.reports[1];
    ASSERT_EQ(r.size(), 78u);
    EXPECT_EQ(r[0], 0x31);
    EXPECT_EQ(r[1], 0x10) << "the second report of the sequence";
    EXPECT_EQ(r[3], 0x0F);
    EXPECT_EQ(r[3 + 10], 0x01);
    EXPECT_EQ(r[3 + 21], 0x02);
    Gamepad::stopEffects();
    ASSERT_EQ(fake.reports.size(), 3u);
    EXPECT_EQ(fake.reports[2][3], 0x0F) << "the release report still carries the (off) effects";
    EXPECT_EQ(fake.reports[2][3 + 10], 0x00);
    EXPECT_EQ(fake.reports[2][3 + 21], 0x00);
    EXPECT_FALSE(Gamepad::sony().output.triggersSet);
    EXPECT_EQ(Gamepad::sony().output.triggerLeft.mode, "off");
}

TEST_F(GamepadServices, ActionLabelsFollowTheLastDevice) {
    fake.gamepad = true;
    fake.guid = "030000004c050000e60c000000000000";
    InputMap::defaults();
    InputSnapshot keyboard;
    keyboard.padPresent = true;
    keyboard.keys[69] = 1; // E
    InputMap::update(keyboard);
    EXPECT_EQ(Gamepad::actionLabel("interact"), "E");
    InputSnapshot pad;
    pad.padPresent = true;
    pad.padButtons[2] = 1; // X
    InputMap::update(pad);
    EXPECT_EQ(Gamepad::actionLabel("interact"), "Square");
    EXPECT_EQ(Gamepad::controlLabel("PadStart"), "Options");
    InputMap::update(InputSnapshot{});
}

namespace {

/// A FIFO standing in for a raw HID node: the reader's end opened as the pad's device, a writer end for the test.
struct FifoPad {
    std::string path;
    Hid::Device device;
    int writer = -1;

    FifoPad() {
        path = std::string(KELMOR_TEST_BINARY_DIR) + "/gamepad_fifo_" + std::to_string(getpid());
        ::unlink(path.c_str());
        if (mkfifo(path.c_str(), 0600) == 0 && device.open(path)) {
            writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
    }
    ~FifoPad() {
        if (writer >= 0) {
            ::close(writer);
        }
        device.close();
        ::unlink(path.c_str());
    }
};

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(GamepadReader, DecodesReportsAndEndsPromptlyWhenStopped) {
    FifoPad fifo;
    ASSERT_GE(fifo.writer, 0) << "cannot make a FIFO in " << fifo.path;
    Gamepad::Sony pad;
    pad.device = &fifo.device;
    pad.dualSense = true;
    pad.inputReportLength = 64;
    pad.connected = true;
    std::thread reader(Gamepad::readerLoop, std::ref(pad));

    std::vector<std::uint8_t> report(64, 0);
    report[0] = 0x01;
    report[1 + 15] = 0x00;
    report[1 + 16] = 0x40; // gyro x 16384
    report[1 + 32] = 0x80; // no finger in slot 0
    report[1 + 36] = 0x01; // a finger in slot 1 at (1920, 0)
    report[1 + 37] = 0x80;
    report[1 + 38] = 0x07;
    ASSERT_EQ(::write(fifo.writer, report.data(), report.size()), 64);
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(pad.lock);
        return pad.motionValid;
    }));
    {
        std::lock_guard<std::mutex> guard(pad.lock);
        EXPECT_FLOAT_EQ(pad.motion.gyro[0], 1000.0f);
        EXPECT_EQ(pad.motion.touchCount, 1);
        EXPECT_FLOAT_EQ(pad.motion.touches[0][0], 1.0f);
    }

    const auto before = std::chrono::steady_clock::now();
    pad.stop = true;
    fifo.device.cancel();
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150))
        << "a cancelled read ends at once, not after its 200 ms";
}

TEST(GamepadReader, AFailingDeviceIsRetriedUntilTheStopFlag) {
    // /dev/null reads as the end of the file at once: every pass fails.
    Hid::Device device;
    ASSERT_TRUE(device.open("/dev/null"));
    std::uint8_t buffer[8];
    std::size_t received = 1;
    EXPECT_EQ(device.read(buffer, sizeof buffer, received, 0), Hid::Device::ReadResult::Failed);
    EXPECT_EQ(received, 0u);

    Gamepad::Sony pad;
    pad.device = &device;
    pad.dualSense = false;
    pad.inputReportLength = 64;
    pad.connected = true;
    std::thread reader(Gamepad::readerLoop, std::ref(pad));
    std::this_thread::yield();
    const auto before = std::chrono::steady_clock::now();
    pad.stop = true;
    device.cancel();
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300))
        << "one 100 ms pause at most after the stop";
    EXPECT_FALSE(pad.motionValid);
}
