#include "ProgramTestFixture.h"

using namespace ProgramTests;

namespace {

// The driver keeps a disk cache of its own, which would make the compile of
// the uncached and cold starts a cache hit too: it is off for this program,
// set before the first context exists.
const bool driverCacheOff = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

// A fragment source of some weight, different for every i.
std::string heavyFragment(int i) {
    std::string source = "uniform float uScale = 1.0;\nout vec4 oColor;\n";
    source += "vec3 shade(vec3 p) {\n    vec3 c = p;\n";
    for (int k = 0; k < 24; ++k) {
        source += "    c = fract(c * " + std::to_string(k + 2) + ".5 + vec3(" + std::to_string(i) + ".0, c.zx));\n";
    }
    source += "    return c;\n}\nvoid main() { oColor = vec4(shade(gl_FragCoord.xyz * 0.01) * uScale, 1.0); }\n";
    return source;
}

// Start time of a set of programs: compiled (cache off), compiled and saved
// (cold cache), and loaded in a new context (warm cache); warm-up level 2, so
// every program has also drawn once. Prints the numbers.
TEST_F(DesktopProgramTest, SecondStartIsFasterWithTheCache) {
    ASSERT_TRUE(driverCacheOff);
    ASSERT_TRUE(GL::programBinariesAvailable());
    constexpr int kPrograms = 6;
    auto startAll = [&](const char* label) {
        GL::beginShaderStart();
        std::vector<unsigned> programs;
        for (int i = 0; i < kPrograms; ++i) {
            programs.push_back(GL::buildProgram(kVertex, heavyFragment(i), "Heavy"));
        }
        const GL::ShaderStats report = GL::finishShaderStart(label);
        for (unsigned p : programs) {
            EXPECT_NE(p, 0u);
            glDeleteProgram(p);
        }
        return report;
    };
    setenv("KELMOR_GL_WARMUP", "2", 1);
    setenv("KELMOR_SHADER_CACHE", "0", 1);
    GL::startShaders();
    const GL::ShaderStats uncached = startAll("no cache");
    unsetenv("KELMOR_SHADER_CACHE");
    GL::startShaders();
    const GL::ShaderStats cold = startAll("cold cache");
    EXPECT_EQ(cold.saved, kPrograms);

    // A new context stands in for the next run of the program.
    context_.destroy();
    GLContext::HeadlessDesc desc;
    std::string error;
    ASSERT_TRUE(context_.create(desc, error)) << error;
    ASSERT_TRUE(GLContext::loadFunctions(GLContext::HeadlessContext::procAddress));
    GL::startShaders();
    const GL::ShaderStats warm = startAll("warm cache");
    unsetenv("KELMOR_GL_WARMUP");
    EXPECT_EQ(warm.fromCache, kPrograms);
    EXPECT_EQ(warm.compiled, 0);
    EXPECT_EQ(warm.warmedUp, kPrograms);
    EXPECT_LT(warm.compileMs, cold.compileMs);
    std::printf("[timing] %d programs: no cache %.1f ms (+ warm-up %.1f ms), cold cache %.1f ms (+ %.1f ms), "
                "second start from the cache %.1f ms (+ %.1f ms)\n",
                kPrograms, uncached.compileMs, uncached.warmupMs, cold.compileMs, cold.warmupMs, warm.compileMs,
                warm.warmupMs);
}

} // namespace
