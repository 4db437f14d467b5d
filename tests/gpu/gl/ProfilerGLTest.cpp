#include "gpu/gl/Profiler.h"

#include "GLTestSupport.h"

#include <glad/gl.h>

#include <chrono>
#include <thread>

namespace {

void spin(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST_F(GLTest, ProfilerTimesScopesOnBothClocks) {
    Profiler profiler;
    {
        Profiler::Scope off(profiler, "Off");
        profiler.enabled = true; // enabling late does not count the open scope
    }
    EXPECT_TRUE(profiler.entries.empty());

    profiler.beginFrame(); // first enabled frame: no frame time yet
    EXPECT_TRUE(profiler.frameTimes.empty());
    for (int frame = 0; frame < 6; ++frame) {
        {
            Profiler::Scope outer(profiler, "Outer");
            EXPECT_TRUE(outer.gpu);
            glClear(GL_COLOR_BUFFER_BIT);
            {
                Profiler::Scope inner(profiler, "Inner");
                EXPECT_FALSE(inner.gpu); // a query is already running
                spin(2);
            }
        }
        {
            Profiler::Scope again(profiler, "Outer");
            EXPECT_FALSE(again.gpu); // second opening in the frame
        }
        profiler.beginFrame();
    }
    ASSERT_EQ(profiler.stages.size(), 2u);
    EXPECT_EQ(profiler.stages[0].name, "Outer");
    EXPECT_GT(profiler.stages[0].gpuMs, 0.0f); // read back four frames late
    EXPECT_EQ(profiler.stages[1].gpuMs, 0.0f);
    EXPECT_GE(profiler.stages[1].cpuMs, 1.5f);
    EXPECT_EQ(profiler.frame, 7);
    EXPECT_EQ(profiler.frameTimes.size(), 6u);
    EXPECT_GT(profiler.frameMs, 0.0f);
    EXPECT_EQ(profiler.slowFramesMs, 0.0f); // refreshed only when the frame count is a multiple of 30
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const std::string summary = profiler.summary();
    EXPECT_EQ(summary.find("Outer "), 0u);
    EXPECT_NE(summary.find(" | Inner 0.00/"), std::string::npos);

    profiler.releaseGpu();
    EXPECT_TRUE(profiler.entries.empty());
    EXPECT_TRUE(profiler.stages.empty());
    { Profiler::Scope outer(profiler, "Outer"); }
    EXPECT_EQ(profiler.entries[0].gpuMs, 0.0f);
    profiler.releaseGpu();
}

TEST(ProfilerTest, ArithmeticOfTheAverages) {
    EXPECT_EQ(Profiler::meanOfLargest({}, 0.01f), 0.0f);
    std::vector<float> fifty(50, 1.0f);
    fifty[17] = 9.0f;
    EXPECT_EQ(Profiler::meanOfLargest(fifty, 0.01f), 9.0f);
    std::vector<float> many(600, 1.0f);
    for (int i = 0; i < 6; ++i) {
        many[i * 90] = 7.0f + i;
    }
    EXPECT_FLOAT_EQ(Profiler::meanOfLargest(many, 0.01f), 9.5f);

    Profiler profiler;
    EXPECT_EQ(profiler.summary(), "");
    profiler.stages = {{std::string(200, 'x'), 1.0f, 2.0f}, {"B", 0.5f, 0.25f}};
    const std::string summary = profiler.summary();
    EXPECT_EQ(summary, std::string(95, 'x') + " | B 0.50/0.25");
    profiler.frameMs = 2.0f;
    EXPECT_EQ(profiler.untrackedMs(), 0.0f);
    EXPECT_FLOAT_EQ(profiler.cpuTotalMs(), 2.25f);
    profiler.frameMs = 3.0f;
    EXPECT_FLOAT_EQ(profiler.untrackedMs(), 0.75f);

    // The frame-time ring never grows past 600; the 601st overwrites slot 0.
    profiler.enabled = true;
    profiler.frameTimes.assign(600, 1.0f);
    profiler.frameTimeCursor = 0;
    profiler.hasLastFrame = true;
    profiler.frame = 5;
    profiler.beginFrame();
    EXPECT_EQ(profiler.frameTimes.size(), 600u);
    EXPECT_EQ(profiler.frameTimeCursor, 1);
    EXPECT_EQ(profiler.slowFramesMs, 0.0f); // frame 5 is no multiple of 30
}

} // namespace
