#include "render/lighting/LightProfiles.h"

#include "TestSupport.h"
#include "core/Log.h"
#include "files/project/Projects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The thirteen header numbers with the given counts and photometric type.
std::string header(const std::string& nV, const std::string& nH, const std::string& type = "1") {
    return "1 1000 1 " + nV + " " + nH + " " + type + " 1 0.5 0.5 0.2 1 1 100\n";
}

// One plane of two angles, 0 and 180 degrees: a linear ramp from c0 to c180.
std::string ramp(double c0, double c180) {
    char values[64];
    std::snprintf(values, sizeof values, "%g %g\n", c0, c180);
    return "IESNA:LM-63-2002\nTILT=NONE\n" + header("2", "1") + "0 180\n0\n" + values;
}

std::string parseError(const std::string& text) {
    LightProfiles::Table samples;
    std::string error;
    return LightProfiles::parseIes(text, samples, error) ? "" : error;
}

LightProfiles::Table parsed(const std::string& text) {
    LightProfiles::Table samples{};
    std::string error;
    EXPECT_TRUE(LightProfiles::parseIes(text, samples, error)) << error;
    return samples;
}

TEST(IesFilesTest, ErrorsInTheirOrder) {
    const std::string tilt = "IESNA:LM-63-2002\n[TEST] x\nTILT=NONE\n";
    const std::string table = "0 90\n0\n5 5\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error; // "" for success
    } cases[] = {
        {"empty", "", "not an IES (LM-63) file: no TILT line"},
        {"no TILT line", "IESNA:LM-63-2002\nTILT\n TILT=NONE\n" + header("2", "1") + table,
         "not an IES (LM-63) file: no TILT line"},
        {"external tilt file", "TILT=lamp.tlt\n" + header("2", "1") + table, "external TILT files are not supported"},
        {"commas", tilt + "1,1000,1,2,1,1,1,0.5,0.5,0.2,1,1,100\n" + table, "truncated header"},
        {"twelve numbers", tilt + "1 1000 1 2 1 1 1 0.5 0.5 0.2 1 1\n", "truncated header"},
        {"tilt block cut short", "TILT=INCLUDE\n1 3\n0 45 90\n1 1\n", "truncated header"},
        {"huge pair count", "TILT=INCLUDE\n1 1e300\n0 1\n" + header("2", "1") + table, "truncated header"},
        {"nV = 1", tilt + header("1", "1") + "0\n0\n5\n", "bad angle counts"},
        {"nV = 4097", tilt + header("4097", "1") + table, "bad angle counts"},
        {"nH = 0", tilt + header("2", "0") + table, "bad angle counts"},
        {"nH = 1e12", tilt + header("2", "1e12") + table, "bad angle counts"},
        {"counts before type", tilt + header("1", "1", "2") + table, "bad angle counts"},
        {"type B", tilt + header("2", "1", "2") + table, "only type C photometry is supported"},
        {"type A", tilt + header("2", "1", "3") + table, "only type C photometry is supported"},
        {"one value missing", tilt + header("2", "2") + "0 90\n0 90\n5 5 5\n", "truncated candela table"},
        {"not a number", tilt + header("2", "1") + "0 90\n0\n5 five\n", "truncated candela table"},
        {"infinity", tilt + header("2", "1") + "0 90\n0\n5 inf\n", "truncated candela table"},
        {"number glued to text", tilt + header("2", "1") + "0 90\n0\n5 5cd\n", "truncated candela table"},
        {"largest counts, no table", tilt + header("4096", "4096") + table, "truncated candela table"},
        {"zeros", tilt + header("2", "1") + "0 90\n0\n0 0\n", "no light in the table"},
        {"negative", tilt + header("2", "1") + "0 90\n0\n-1 -2\n", "no light in the table"},
        {"valid", tilt + header("2", "1") + table, ""},
        {"exponents and signs", tilt + header("2.0", "1e0", "+1") + "0 9.0E+01\n-0\n5e-1 +.5\n", ""},
        {"type truncated", tilt + header("2.9", "1.5", "1.99") + table, ""},
        {"no pairs", "TILT=INCLUDE\n1 0\n" + header("2", "1") + table, ""},
        {"CR line ends",
         "IESNA:LM-63-2002\r\nTILT=NONE\r\n1 1000 1 2 1 1 1 0.5 0.5 0.2 1 1 100\r\n0 90\r\n0\r\n5 5\r\n", ""},
        // Three pairs: exactly six numbers go. Three too few would make the
        // fourth header number 1 (bad angle counts).
        {"three tilt pairs", "TILT=INCLUDE\r\n1\r\n3\r\n0 45 90\r\n7 7 7\r\n" + header("2", "1") + table, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseError(c.text), c.error) << c.what;
    }
}

TEST(IesFilesTest, ResampledShapes) {
    // nV = 2: a straight ramp over the angle, the same for one plane and for
    // three planes of the same mean.
    const auto one = parsed(ramp(0, 10));
    const auto three = parsed("TILT=NONE\n" + header("2", "3") + "0 180\n0 90 180\n0 3\n0 6\n0 21\n");
    for (int j = 0; j < 256; ++j) {
        EXPECT_NEAR(one[j], j / 255.0, 1e-6) << j;
        EXPECT_NEAR(three[j], one[j], 1e-6) << j;
    }
    EXPECT_EQ(one[255], 1.0f);

    // The last two angles equal: sample 255 takes the mean at the second to
    // last angle (t = 0), not the last value.
    const auto equal = parsed("TILT=NONE\n" + header("4", "1") + "0 90 180 180\n0\n8 2 4 100\n");
    EXPECT_EQ(equal[0], 1.0f);
    EXPECT_EQ(equal[255], 0.5f);

    // Measured over one hemisphere: dark from sample 128 (90.4 degrees) on;
    // sample 127 (89.6 degrees) between the last two angles.
    const auto hemisphere = parsed("TILT=NONE\n" + header("4", "2") + "0 30 60 90\n0 90\n10 8 5 2\n10 8 5 2\n");
    EXPECT_EQ(hemisphere[0], 1.0f);
    const double a = 127 * 180.0 / 255.0;
    EXPECT_NEAR(hemisphere[127], (5 + (a - 60) / 30 * (2 - 5)) / 10, 1e-6);
    for (int j = 128; j < 256; ++j) {
        ASSERT_EQ(hemisphere[j], 0.0f) << j;
    }

    // Measured from 90 to 180 degrees: the other half is dark.
    const auto lower = parsed("TILT=NONE\n" + header("2", "1") + "90 180\n0\n1 1\n");
    EXPECT_EQ(lower[127], 0.0f);
    EXPECT_EQ(lower[128], 1.0f);
}

