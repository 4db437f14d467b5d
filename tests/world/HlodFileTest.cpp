#include "world/Cells.h"
#include "world/HlodFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct HlodScratch {
    fs::path path = fs::temp_directory_path() / ("kelmor_hlod_" + std::to_string(::getpid()));
    HlodScratch() { fs::create_directories(path); }
    ~HlodScratch() { fs::remove_all(path); }
};

std::string hlodHeader(std::uint32_t vertices, std::uint32_t indices, std::uint32_t version = 1) {
    std::string bytes = "KHLD";
    for (const std::uint32_t value : {version, vertices, indices, 12u}) {
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    }
    return bytes;
}

World::HlodMesh hlodTriangle() {
    World::HlodMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh.colours = {0xff0000ffu, 0xff00ff00u, 0xffff0000u};
    mesh.indices = {0, 2, 1};
    mesh.fullTriangles = 40;
    return mesh;
}

TEST(HlodFile, WritesAndReadsOnDisk) {
    HlodScratch scratch;
    const std::string path = World::hlodPath((scratch.path / "Island.cells").string(), {-2, 5});
    ASSERT_TRUE(World::writeHlodFile(path, hlodTriangle())); // makes the cells folder
    EXPECT_EQ(fs::file_size(path), 20u + 28u * 3 + 4u * 3);
    World::HlodMesh back;
    ASSERT_TRUE(World::readHlodFile(path, back));
    EXPECT_EQ(back.positions, hlodTriangle().positions);
    EXPECT_EQ(back.colours, hlodTriangle().colours);
    EXPECT_EQ(back.indices, hlodTriangle().indices);
    EXPECT_EQ(back.fullTriangles, 40u);
    EXPECT_FALSE(World::readHlodFile((scratch.path / "none.bin").string(), back));
    EXPECT_FALSE(World::readHlodFile(scratch.path.string(), back)); // a folder
}

TEST(HlodFile, RefusesBadBytesBeforeSizingAnything) {
    std::string good;
    {
        HlodScratch scratch;
        const std::string path = (scratch.path / "t.bin").string();
        ASSERT_TRUE(World::writeHlodFile(path, hlodTriangle()));
        std::ifstream in(path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string outOfRange = good;
    const std::uint32_t three = 3;
    std::memcpy(outOfRange.data() + 20 + 28 * 3 + 4, &three, 4); // an index equal to the vertex count
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"empty proxy", hlodHeader(0, 0), true},
        {"triangle", good, true},
        {"extra bytes after the indices", good + "tail", true},
        {"cut inside the indices", good.substr(0, good.size() - 1), false},
        {"cut inside the positions", good.substr(0, 30), false},
        {"short header", hlodHeader(0, 0).substr(0, 19), false},
        {"other magic", "KHLE" + hlodHeader(0, 0).substr(4), false},
        {"version 2", hlodHeader(0, 0, 2), false},
        {"vertex limit, too short a file", hlodHeader(67108864, 0), false},
        {"one vertex over the limit", hlodHeader(67108865, 0), false},
        {"one index over the limit", hlodHeader(0, 268435457), false},
        {"counts the file is too short for", hlodHeader(4000000, 4000000), false},
        {"index equal to the count", outOfRange, false},
    };
    for (const Case& c : cases) {
        World::HlodMesh mesh;
        EXPECT_EQ(World::readHlodBytes(c.bytes, mesh), c.ok) << c.what;
        if (!c.ok) {
            // Refused counts never sized the arrays.
            EXPECT_LE(mesh.positions.capacity() * 12 + mesh.indices.capacity() * 4, c.bytes.size()) << c.what;
        }
    }
}

TEST(HlodFile, ModelNamesNumberCellsFoldersPerProcess) {
    const std::string first = World::hlodModelName("LevelsA/Island.cells", {-2, 5});
    const std::string second = World::hlodModelName("LevelsB/Island.cells", {0, 0});
    EXPECT_EQ(first, "@hlod/1/-2_5");
    EXPECT_EQ(second, "@hlod/2/0_0");
    EXPECT_EQ(World::hlodModelName("./LevelsA/x/../Island.cells", {1, -1}), "@hlod/1/1_-1");
    EXPECT_EQ(World::hlodModelName((fs::current_path() / "LevelsB/Island.cells").string(), {3, 3}), "@hlod/2/3_3");
}

} // namespace
