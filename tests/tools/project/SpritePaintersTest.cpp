// The 2D templates' art read back from the PNG files with stb's reader:
// chosen pixels of each picture, the tile sets' solid flags, the flipbook's
// frames, and identical files from a second painting.

#include "ProjectToolsSupport.h"

#include "tools/project/templates/SpritePainters.h"
#include "tools/project/templates/TemplateContent.h"

#include <nlohmann/json.hpp>

#include <stb_image.h>

#include <array>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using Pixel = std::array<int, 4>;

/// A PNG decoded by an independent reader.
class Png {
public:
    explicit Png(const std::string& path) { data_ = stbi_load(path.c_str(), &width_, &height_, &channels_, 4); }
    ~Png() { stbi_image_free(data_); }
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;
    bool loaded() const { return data_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    Pixel at(int x, int y) const {
        const unsigned char* p = data_ + (size_t(y) * size_t(width_) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

private:
    unsigned char* data_ = nullptr;
    int width_ = 0, height_ = 0, channels_ = 0;
};

nlohmann::json readJson(const std::string& path) {
    return nlohmann::json::parse(TestSupport::readFile(path));
}

class SpritePainters : public ProjectToolsFixture {};

TEST_F(SpritePainters, TopDownPictureAndMeadowTiles) {
    Projects::paintTopDownSprites(at("td"));
    const Png sheet(at("td/TopDown.png"));
    ASSERT_TRUE(sheet.loaded());
    EXPECT_EQ(sheet.width(), 512);
    EXPECT_EQ(sheet.height(), 128);
    const Pixel light{158, 219, 255, 255}, gradient{56, 140, 249, 255}, none{0, 0, 0, 0};
    struct Case {
        int x, y;
        Pixel expected;
    };
    const Case cases[] = {
        {20, 14, {250, 209, 168, 255}}, // the middle of the Hero's head
        {0, 0, none},
        {93, 14, none},  {94, 14, light}, {95, 14, light}, {96, 14, gradient}, {98, 14, gradient}, {99, 14, none},
        {86, 22, light}, {95, 22, light}, {85, 22, none},  {95, 35, none},     {97, 35, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheet.at(c.x, c.y), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(sheet.at(96, 35)[3], 255);

    const nlohmann::json sprites = readJson(at("td/TopDown.ksprites"));
    EXPECT_EQ(sprites["texture"], "TopDown.png");
    EXPECT_EQ(sprites["pixelsPerUnit"], 32.0);
    ASSERT_EQ(sprites["sprites"].size(), 6u);
    EXPECT_EQ(sprites["sprites"][3]["name"], "Tree");
    EXPECT_EQ(sprites["sprites"][3]["rect"], nlohmann::json({114, 2, 60, 110}));
    EXPECT_FLOAT_EQ(sprites["sprites"][3]["pivot"][1].get<float>(), 0.9f);

    const nlohmann::json meadow = readJson(at("td/Meadow.ktileset"));
    EXPECT_EQ(meadow["solid"], nlohmann::json({0, 0, 0, 1, 1}));
    EXPECT_EQ(meadow["sheet"], "Meadow.png");
    EXPECT_EQ(meadow["tileWidth"], 32);
    const Png tiles(at("td/Meadow.png"));
    ASSERT_TRUE(tiles.loaded());
    EXPECT_EQ(tiles.width(), 160);
    EXPECT_EQ(tiles.at(5, 6), (Pixel{77, 143, 64, 255})); // a dark grass blade, (0.3, 0.56, 0.25)
}

TEST_F(SpritePainters, PlatformerHillsAndGroundTiles) {
    Projects::paintPlatformerSprites(at("pf"));
    const Png sheet(at("pf/Platformer.png"));
    ASSERT_TRUE(sheet.loaded());
    EXPECT_EQ(sheet.height(), 256);
    EXPECT_EQ(sheet.at(4, 184)[3], 0);
    EXPECT_EQ(sheet.at(4, 185)[3], 239);
    EXPECT_EQ(sheet.at(4, 186)[3], 255);
    EXPECT_EQ(sheet.at(4, 235)[3], 255);
    EXPECT_EQ(readJson(at("pf/Ground.ktileset"))["solid"], nlohmann::json({1, 1, 1}));
    const nlohmann::json sprites = readJson(at("pf/Platformer.ksprites"));
    std::vector<std::string> names;
    for (const auto& sprite : sprites["sprites"])
        names.push_back(sprite["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Hero", "Coin", "Crate", "Flag", "Cloud", "Sky", "Hills"}));
}

TEST_F(SpritePainters, PuzzleBlocksAndFlipbook) {
    Projects::paintPuzzleSprites(at("pz"));
    const Png sheet(at("pz/Blast.png"));
    ASSERT_TRUE(sheet.loaded());
    // The Red block's centre: the inner rect left (227, 75, 70); the circle moves each channel 92 % of the way
    // to 255 and leaves the alpha alone.
    EXPECT_EQ(sheet.at(52, 52), (Pixel{252, 240, 240, 255}));
    EXPECT_EQ(sheet.at(2, 2), (Pixel{0, 0, 0, 0}));
    const nlohmann::json flipbook = readJson(at("pz/Blocks.kflipbook"));
    EXPECT_EQ(flipbook["type"], "Flipbook");
    EXPECT_EQ(flipbook["fps"], 3.0);
    ASSERT_EQ(flipbook["frames"].size(), 5u);
    EXPECT_EQ(flipbook["frames"][0]["sprite"], "Content/Sprites/Blast.ksprites#Red");
    EXPECT_EQ(flipbook["frames"][4]["sprite"], "Content/Sprites/Blast.ksprites#Purple");
    EXPECT_EQ(readJson(at("pz/Blast.ksprites"))["sprites"].size(), 8u);
}

TEST_F(SpritePainters, PaintingTwiceGivesTheSameFiles) {
    for (const char* id : {"Puzzle2D", "Platformer2D", "TopDown2D"}) {
        Projects::writeTemplateContent(id, at(std::string("a/") + id));
        Projects::writeTemplateContent(id, at(std::string("b/") + id));
        const std::string sprites = std::string("/") + id + "/Content/Sprites";
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(at("a") + sprites)) {
            ++files;
            EXPECT_EQ(TestSupport::readFile(entry.path()),
                      TestSupport::readFile(at("b") + sprites + "/" + entry.path().filename().string()))
                << entry.path();
        }
        EXPECT_EQ(files, std::string(id) == "Puzzle2D" ? 3u : 4u);
    }
}

TEST_F(SpritePainters, AFolderThatCannotBeMadeThrows) {
    touch("blocked", "a file");
    EXPECT_THROW(Projects::paintTopDownSprites(at("blocked/Sprites")), fs::filesystem_error);
}

} // namespace