// The library: folders under a temporary engine folder and project.
class IesLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::clear();
        fs::create_directories(engine);
        fs::create_directories(project);
        ASSERT_TRUE(Projects::setEngineDir(engine.string()));
    }
    void TearDown() override {
        Projects::setEngineDir("");
        LightProfiles::setContentRoot(".");
    }

    void write(const fs::path& path, const std::string& text) { ASSERT_TRUE(TestSupport::writeFile(path, text)); }

    /// The names after a fresh load of `root`.
    std::vector<std::string> load(const fs::path& root) {
        LightProfiles::setContentRoot(root.string());
        return LightProfiles::names();
    }

    /// The library's log lines since the test began.
    std::vector<std::string> skipped() {
        std::vector<std::string> lines;
        for (const Log::Entry& entry : Log::snapshot()) {
            if (entry.category == "LogRender" && entry.message.rfind("IES profile ", 0) == 0) {
                EXPECT_EQ(entry.verbosity, 0);
                lines.push_back(entry.message);
            }
        }
        return lines;
    }

    TestSupport::TempDir temp;
    fs::path engine = temp.path() / "engine";
    fs::path project = temp.path() / "project";
};

TEST_F(IesLibraryTest, FilesOfTheProject) {
    const fs::path folder = project / "assets" / "ies";
    write(folder / "Accent_Spot_12deg.ies", ramp(10, 0));
    write(folder / "Upper.IES", ramp(1, 1));
    write(folder / "sub" / "Deep.ies", ramp(1, 1));
    write(folder / ".ies", ramp(1, 1));
    write(folder / "notes.txt", ramp(1, 1));
    fs::create_symlink(folder / "missing", folder / "Gone.ies");
    write(project / "Content" / "IES" / "Content.ies", ramp(1, 1));
    write(project / "IES" / "Shadowed.ies", ramp(1, 1)); // Content/IES exists: not searched

    const auto names = load(project);
    const std::vector<std::string> expected = {"Accent_Spot_12deg (.ies)", "Upper (.ies)", "Content (.ies)"};
    ASSERT_EQ(names.size(), 6 + expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin() + 6, names.end()), expected);
    EXPECT_EQ(LightProfiles::indexOf("Accent_Spot_12deg (.ies)"), 6);
    EXPECT_EQ(LightProfiles::table(6), parsed(ramp(10, 0)));
    EXPECT_EQ(skipped(),
              std::vector<std::string>{"IES profile Gone.ies skipped: not an IES (LM-63) file: no TILT line"});
}

TEST_F(IesLibraryTest, EngineFileFirstUnlessItFails) {
    write(engine / "assets" / "ies" / "Same.ies", ramp(1, 2));
    write(project / "assets" / "ies" / "Same.ies", ramp(2, 1));
    auto names = load(project);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[6], "Same (.ies)");
    EXPECT_EQ(LightProfiles::table(6)[0], 0.5f);
    EXPECT_TRUE(skipped().empty());

    write(engine / "assets" / "ies" / "Same.ies", "TILT=NONE\n" + header("2", "1", "2") + "0 180\n0\n1 2\n");
    names = load(project);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[6], "Same (.ies)");
    EXPECT_EQ(LightProfiles::table(6)[0], 1.0f);
    EXPECT_EQ(skipped(), std::vector<std::string>{"IES profile Same.ies skipped: only type C photometry is supported"});
}

// The content root named differently from the engine folder but the same
// folder: its files are listed once (a failing file is logged once).
TEST_F(IesLibraryTest, EngineFolderAsContentRoot) {
    write(engine / "assets" / "ies" / "A.ies", ramp(1, 1));
    write(engine / "assets" / "ies" / "Broken.ies", "TILT=NONE\n");
    const auto names = load(engine / "assets" / "..");
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[6], "A (.ies)");
    EXPECT_EQ(skipped(), std::vector<std::string>{"IES profile Broken.ies skipped: truncated header"});
}

// 30 files: the first 26 in search order fill the list to 32; the rest,
// a failing one among them, are ignored without a message.
TEST_F(IesLibraryTest, AtMost32Profiles) {
    char name[16];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "E%02d.ies", i);
        write(engine / "assets" / "ies" / name, ramp(1, i));
    }
    for (int i = 0; i < 20; ++i) {
        std::snprintf(name, sizeof name, "P%02d.ies", i);
        write(project / "assets" / "ies" / name, ramp(1, i));
    }
    write(project / "assets" / "ies" / "P99.ies", "broken");
    const auto names = load(project);
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names[6], "E00 (.ies)");
    EXPECT_EQ(names[15], "E09 (.ies)");
    EXPECT_EQ(names[16], "P00 (.ies)");
    EXPECT_EQ(names[31], "P15 (.ies)");
    EXPECT_TRUE(skipped().empty());
}

} // namespace
