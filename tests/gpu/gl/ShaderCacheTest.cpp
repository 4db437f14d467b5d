#include "gpu/gl/ShaderCache.h"
#include "gpu/gl/ProgramCache.h"
#include "gpu/gl/ShaderStart.h"

#include "TestSupport.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Sets or unsets one variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            hadOld_ = true;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (hadOld_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

TEST(ShaderSettingsTest, VariablesAreReadByTheirRules) {
    struct Case {
        const char* variable;
        const char* value;
        bool (*check)(const GL::ShaderSettings&);
    };
    const Case cases[] = {
        {"KELMOR_GL_WARMUP", "7", [](const GL::ShaderSettings& s) { return s.warmup == 2; }},
        {"KELMOR_GL_WARMUP", "-3", [](const GL::ShaderSettings& s) { return s.warmup == 0; }},
        {"KELMOR_GL_WARMUP", "many", [](const GL::ShaderSettings& s) { return s.warmup == 0; }},
        {"KELMOR_GL_WARMUP", "", [](const GL::ShaderSettings& s) { return s.warmup == 1; }},
        {"KELMOR_GL_COMPILER_THREADS", "100", [](const GL::ShaderSettings& s) { return s.threads == 64; }},
        {"KELMOR_GL_COMPILER_THREADS", "Default",
         [](const GL::ShaderSettings& s) { return s.threadsDefault && s.threads == 0; }},
        {"KELMOR_GL_COMPILER_THREADS", "dEfault",
         [](const GL::ShaderSettings& s) { return !s.threadsDefault && s.threads == 0; }},
        {"KELMOR_SHADER_CACHE_MAX_MB", "0", [](const GL::ShaderSettings& s) { return s.maxBytes == 1048576u; }},
        {"KELMOR_SHADER_CACHE_MAX_MB", "10000",
         [](const GL::ShaderSettings& s) { return s.maxBytes == 4096ull * 1048576u; }},
        {"KELMOR_SHADER_CACHE", "Off", [](const GL::ShaderSettings& s) { return s.cacheEnabled; }},
        {"KELMOR_SHADER_CACHE", "no", [](const GL::ShaderSettings& s) { return !s.cacheEnabled; }},
        {"KELMOR_GL_SERIAL", "false", [](const GL::ShaderSettings& s) { return !s.serial; }},
        {"KELMOR_GL_SERIAL", "FALSE", [](const GL::ShaderSettings& s) { return s.serial; }},
        {"KELMOR_SHADER_CACHE_DIR", "/tmp/x", [](const GL::ShaderSettings& s) { return s.dir == "/tmp/x"; }},
    };
    for (const Case& c : cases) {
        ScopedEnv env(c.variable, c.value);
        EXPECT_TRUE(c.check(GL::readShaderSettings())) << c.variable << "=" << c.value;
    }
    const GL::ShaderSettings defaults;
    EXPECT_EQ(defaults.maxBytes, 67108864u);
}

TEST(ShaderSettingsTest, EsIsToldByTheVersionText) {
    EXPECT_TRUE(GL::detail::versionIsES("OpenGL ES"));
    EXPECT_TRUE(GL::detail::versionIsES("OpenGL ES 3.2 Mesa 25.0"));
    EXPECT_FALSE(GL::detail::versionIsES("OpenGL "));
    EXPECT_FALSE(GL::detail::versionIsES("4.5 (Core Profile) Mesa"));
}

TEST(ShaderSourceTest, DesktopSourcesGetAVersionLineOnlyWhenTheyLackOne) {
    const std::string versioned = "\n\n  #version 430 core\nvoid main() {}\n";
    EXPECT_EQ(ShaderCache::adapt(versioned, false, nullptr), versioned);
    std::vector<GL::UniformInit> inits(1);
    const std::string plain = "uniform float uTurbFrequency = 1.3;\nvoid main() {}\n";
    EXPECT_EQ(ShaderCache::adapt(plain, false, &inits), "#version 410 core\n#line 2\n" + plain);
    EXPECT_EQ(inits.size(), 1u); // untouched on desktop
    EXPECT_EQ(ShaderCache::adapt("", false, nullptr), "#version 410 core\n#line 2\n");
}

