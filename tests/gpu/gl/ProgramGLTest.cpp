#include "ProgramTestFixture.h"

namespace fs = std::filesystem;
using namespace ProgramTests;

namespace {

TEST_F(DesktopProgramTest, StartLineTellsWhatTheDriverOffers) {
    EXPECT_FALSE(GL::isGLES());
    EXPECT_TRUE(logged("Shader start on "));
    EXPECT_NE(GL::compilerThreadsText(), "not asked yet");
    std::printf("[driver] binary formats: %d; compiler threads: %s\n", GL::detail::driverFacts().binaryFormatCount,
                GL::compilerThreadsText().c_str());
    if (!GL::programBinariesAvailable()) {
        EXPECT_TRUE(logged("Shader start on ") &&
                    Log::snapshot().back().message.find("program cache off (this driver gives no program binaries)") !=
                        std::string::npos);
    }
    setenv("KELMOR_SHADER_CACHE", "no", 1);
    GL::startShaders();
    unsetenv("KELMOR_SHADER_CACHE");
    EXPECT_NE(Log::snapshot().back().message.find("program cache off (KELMOR_SHADER_CACHE=0)"), std::string::npos);
    EXPECT_TRUE(GL::computeSupported());
}

TEST_F(DesktopProgramTest, BuildsDrawAndFailuresLeaveNothing) {
    GL::beginShaderStart();
    const unsigned program = GL::buildProgram(kVertex, kFragment, "Quad");
    ASSERT_NE(program, 0u);
    const auto pixel = drawWith(program);
    EXPECT_EQ(pixel[0], 64);
    EXPECT_EQ(pixel[1], 128);
    EXPECT_EQ(pixel[2], 255);

    EXPECT_EQ(GL::buildProgram(kVertex, "void main() { oops }", "Broken"), 0u);
    EXPECT_TRUE(logged("Broken (fragment) failed to compile:\n"));
    // A function declared but defined nowhere fails at link time.
    EXPECT_EQ(GL::buildProgram(kVertex, "out vec4 o; vec4 missing(); void main() { o = missing(); }", "Unlinked"), 0u);
    EXPECT_TRUE(logged("Unlinked failed to link:\n"));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const GL::ShaderStats report = GL::finishShaderStart("the test");
    EXPECT_EQ(report.programs, 3);
    EXPECT_EQ(report.compiled, 1);
    EXPECT_EQ(report.warmedUp, 1);
    EXPECT_TRUE(logged("Shaders (the test): COLD start - 3 programs: 0 from the cache, 1 compiled ("));
    glDeleteProgram(program);
}

TEST_F(DesktopProgramTest, WarmUpRunsEachListedProgramOnceAndKeepsState) {
    const unsigned a = GL::buildProgram(kVertex, kFragment, "A");
    const unsigned b = GL::buildProgram(kVertex, std::string(kFragment) + "\n", "B"); // another key
    GL::detail::graphicsWarmupList().push_back(a); // listed twice
    GL::detail::graphicsWarmupList().push_back(12345); // not a program
    GLint viewport[4] = {};
    glViewport(1, 2, 30, 40);
    EXPECT_EQ(GL::warmUpPrograms(), 2);
    EXPECT_TRUE(GL::detail::graphicsWarmupList().empty());
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 30);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Level 1 without serial runs nothing and still empties the lists.
    setenv("KELMOR_GL_SERIAL", "off", 1);
    GL::startShaders();
    unsetenv("KELMOR_GL_SERIAL");
    GL::detail::graphicsWarmupList().push_back(a);
    EXPECT_EQ(GL::warmUpPrograms(), 0);
    EXPECT_TRUE(GL::detail::graphicsWarmupList().empty());

    // Compute programs are dispatched on a scratch image.
    GL::startShaders();
    const unsigned compute = GL::buildComputeProgram(
        "#version 430\nlayout(local_size_x = 1) in;\nlayout(rgba16f, binding = 0) uniform image3D uImage;\n"
        "void main() { imageStore(uImage, ivec3(0), vec4(1.0)); }",
        "Compute");
    ASSERT_NE(compute, 0u);
    EXPECT_EQ(GL::detail::computeWarmupList().size(), 1u);
    EXPECT_EQ(GL::warmUpPrograms(), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (unsigned p : {a, b, compute}) {
        glDeleteProgram(p);
    }
}

TEST_F(EsProgramTest, EsBuildsApplyTheInitialisers) {
    EXPECT_TRUE(GL::isGLES());
    const unsigned program = GL::buildProgram(kVertex, kFragment, "Quad");
    ASSERT_NE(program, 0u);
    float color[3] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "uColor"), color);
    EXPECT_EQ(color[0], 0.25f);
    EXPECT_EQ(color[2], 1.0f);
    const auto pixel = drawWith(program);
    EXPECT_EQ(pixel[0], 64);
    EXPECT_EQ(pixel[1], 128);
    EXPECT_EQ(pixel[2], 255);
    glDeleteProgram(program);
    EXPECT_TRUE(GL::computeSupported());
}

