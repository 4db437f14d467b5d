// Runs whole under Xvfb: the splash on a real window, shown, repainted and
// held. The splash state is one per process, so each test starts it anew.
#include "gpu/display/Splash.h"
#include "gpu/gl/GLContext.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

const std::string kFont = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf";

class SplashWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(GLContext::initWindowSystem(), 0); }
    static void TearDownTestSuite() { glfwTerminate(); }

    void SetUp() override {
        window_ = openHidden();
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(GLContext::loadFunctions(glfwGetProcAddress));
    }
    void TearDown() override {
        // End whatever splash a test left up before its window goes.
        Splash::holdUntilReady(window_, 0.0f);
        glfwDestroyWindow(window_);
    }

    static GLFWwindow* openHidden() {
        glfwDefaultWindowHints();
        GLContext::applyWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* window = glfwCreateWindow(320, 200, "splash", nullptr, nullptr);
        if (window) {
            glfwMakeContextCurrent(window);
        }
        return window;
    }

    // Seconds a hold of `seconds` takes on `window`.
    static double timeHold(GLFWwindow* window, float seconds) {
        const double start = glfwGetTime();
        Splash::holdUntilReady(window, seconds);
        return glfwGetTime() - start;
    }

    GLFWwindow* window_ = nullptr;
};

TEST_F(SplashWindow, ShowShowsTheWindowAndHoldWaitsOutTheMinimumOnce) {
    const double start = glfwGetTime();
    Splash::show(window_, kFont);
    EXPECT_EQ(glfwGetWindowAttrib(window_, GLFW_VISIBLE), GLFW_TRUE);
    Splash::refresh(window_);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    // The hold waits out what is left of the 0.6 s since the splash came up,
    // however long showing it took on a busy machine.
    const double beforeHold = glfwGetTime();
    const double held = timeHold(window_, 0.6f);
    EXPECT_GE(glfwGetTime() - start, 0.6);
    EXPECT_GE(held, 0.6 - (beforeHold - start) - 0.01);
    EXPECT_LT(timeHold(window_, 5.0f), 0.5); // ended: a second hold does nothing
}

TEST_F(SplashWindow, HoldForAnotherWindowDoesNothing) {
    const double start = glfwGetTime();
    Splash::show(window_, kFont);
    GLFWwindow* other = openHidden();
    ASSERT_NE(other, nullptr);
    EXPECT_LT(timeHold(other, 5.0f), 0.5);
    glfwDestroyWindow(other);
    glfwMakeContextCurrent(window_);
    // Still up on its own window: that hold waits out the whole second since
    // the splash came up.
    const double beforeHold = glfwGetTime();
    const double held = timeHold(window_, 1.0f);
    EXPECT_GE(glfwGetTime() - start, 1.0);
    EXPECT_GE(held, 1.0 - (beforeHold - start) - 0.01);
}

TEST_F(SplashWindow, ZeroSecondsAndCloseRequestsEndTheHoldAtOnce) {
    Splash::show(window_, kFont);
    EXPECT_LT(timeHold(window_, 0.0f), 0.1);
    EXPECT_LT(timeHold(window_, 5.0f), 0.5);

    Splash::show(window_, kFont);
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
    EXPECT_LT(timeHold(window_, 5.0f), 0.5);
    glfwSetWindowShouldClose(window_, GLFW_FALSE);
    EXPECT_LT(timeHold(window_, 5.0f), 0.5); // the close ended the splash
}

TEST_F(SplashWindow, ShowWithoutAWindowChangesNothing) {
    Splash::show(nullptr, kFont);
    EXPECT_LT(timeHold(window_, 5.0f), 0.5);
    EXPECT_EQ(glfwGetWindowAttrib(window_, GLFW_VISIBLE), GLFW_FALSE);
}

} // namespace
