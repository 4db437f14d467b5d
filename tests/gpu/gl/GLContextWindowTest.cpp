// Runs whole under Xvfb: GLFW is started once, and the version probe happens
// once per process, so the tests follow one another in this order.
#include "core/Log.h"
#include "gpu/gl/GLContext.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

int countLines(const std::string& prefix) {
    int count = 0;
    for (const Log::Entry& entry : Log::snapshot()) {
        if (entry.category == "LogInit" && entry.message.rfind(prefix, 0) == 0) {
            ++count;
        }
    }
    return count;
}

class GLContextWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GLContext::setHeadless(false);
        GLContext::setESRequested(false);
        ASSERT_NE(GLContext::initWindowSystem(), 0);
    }
    static void TearDownTestSuite() { glfwTerminate(); }

    // A window made the way the game makes its own, then loaded.
    bool openWindow(std::string& version) {
        glfwDefaultWindowHints();
        GLContext::applyWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* window = glfwCreateWindow(64, 64, "test", nullptr, nullptr);
        if (!window) {
            return false;
        }
        glfwMakeContextCurrent(window);
        const bool loaded = GLContext::loadFunctions(glfwGetProcAddress);
        version = GLContext::versionString();
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window);
        return loaded;
    }
};

TEST_F(GLContextWindow, ProbesTheDesktopVersionOnce) {
    Log::clear();
    std::string version;
    ASSERT_TRUE(openWindow(version));
    EXPECT_FALSE(GLContext::isES());
    ASSERT_TRUE(openWindow(version));
    EXPECT_EQ(countLines("OpenGL: asking for 4."), 1);
    // The software driver tops out at 4.5: 4.6 is refused, 4.5 is asked for.
    EXPECT_EQ(countLines("OpenGL: asking for 4.5 core"), 1);
    EXPECT_EQ(version.rfind("4.5", 0), 0u) << version;
}

TEST_F(GLContextWindow, EsRequestGivesAnEsWindowWithoutProbe) {
    Log::clear();
    GLContext::setESRequested(true);
    std::string version;
    ASSERT_TRUE(openWindow(version));
    EXPECT_TRUE(GLContext::isES());
    EXPECT_EQ(version.rfind("OpenGL ES 3.2", 0), 0u) << version;
    EXPECT_EQ(countLines("OpenGL: asking for"), 0);
    GLContext::setESRequested(false);
}

TEST_F(GLContextWindow, HeadlessFlagMakesContextsThroughEgl) {
    Log::clear();
    GLContext::setHeadless(true);
    std::string version;
    ASSERT_TRUE(openWindow(version));
    EXPECT_EQ(version.rfind("4.5", 0), 0u) << version;
    // The notice is shown once, however often the window system is started.
    glfwTerminate();
    ASSERT_NE(GLContext::initWindowSystem(), 0);
    ASSERT_NE(GLContext::initWindowSystem(), 0);
    EXPECT_EQ(countLines("No screen: drawing into an EGL pbuffer"), 1);
    GLContext::setHeadless(false);
}

TEST_F(GLContextWindow, DesktopContextWhenEsWasAskedIsRefused) {
    GLContext::setESRequested(false);
    glfwDefaultWindowHints();
    GLContext::applyWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(16, 16, "", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    glfwMakeContextCurrent(window);
    GLContext::setESRequested(true);
    EXPECT_FALSE(GLContext::loadFunctions(glfwGetProcAddress));
    EXPECT_FALSE(GLContext::isES());
    GLContext::setESRequested(false);
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window);
}

} // namespace
