// UI text: UTF-8 routines, fonts with their fallbacks and the glyph atlas, metrics against HarfBuzz, measuring with
// line breaks, and the rich-text markup.

#include "UiTestSupport.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "core/Log.h"
#include "ui/Widget.h"

#include <hb-ot.h>
#include <hb.h>

#include <gtest/gtest.h>

namespace {

class TextTest : public UiTest::FolderTest {};

TEST(Utf8, DecodeEncodeAndStepBack) {
    struct Case {
        std::string text;
        std::vector<std::uint32_t> codePoints;
    };
    const Case cases[] = {
        {"A\xC3\xA9", {0x41, 0xE9}},
        {"\xE2" "A", {0xFFFD, 0x41}},
        {"\x80", {0xFFFD}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xE4\xB8", {0xFFFD}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> got;
        for (std::size_t p = 0; p < c.text.size();) got.push_back(UI::decodeUtf8(c.text, p));
        EXPECT_EQ(got, c.codePoints);
    }
    std::string encoded;
    UI::appendUtf8(encoded, 0xE9);
    EXPECT_EQ(encoded, "\xC3\xA9");
    encoded.clear();
    UI::appendUtf8(encoded, 0x1F600);
    EXPECT_EQ(encoded, "\xF0\x9F\x98\x80");
    EXPECT_EQ(UI::previousUtf8("a\xC3\xA9", 3), 1u);
    EXPECT_EQ(UI::previousUtf8("a", 0), 0u);
}

TEST_F(TextTest, DefaultPathAndEmptyShareOneHandleAndAMissingFontFallsBackOnce) {
    const int empty = UI::Fonts::handleFor("");
    ASSERT_NE(empty, 0);
    EXPECT_EQ(UI::Fonts::handleFor(UI::Fonts::kDefaultFont), empty);
    EXPECT_EQ(UI::Fonts::handleFor("fonts/nothing.ttf"), empty);
    EXPECT_EQ(UI::Fonts::handleFor("fonts/nothing.ttf"), empty);
    EXPECT_EQ(TestSupport::countLogged("Font fonts/nothing.ttf could not be read: the default font is used"), 1);
    EXPECT_EQ(UI::Fonts::get(2), nullptr);
}

TEST_F(TextTest, WithoutAnyFontTextMeasuresByLines) {
    UiTest::useFolder(dir.path().string(), false);
    EXPECT_EQ(UI::Fonts::handleFor(""), 0);
    EXPECT_FLOAT_EQ(UI::lineHeightFor("", 20.0f), 20.0f);
    const glm::vec2 size = UI::measureText("", 20.0f, "ab\ncd", 0.0f);
    EXPECT_EQ(size, glm::vec2(0.0f, 40.0f));
    EXPECT_EQ(TestSupport::countLogged("The default font assets/fonts/Inter-Regular.otf could not be read"), 1);
    EXPECT_FALSE(UI::Fonts::glyph(0, 20, 'A').hasBitmap);
}

TEST_F(TextTest, GlyphSizesAreClampedAndTheAtlasPacksRows) {
    const int font = UI::Fonts::handleFor("");
    const std::uint64_t before = UI::Fonts::atlasGeneration();
    const UI::Glyph& big = UI::Fonts::glyph(font, 300, 'W');
    EXPECT_EQ(&big, &UI::Fonts::glyph(font, 200, 'W'));
    EXPECT_TRUE(big.hasBitmap);
    EXPECT_EQ(UI::Fonts::atlasGeneration(), before + 1);
    EXPECT_FLOAT_EQ(big.texMin.x, 1.0f / 2048.0f);
    EXPECT_FLOAT_EQ(big.texMin.y, 1.0f / 2048.0f);
    EXPECT_EQ(&UI::Fonts::glyph(font, 1, 'A'), &UI::Fonts::glyph(font, 4, 'A'));
    const UI::Glyph& space = UI::Fonts::glyph(font, 40, ' ');
    EXPECT_FALSE(space.hasBitmap);
    EXPECT_GT(space.advance, 0.0f);
    // Fill a row until a glyph no longer fits: it starts the next row at x = 1 below the tallest plus one texel.
    float tallest = 0.0f;
    float lastTop = big.texMin.y;
    for (std::uint32_t c = 0x21; c < 0x7F; ++c) {
        const UI::Glyph& g = UI::Fonts::glyph(font, 200, c);
        if (!g.hasBitmap) continue;
        if (g.texMin.y != lastTop) {
            EXPECT_FLOAT_EQ(g.texMin.x, 1.0f / 2048.0f);
            EXPECT_FLOAT_EQ(g.texMin.y * 2048.0f, lastTop * 2048.0f + tallest + 1.0f);
            return;
        }
        tallest = std::max(tallest, (g.texMax.y - g.texMin.y) * 2048.0f);
        EXPECT_LE(g.texMax.x * 2048.0f, 2047.0f);
    }
    ADD_FAILURE() << "the glyphs never started a second row";
}

TEST_F(TextTest, MissingGlyphsMeasureAsQuestionMark) {
    const int font = UI::Fonts::handleFor("");
    EXPECT_FLOAT_EQ(UI::Fonts::advance(font, 20, 0x4E2D), UI::Fonts::advance(font, 20, '?'));
    UI::Font* loaded = UI::Fonts::get(font);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->glyphIndex(0x09), 0);
    EXPECT_NE(loaded->glyphIndex(0x4E2D), 0);
}

TEST_F(TextTest, LinesAndWrapping) {
    std::vector<UI::TextLine> lines;
    const float lh = UI::lineHeightFor("", 20);
    EXPECT_EQ(UI::measureText("", 20, "", 0, &lines), glm::vec2(0.0f, lh));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].end, 0u);

    struct Case {
        std::string text;
        float wrap;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> lines;
    };
    const float word = UI::measureText("", 20, "hello", 0).x;
    const float both = UI::measureText("", 20, "hello world", 0).x;
    const float a = UI::measureText("", 20, "a", 0).x;
    const float aSpace = UI::measureText("", 20, "a ", 0).x;
    const float aSpaceSpace = UI::measureText("", 20, "a  ", 0).x;
    const Case cases[] = {
        {"ab\n", 0, {{0, 2}, {3, 3}}},
        {"a\r\nb", 0, {{0, 2}, {3, 4}}},
        {"hello world", (word + both) / 2, {{0, 5}, {6, 11}}},
        {"a  b", (aSpaceSpace + aSpaceSpace + a) / 2, {{0, 2}, {3, 4}}},
        {"aaaaaa", a * 2.5f, {{0, 2}, {2, 4}, {4, 6}}},
    };
    for (const Case& c : cases) {
        const glm::vec2 size = UI::measureText("", 20, c.text, c.wrap, &lines);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const UI::TextLine& line : lines) got.emplace_back(line.start, line.end);
        EXPECT_EQ(got, c.lines) << c.text;
        EXPECT_FLOAT_EQ(size.y, lh * static_cast<float>(c.lines.size())) << c.text;
    }
    UI::measureText("", 20, "hello world", (word + both) / 2, &lines);
    EXPECT_FLOAT_EQ(lines[0].width, word);
    UI::measureText("", 20, "a  b", (aSpaceSpace + aSpaceSpace + a) / 2, &lines);
    EXPECT_FLOAT_EQ(lines[0].width, aSpace);
    UI::measureText("", 20, "W", 1.0f, &lines);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(TextTest, RichTextRunsAndMeasure) {
    auto w = UI::defaultWidget(UI::RichText);
    w->color = {1, 1, 1, 0.5f};
    std::vector<UI::RichRun> runs = UI::parseRichText(*w);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "Rich ");
    EXPECT_EQ(runs[1].text, "Text");
    EXPECT_FLOAT_EQ(runs[1].color[1], 0.8f);
    EXPECT_FLOAT_EQ(runs[1].color[2], 0.2f);
    EXPECT_FLOAT_EQ(runs[1].color[3], 0.5f);

    struct Case {
        std::string text;
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {"a<b>b</b>c", {"a", "b", "c"}},
        {"a</></>b", {"a", "b"}},
        {"x<big>y", {"x<big>y"}},
        {"x<c=#zz>y", {"x<c=#zz>y"}},
        {"x<c=#ff0000", {"x<c=#ff0000"}},
        {"a<br>b", {"a", "", "b"}},
        {"a\nb", {"a", "", "b"}},
        {"<>", {"<>"}},
    };
    for (const Case& c : cases) {
        w->text = c.text;
        std::vector<std::string> got;
        for (const UI::RichRun& run : UI::parseRichText(*w)) got.push_back(run.text);
        EXPECT_EQ(got, c.runs) << c.text;
    }
    w->text = "<c=ff000080>r</>";
    runs = UI::parseRichText(*w);
    EXPECT_NEAR(runs[0].color[3], 0.50196f, 1e-5f);
    w->text = "<c=#f00>r";
    runs = UI::parseRichText(*w);
    EXPECT_NEAR(runs[0].color[1], 0.0588f, 1e-4f);
    EXPECT_FLOAT_EQ(runs[0].color[0], 0.0f);

    w->fontSize = 20;
    w->text = "<s=40>a</>b";
    EXPECT_FLOAT_EQ(UI::measureRichText(*w).y, UI::lineHeightFor("", 40));
    w->text = "a<br><br>b";
    EXPECT_FLOAT_EQ(UI::measureRichText(*w).y, 3 * UI::lineHeightFor("", 20));
    w->text = "";
    EXPECT_EQ(UI::measureRichText(*w), glm::vec2(0.0f));
}

