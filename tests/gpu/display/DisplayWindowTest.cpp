// The display services on a real window, inside a virtual X server with one
// screen.
#include "gpu/display/Display.h"
#include "core/Log.h"

#include "X11Property.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace {

class DisplayWindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(glfwInit()); }
    static void TearDownTestSuite() { glfwTerminate(); }

    void SetUp() override {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(640, 480, "Display test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_NE(gladLoadGL(glfwGetProcAddress), 0);
        Log::clear();
    }
    void TearDown() override {
        if (window)
            glfwDestroyWindow(window);
    }

    GLFWwindow* window = nullptr;
};

TEST_F(DisplayWindowTest, ApplyPlacesAndSizesTheWindow) {
    auto list = Display::monitors();
    ASSERT_EQ(list.size(), 1u);
    const int mw = list[0].width, mh = list[0].height;
    ASSERT_GT(mw, 1000);
    ASSERT_GT(mh, 800);
    ASSERT_FALSE(list[0].refreshRates.empty());
    EXPECT_EQ(list[0].refreshRate, list[0].refreshRates.back());

    struct Placement {
        int x, y, width, height;
        bool decorated;
    };
    struct Case {
        Display::Settings settings;
        Placement expected;
        std::string line;
    };
    auto line = [](const char* mode, int width, int height, const char* rest) {
        char text[200];
        snprintf(text, sizeof text, "Display: %s, %d x %d @ %s", mode, width, height, rest);
        return std::string(text);
    };
    const Case cases[] = {
        // The native size leaves room for a frame and a task bar.
        {{-1, 0, 0, 0, 0, 0, 250, 1.0f},
         {40, 60, mw - 80, mh - 120, true},
         line("windowed", mw, mh, "auto, V-Sync 0, frame limit 250, 3D resolution 100 %")},
        // Unknown modes are windowed; a size that fits is centred.
        {{0, 7, 800, 600, 144, 2, -1, 0.75f},
         {(mw - 800) / 2, (mh - 600) / 2, 800, 600, true},
         line("windowed", 800, 600, "144, V-Sync 2, frame limit -1, 3D resolution 75 %")},
        // Too wide: the monitor's width; an index past the list: the last monitor.
        {{5, 0, 4000, 700, 0, 1, 0, 1.0f},
         {40, (mh - 700) / 2, mw - 80, 700, true},
         line("windowed", mw, 700, "auto, V-Sync 1, frame limit 0, 3D resolution 100 %")},
        {{-1, 1, 800, 600, 0, 0, 250, 1.0f},
         {0, 0, mw, mh, false},
         line("windowed fullscreen", 800, 600, "auto, V-Sync 0, frame limit 250, 3D resolution 100 %")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Display::apply(window, c.settings);
        int x = -1, y = -1, width = 0, height = 0;
        glfwGetWindowPos(window, &x, &y);
        glfwGetWindowSize(window, &width, &height);
        EXPECT_EQ(x, c.expected.x);
        EXPECT_EQ(y, c.expected.y);
        EXPECT_EQ(width, c.expected.width);
        EXPECT_EQ(height, c.expected.height);
        EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_DECORATED), c.expected.decorated ? GLFW_TRUE : GLFW_FALSE);
        auto entries = Log::snapshot();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().category, "LogInit");
        EXPECT_EQ(entries.back().message, c.line);
        EXPECT_EQ(Display::currentMonitor(window), 0);
    }

    Display::Settings followMonitor;
    followMonitor.maxFps = -1;
    EXPECT_EQ(Display::frameRateCap(window, followMonitor), glfwGetVideoMode(glfwGetPrimaryMonitor())->refreshRate);
}

TEST_F(DisplayWindowTest, DarkTitleBarAndFirstFrames) {
    EXPECT_EQ(readX11TextProperty(window, "_GTK_THEME_VARIANT"), "");
    Display::useDarkTitleBar(window, true);
    EXPECT_EQ(readX11TextProperty(window, "_GTK_THEME_VARIANT"), "dark");
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_VISIBLE), GLFW_TRUE);

    // The second frame is what the X server shows: the dark grey clear colour.
    EXPECT_EQ(readX11Pixel(window, 10, 10), 0x0e0f10ul);
}

TEST_F(DisplayWindowTest, ReleasingAReleasedCursorLeavesItAlone) {
    glfwShowWindow(window);
    Display::setCursorCaptured(window, true);
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
    Display::setCursorCaptured(window, false);
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    EXPECT_EQ(x, 320.0);
    EXPECT_EQ(y, 240.0);

    glfwSetCursorPos(window, 10.0, 20.0);
    Display::setCursorCaptured(window, false);
    glfwGetCursorPos(window, &x, &y);
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(y, 20.0);
}

} // namespace