TEST(ShaderSourceTest, EsSourcesLoseTheirVersionLineAndInitialisers) {
    std::vector<GL::UniformInit> inits;
    const std::string source = "  #version 430 core\n"
                               "uniform float uTurbFrequency = 1.3;\n"
                               "  uniform vec2 uSubUV = vec2(1.0); // two\n"
                               "uniform vec3 uRow = vec3(-1.5, .25f, 2); uniform float uB = 2.0;\n"
                               "uniform uNoType = 3.0;\n"
                               "uniform float uPlain;\n";
    const std::string out = ShaderCache::adapt(source, true, &inits);
    const std::string head = "#version 320 es\n";
    ASSERT_EQ(out.compare(0, head.size(), head), 0);
    const size_t line = out.find("#line 2\n");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(line, head.size() + 701);
    EXPECT_NE(out.find("#define KELMOR_GLES 1\n#line 2\n"), std::string::npos);
    EXPECT_EQ(out.substr(line + 8), "uniform float uTurbFrequency;\n"
                                    "  uniform vec2 uSubUV; // two\n"
                                    "uniform vec3 uRow; uniform float uB = 2.0;\n"
                                    "uniform uNoType = 3.0;\n"
                                    "uniform float uPlain;\n");
    ASSERT_EQ(inits.size(), 3u);
    EXPECT_EQ(inits[0].type, "float");
    EXPECT_EQ(inits[0].name, "uTurbFrequency");
    EXPECT_EQ(inits[0].values, std::vector<float>{1.3f});
    EXPECT_EQ(inits[1].type, "vec2");
    EXPECT_EQ(inits[1].values, std::vector<float>{1.0f});
    EXPECT_EQ(inits[2].name, "uRow");
    EXPECT_EQ(inits[2].values, (std::vector<float>{-1.5f, 0.25f, 2.0f}));

    // No version line: the whole source is the body.
    EXPECT_EQ(ShaderCache::adapt("void main() {}", true, nullptr).substr(head.size() + 701 + 8), "void main() {}");
}

TEST(ProgramCacheTest, KeysDependOnEveryInput) {
    const ProgramCache::StageList stages = {{0x8B31, "vertex"}, {0x8B30, "fragment"}};
    const std::string k = ProgramCache::key(stages, "Mesa", "llvmpipe", "4.5");
    EXPECT_EQ(k.size(), 32u);
    EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(k, ProgramCache::key(stages, "Mesa", "llvmpipe", "4.5"));
    EXPECT_NE(k, ProgramCache::key(stages, "Mesa", "llvmpipe", "4.6"));
    EXPECT_NE(k, ProgramCache::key({{0x8B31, "vertex"}, {0x8B30, "fragmenT"}}, "Mesa", "llvmpipe", "4.5"));
    EXPECT_NE(k, ProgramCache::key({{0x8B31, "vertex"}, {0x8DD9, "fragment"}}, "Mesa", "llvmpipe", "4.5"));
    // Moving a byte from one string to the next changes the key (NULs and lengths are hashed).
    EXPECT_NE(ProgramCache::key({}, "ab", "c", "d"), ProgramCache::key({}, "a", "bc", "d"));
    EXPECT_NE(ProgramCache::key({{1, "ab"}, {1, ""}}, "", "", ""), ProgramCache::key({{1, "a"}, {1, "b"}}, "", "", ""));
    // Hash A alone is FNV-1a 64 of the byte sequence.
    std::string bytes("Kelmor Engine program binary 1\0\0\0\0", 34);
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h = (h ^ c) * 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    EXPECT_EQ(ProgramCache::key({}, "", "", "").substr(0, 16), hex);
}

TEST(ProgramCacheTest, FilesAreCheckedInEveryField) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string file = ProgramCache::encodeFile(0x1234, "binary!", key);
    ASSERT_EQ(file.size(), 64u + 7);
    EXPECT_EQ(file.substr(0, 8), "KELMORPB");
    uint32_t format = 0;
    std::string binary;
    ASSERT_TRUE(ProgramCache::decodeFile(file, key, format, binary));
    EXPECT_EQ(format, 0x1234u);
    EXPECT_EQ(binary, "binary!");

    auto damaged = [&](size_t offset) {
        std::string copy = file;
        copy[offset] ^= 1;
        return copy;
    };
    const std::string refused[] = {
        file.substr(0, 63), // short
        damaged(0), // magic
        damaged(8), // version
        damaged(16), // length
        damaged(24), // hash
        damaged(40), // key field
        damaged(66), // binary
        file + "x", // trailing byte
        ProgramCache::encodeFile(0x1234, "", key), // empty binary: exactly 64 bytes
    };
    for (const std::string& bad : refused) {
        EXPECT_FALSE(ProgramCache::decodeFile(bad, key, format, binary)) << bad.size();
    }
    EXPECT_FALSE(ProgramCache::decodeFile(file, "0123456789abcdef0123456789abcdee", format, binary));
    EXPECT_FALSE(ProgramCache::decodeFile(file, key.substr(0, 31), format, binary));
}

class ProgramCacheFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GL::detail::mutableSettings();
        GL::detail::mutableSettings().dir = dir_.path().string();
    }
    void TearDown() override { GL::detail::mutableSettings() = saved_; }

    fs::path put(const std::string& name, size_t bytes, int ageSeconds) {
        const fs::path path = dir_.path() / name;
        TestSupport::writeFile(path, std::string(bytes, 'x'));
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
        return path;
    }

    TestSupport::TempDir dir_;
    GL::ShaderSettings saved_;
};

std::string hexName(int i) {
    char text[33];
    std::snprintf(text, sizeof text, "%032x", i);
    return text;
}

TEST_F(ProgramCacheFolderTest, ListingKeepsOnlyCacheAndTemporaryFiles) {
    put(hexName(1) + ".bin", 10, 0);
    put(hexName(2) + ".bin.tmp77-1", 20, 0);
    put(hexName(3) + ".bak", 30, 0);
    put("0000000000000000000000000000000A.bin", 40, 0);
    put(hexName(4) + ".binx", 50, 0);
    fs::create_directory(dir_.path() / (hexName(5) + ".bin"));
    auto files = ProgramCache::listFiles();
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.kind < b.kind; });
    EXPECT_EQ(files[0].kind, 1);
    EXPECT_EQ(files[0].size, 10u);
    EXPECT_EQ(files[1].kind, 2);
    EXPECT_EQ(ProgramCache::folderBytes(), 30u);
    EXPECT_EQ(ProgramCache::folderText(), dir_.path().string());
}

TEST_F(ProgramCacheFolderTest, PruneDeletesOldTemporariesThenOldestFiles) {
    GL::detail::mutableSettings().maxBytes = 1048576;
    put(hexName(1) + ".bin", 300 * 1024, 400);
    put(hexName(2) + ".bin", 300 * 1024, 100);
    put(hexName(3) + ".bin", 300 * 1024, 300);
    put(hexName(4) + ".bin", 300 * 1024, 200);
    put(hexName(5) + ".bin.tmp1-1", 100, 59 * 60);
    put(hexName(6) + ".bin.tmp1-2", 100, 61 * 60);
    Log::clear();
    EXPECT_EQ(ProgramCache::prune(786432), 3); // one old temporary file, then the two oldest cache files
    EXPECT_FALSE(fs::exists(dir_.path() / (hexName(1) + ".bin")));
    EXPECT_FALSE(fs::exists(dir_.path() / (hexName(3) + ".bin")));
    EXPECT_TRUE(fs::exists(dir_.path() / (hexName(2) + ".bin")));
    EXPECT_TRUE(fs::exists(dir_.path() / (hexName(5) + ".bin.tmp1-1")));
    EXPECT_FALSE(fs::exists(dir_.path() / (hexName(6) + ".bin.tmp1-2")));
    bool logged = false;
    for (const Log::Entry& e : Log::snapshot()) {
        logged |=
            e.message == "Program cache: 3 old files removed (" + dir_.path().string() + " is at its limit of 1.0 MB)";
    }
    EXPECT_TRUE(logged);

    EXPECT_EQ(ProgramCache::clear(), 3);
    EXPECT_TRUE(ProgramCache::listFiles().empty());
}

TEST_F(ProgramCacheFolderTest, DefaultFolderFollowsTheEnvironment) {
    GL::detail::mutableSettings().dir.clear();
    {
        ScopedEnv local("LOCALAPPDATA", "/data/local");
        EXPECT_EQ(ProgramCache::folder(), fs::path("/data/local/Kelmor Engine/ShaderCache"));
    }
    ScopedEnv local("LOCALAPPDATA", nullptr);
    ScopedEnv data("XDG_DATA_HOME", "/data/xdg");
    EXPECT_EQ(ProgramCache::folder(), fs::path("/data/xdg/Kelmor Engine/ShaderCache"));
    EXPECT_EQ(ProgramCache::fileText(hexName(1)), "/data/xdg/Kelmor Engine/ShaderCache/" + hexName(1) + ".bin");
}

} // namespace