// Advances and kerning in font units against HarfBuzz shaping pairs with only "kern" on.
void compareWithHarfBuzz(const char* path, int handle) {
    hb_blob_t* blob = hb_blob_create_from_file(path);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const int units = static_cast<int>(hb_face_get_upem(face));
    hb_font_set_scale(font, units, units);
    UI::Font* ours = UI::Fonts::get(handle);
    ASSERT_NE(ours, nullptr);
    const float size = static_cast<float>(ours->ascent - ours->descent); // scale 1: font units
    std::string alphabet;
    for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
    for (char c = 'a'; c <= 'z'; ++c) alphabet += c;
    for (char c = '0'; c <= '9'; ++c) alphabet += c;
    const char* features[] = {"kern", "-liga", "-clig", "-calt", "-rlig", "-ccmp", "-locl", "-mark", "-mkmk"};
    std::vector<hb_feature_t> list;
    for (const char* f : features) {
        hb_feature_t feature;
        hb_feature_from_string(f, -1, &feature);
        list.push_back(feature);
    }
    int kerned = 0, mismatches = 0;
    hb_buffer_t* buffer = hb_buffer_create();
    for (char left : alphabet) {
        for (char right : alphabet) {
            const char pair[2] = {left, right};
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf8(buffer, pair, 2, 0, 2);
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, list.data(), static_cast<unsigned>(list.size()));
            unsigned count = 0;
            hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
            ASSERT_EQ(count, 2u);
            const float advanceLeft = UI::Fonts::advance(handle, size, static_cast<unsigned char>(left));
            const float kern = UI::Fonts::kerning(handle, size, static_cast<unsigned char>(left),
                                                  static_cast<unsigned char>(right));
            const float theirs = static_cast<float>(positions[0].x_advance);
            kerned += kern != 0.0f;
            if (std::fabs(advanceLeft + kern - theirs) > 0.01f) {
                if (++mismatches < 5) ADD_FAILURE() << path << ": " << left << right << " ours " << advanceLeft + kern
                                                    << " HarfBuzz " << theirs;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << path;
    EXPECT_GT(kerned, 0) << path << " kerns no pair at all";
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

TEST_F(TextTest, AdvancesAndKerningMatchHarfBuzz) {
    compareWithHarfBuzz(UiTest::kInterPath, UI::Fonts::handleFor(""));
    compareWithHarfBuzz(UiTest::kRobotoPath, UI::Fonts::handleFor(UiTest::kRobotoPath));
}

TEST_F(TextTest, CutAndHostileFontsAreRefused) {
    const std::string inter = TestSupport::readFile(UiTest::kInterPath);
    ASSERT_GT(inter.size(), 1000u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string bigCount = inter;
    bigCount[4] = '\x7F'; // table count far beyond the file
    std::string tableOut = inter;
    // The first table record's length: past the end of the file.
    tableOut[12 + 12] = '\x7F';
    const Case cases[] = {
        {"short.otf", inter.substr(0, 15)},
        {"half.otf", inter.substr(0, inter.size() / 2)},
        {"count.otf", bigCount},
        {"table.otf", tableOut},
        {"text.otf", "this is not a font file at all"},
    };
    const int fallback = UI::Fonts::handleFor("");
    for (const Case& c : cases) {
        ASSERT_TRUE(TestSupport::writeFile(dir.path() / c.name, c.bytes));
        EXPECT_EQ(UI::Fonts::load(c.name), 0) << c.name;
        EXPECT_EQ(UI::Fonts::handleFor(c.name), fallback) << c.name;
    }
}

} // namespace
