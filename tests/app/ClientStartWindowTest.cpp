// Runs whole under Xvfb: the client's start-up steps on real windows.
#include "app/ClientStart.h"

#include "core/Log.h"
#include "gpu/display/Splash.h"
#include "gpu/gl/GLContext.h"

#include "TestSupport.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

const char* kFont = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf";

class ClientStart : public testing::Test {
protected:
    static void SetUpTestSuite() {
        glfwSetErrorCallback(App::onGlfwError);
        ASSERT_NE(glfwInit(), 0);
    }
    static void TearDownTestSuite() { glfwTerminate(); }

    void SetUp() override {
        Log::clear();
        game_ = dir_.path().string();
        std::filesystem::create_directories(dir_.path() / "assets" / "fonts");
        std::filesystem::copy_file(kFont, dir_.path() / "assets" / "fonts" / "Roboto-Medium.ttf");
    }
    void TearDown() override {
        if (windows_.window)
            Splash::holdUntilReady(windows_.window, 0.0f);
        windows_.device.reset();
        windows_.destroyWindow();
        windows_.destroyLoader();
    }

    bool logHas(const std::string& text) {
        for (const auto& entry : Log::snapshot())
            if (entry.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    TestSupport::TempDir dir_;
    std::string game_;
    App::ClientWindows windows_;
};

TEST_F(ClientStart, OpenGlWindowHasTheAskedSizeAndShowsTheSplash) {
    App::ClientOptions options;
    options.width = 1280;
    options.height = 720;
    ASSERT_TRUE(App::startOpenGlWindow(windows_, options, game_));
    int width = 0, height = 0;
    glfwGetWindowSize(windows_.window, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(glfwGetWindowAttrib(windows_.window, GLFW_VISIBLE), GLFW_TRUE);

    // The splash picture: redraw it into the back buffer and look at it: a
    // dark background with a bright logo somewhere in the middle band.
    Splash::draw(windows_.window);
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto brightness = [&](int x, int y) {
        const unsigned char* p = &pixels[(size_t(y) * width + x) * 4];
        return p[0] + p[1] + p[2];
    };
    EXPECT_LT(brightness(5, 5), 120);
    int bright = 0;
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x)
            bright += brightness(x, y) > 300;
    EXPECT_GT(bright, 500);
    EXPECT_FALSE(logHas("GLFW error"));
}

TEST_F(ClientStart, RenderDeviceFailureFallsBackCleanly) {
    App::ClientOptions options;
    App::startRenderDevice(windows_, "vulkan", options);
    EXPECT_EQ(windows_.device, nullptr);
    EXPECT_EQ(windows_.window, nullptr);
    EXPECT_EQ(windows_.loader, nullptr);
    EXPECT_TRUE(logHas("Vulkan could not start ("));
    EXPECT_TRUE(logHas("): the game runs on OpenGL"));

    Log::clear();
    App::startRenderDevice(windows_, "dx12", options);
    EXPECT_EQ(windows_.window, nullptr);
    EXPECT_TRUE(logHas("DirectX 12 could not start ("));
}

TEST_F(ClientStart, MissingIconKeepsTheDefaultSilently) {
    App::ClientOptions options;
    options.width = 320;
    options.height = 200;
    ASSERT_TRUE(App::startOpenGlWindow(windows_, options, game_));
    size_t before = Log::count();
    App::setWindowIcon(windows_.window, game_);
    EXPECT_EQ(Log::count(), before);
}

} // namespace
