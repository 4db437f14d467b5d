// The generated folder as a whole: two generations give the same files and bytes, nothing is written outside
// the folder, the marks the program looks for exist, and every file of a known kind reads back (JSON parses,
// fonts rasterise).

#include "GameFolderFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace fs = std::filesystem;

TEST_F(GameFolderTest, TwoGenerationsGiveTheSameBytesAndNothingOutside) {
    TestSupport::TempDir second, workingFolder;
    ASSERT_EQ(GameFolder::run((second.path() / "game").string(), workingFolder.path().string()), 0);
    EXPECT_TRUE(fs::is_empty(workingFolder.path())) << "nothing is written outside the folder";
    std::map<std::string, std::string> a = GameFolder::hashList(folder()), b = GameFolder::hashList(second.path() / "game");
    EXPECT_GT(a.size(), 3u);
    EXPECT_EQ(a, b);
    // A run over an existing folder changes nothing.
    ASSERT_EQ(GameFolder::run((second.path() / "game").string(), workingFolder.path().string()), 0);
    EXPECT_EQ(GameFolder::hashList(second.path() / "game"), a);
}

TEST_F(GameFolderTest, TheProgramFindsTheFolder) {
    EXPECT_TRUE(fs::is_directory(folder() / "Levels"));
    EXPECT_TRUE(fs::is_directory(folder() / "assets/tavrok"));
    EXPECT_TRUE(fs::is_directory(folder() / "assets/sounds"));
}

TEST_F(GameFolderTest, EveryJsonFileParses) {
    for (const auto& [path, hash] : GameFolder::hashList(folder())) {
        if (path.size() < 5 || (path.substr(path.size() - 5) != ".json" && path.substr(path.size() - 7) != ".klevel"))
            continue;
        nlohmann::json document = nlohmann::json::parse(TestSupport::readFile(folder() / path), nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << path;
    }
}

TEST_F(GameFolderTest, FontsRasteriseTheTitle) {
    for (const char* path : {"assets/fonts/Roboto-Medium.ttf", "assets/tavrok/fonts/LilitaOne-Regular.ttf",
                             "assets/fonts/Inter-Regular.otf"}) {
        std::string bytes = TestSupport::readFile(folder() / path);
        ASSERT_FALSE(bytes.empty()) << path;
        stbtt_fontinfo font;
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        ASSERT_TRUE(stbtt_InitFont(&font, data, stbtt_GetFontOffsetForIndex(data, 0))) << path;
        float scale = stbtt_ScaleForPixelHeight(&font, 32);
        long inked = 0;
        for (const char* c = "KELMOR TAVROK"; *c; ++c) {
            int w = 0, h = 0;
            unsigned char* glyph = stbtt_GetCodepointBitmap(&font, 0, scale, *c, &w, &h, nullptr, nullptr);
            for (int i = 0; i < w * h; ++i)
                inked += glyph[i] > 128;
            stbtt_FreeBitmap(glyph, nullptr);
            if (*c != ' ') {
                EXPECT_GT(w * h, 0) << path << " '" << *c << "'";
            }
        }
        EXPECT_GT(inked, 500) << path;
    }
    for (const char* licence : {"assets/fonts/Roboto-LICENSE.txt", "assets/tavrok/fonts/Comfortaa-LICENSE.txt",
                                "assets/fonts/Inter-LICENSE.txt"})
        EXPECT_NE(TestSupport::readFile(folder() / licence).find("icense"), std::string::npos) << licence;
}