std::string onlyCacheFile(const fs::path& dir) {
    std::vector<ProgramCache::CacheFile> files = ProgramCache::listFiles();
    return files.size() == 1 && files[0].kind == 1 ? files[0].path.string() : std::string();
}

// Desktop and ES: the second build of the same sources comes from the cache,
// draws the same and gets its initialisers.
template <class Fixture> void secondBuildComesFromTheCache(Fixture& test) {
    ASSERT_TRUE(GL::programBinariesAvailable()) << "this driver lists no program-binary formats";
    GL::beginShaderStart();
    bool fromCache = true;
    const unsigned first = GL::buildProgram(kVertex, kFragment, "Quad", &fromCache);
    EXPECT_FALSE(fromCache);
    EXPECT_EQ(GL::finishShaderStart("first").saved, 1);

    GL::beginShaderStart();
    const unsigned second = GL::buildProgram(kVertex, kFragment, "Quad", &fromCache);
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(fromCache);
    const GL::ShaderStats report = GL::finishShaderStart("second");
    EXPECT_EQ(report.fromCache, 1);
    EXPECT_EQ(report.compiled, 0);
    EXPECT_EQ(report.warmedUp, 0); // warm-up 1 leaves cached programs alone
    EXPECT_TRUE(logged("Shaders (second): warm start - 1 programs: 1 from the cache, 0 compiled (0 saved) in "));
    const auto pixel = test.drawWith(second);
    EXPECT_EQ(pixel[0], 64);
    EXPECT_EQ(pixel[2], 255);
    glDeleteProgram(first);
    glDeleteProgram(second);
}

TEST_F(DesktopProgramTest, SecondBuildComesFromTheCache) {
    secondBuildComesFromTheCache(*this);
}
TEST_F(EsProgramTest, SecondBuildComesFromTheCache) {
    secondBuildComesFromTheCache(*this);
}

TEST_F(DesktopProgramTest, UnusableCacheFilesAreDeletedAndReplaced) {
    ASSERT_TRUE(GL::programBinariesAvailable());
    glDeleteProgram(GL::buildProgram(kVertex, kFragment, "Quad"));
    const std::string path = onlyCacheFile(dir_.path());
    ASSERT_FALSE(path.empty());
    const std::string good = TestSupport::readFile(path);
    const std::string key = fs::path(path).stem().string();
    uint32_t format = 0;
    std::string binary;
    ASSERT_TRUE(ProgramCache::decodeFile(good, key, format, binary));
    std::string garbage(binary.size(), '\x5a');

    struct Case {
        std::string bytes;
        const char* reason;
    };
    std::string flipped = good;
    flipped.back() ^= 1;
    const Case cases[] = {
        {flipped, "the file is damaged"},
        {good.substr(0, 64), "the file is damaged"},
        {ProgramCache::encodeFile(0xdead, binary, key), "its format is not this driver's"},
        {ProgramCache::encodeFile(format, garbage, key), "the driver did not take it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_TRUE(TestSupport::writeFile(path, c.bytes));
        Log::clear();
        GL::beginShaderStart();
        bool fromCache = true;
        const unsigned program = GL::buildProgram(kVertex, kFragment, "Quad", &fromCache);
        EXPECT_NE(program, 0u);
        EXPECT_FALSE(fromCache);
        const GL::ShaderStats report = GL::finishShaderStart("retry");
        EXPECT_EQ(report.refused, 1);
        EXPECT_EQ(report.saved, 1);
        EXPECT_TRUE(logged("Program cache: " + key + ".bin was not used (" + c.reason + "): compiling instead"));
        EXPECT_TRUE(logged("Shaders (retry): COLD start - 1 programs: 0 from the cache, 1 compiled (1 saved, 1 cache "
                           "files refused) in "));
        EXPECT_EQ(TestSupport::readFile(path), good); // a fresh file took its place
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glDeleteProgram(program);
    }
}

TEST_F(DesktopProgramTest, SavesKeepTheFolderWithinItsLimit) {
    ASSERT_TRUE(GL::programBinariesAvailable());
    setenv("KELMOR_SHADER_CACHE_MAX_MB", "1", 1);
    GL::startShaders();
    unsetenv("KELMOR_SHADER_CACHE_MAX_MB");
    for (int i = 0; i < 4; ++i) {
        const fs::path old = dir_.path() / (std::string(31, '0') + std::to_string(i) + ".bin");
        TestSupport::writeFile(old, std::string(300 * 1024, 'x'));
        fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(1 + i));
    }
    Log::clear();
    const unsigned program = GL::buildProgram(kVertex, kFragment, "Quad");
    EXPECT_LE(ProgramCache::folderBytes(), 786432u);
    EXPECT_TRUE(logged("Program cache: 2 old files removed ("));
    // The two oldest went: files 3 and 2 (4 and 3 hours old).
    EXPECT_FALSE(fs::exists(dir_.path() / (std::string(31, '0') + "3.bin")));
    EXPECT_FALSE(fs::exists(dir_.path() / (std::string(31, '0') + "2.bin")));
    EXPECT_TRUE(fs::exists(dir_.path() / (std::string(31, '0') + "0.bin")));
    glDeleteProgram(program);
}

} // namespace
