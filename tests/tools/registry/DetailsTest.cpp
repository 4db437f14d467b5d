// Asset details: glTF statistics and kinds, Lua lines, JSON assets, WAV headers and picture sizes, checked against
// stb's header reader, libsndfile and the glTF loader where those can read the same files.

#include "tools/registry/AssetDetails.h"
#include "tools/registry/AssetTypes.h"

#include "assets/model/gltf/Gltf.h"

#include "RegistryTestSupport.h"
#include "core/AsciiText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

using namespace AssetRegistry;
using RegistryTest::put;

namespace {

using Details = std::vector<std::pair<std::string, std::string>>;

Asset fileRecord(const std::string& diskPath) {
    Asset record;
    record.diskPath = diskPath;
    record.path = "Content/" + std::filesystem::path(diskPath).filename().string();
    record.fileName = std::filesystem::path(diskPath).filename().string();
    record.extension = AsciiText::lowerCase(std::filesystem::path(diskPath).extension().string());
    const AssetType* kind = typeForExtension(record.extension);
    record.typeName = kind ? kind->name : "";
    return record;
}

std::string u32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string u16(uint16_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 2);
}

std::string glb(const std::string& json) {
    return "glTF" + u32(2) + u32(uint32_t(20 + json.size())) + u32(uint32_t(json.size())) + "JSON" + json;
}

std::string wav(uint16_t channels, uint32_t rate, uint32_t byteRate, uint32_t dataBytes, bool withFormat = true) {
    std::string fmt = "fmt " + u32(18) + u16(1) + u16(channels) + u32(rate) + u32(byteRate) + u16(4) + u16(16) + u16(0);
    std::string body = "LIST" + u32(3) + "abc" + std::string(1, '\0') + (withFormat ? fmt : "") + "data" +
                       u32(dataBytes) + std::string(16, '\0');
    return "RIFF" + u32(uint32_t(4 + body.size())) + "WAVE" + body;
}

class DetailsTest : public ::testing::Test {
protected:
    void SetUp() override { resetTypes(); }
    Asset computed(const std::string& name, const std::string& bytes) {
        std::string path = dir.file(name);
        put(path, bytes);
        return computeDetails(fileRecord(path));
    }
    TestSupport::TempDir dir;
};

} // namespace

TEST_F(DetailsTest, GltfStatisticsAndKinds) {
    // Accessors: 0 has 36 elements, 1 has 4, 2 has 1234567, 3 is no object.
    std::string accessors = R"("accessors":[{"count":36},{"count":4},{"count":1234567},7])";
    struct Case {
        const char* name;
        std::string meshes;
        const char* vertices;
        const char* triangles;
    };
    const Case cases[] = {
        {"list", R"([{"primitives":[{"attributes":{"POSITION":1},"indices":0}]}])", "4", "12"},
        {"strip", R"([{"primitives":[{"attributes":{"POSITION":1},"indices":1,"mode":5}]}])", "4", "2"},
        {"fan of one", R"([{"primitives":[{"attributes":{"POSITION":1},"indices":3,"mode":6}]}])", "4", "0"},
        {"lines", R"([{"primitives":[{"attributes":{"POSITION":0},"mode":1}]}])", "36", "0"},
        {"no indices", R"([{"primitives":[{"attributes":{"POSITION":0}}]}])", "36", "12"},
        {"big", R"([{"primitives":[{"attributes":{"POSITION":2}}]}])", "1,234,567", "411,522"},
        {"bad index", R"([{"primitives":[{"attributes":{"POSITION":99},"indices":-1}]}])", "0", "0"},
    };
    for (const Case& c : cases) {
        Asset record = computed("m.gltf", "{" + accessors + R"(,"meshes":)" + c.meshes + "}");
        EXPECT_FALSE(record.unreadable) << c.name;
        EXPECT_EQ(record.detail("Vertices"), c.vertices) << c.name;
        EXPECT_EQ(record.detail("Triangles"), c.triangles) << c.name;
        EXPECT_EQ(record.detail("Meshes"), "1") << c.name;
        EXPECT_EQ(record.typeName, "Static Mesh") << c.name;
    }

    std::string many = R"({"meshes":[)";
    for (int i = 0; i < 1200; ++i)
        many += std::string(i ? "," : "") + "{}";
    many += R"(],"materials":[{},{}],"skins":[{"joints":[1,2,3]}],"animations":[{}],"images":[{"uri":"a.png"}]})";
    Asset full = computed("full.glb", glb(many));
    EXPECT_EQ(full.details, (Details{{"Vertices", "0"},
                                     {"Triangles", "0"},
                                     {"Meshes", "1200"},
                                     {"Materials", "2"},
                                     {"Bones", "3"},
                                     {"Animations", "1"},
                                     {"Textures", "1"}}));
    EXPECT_EQ(full.typeName, "Skeletal Mesh");
    EXPECT_EQ(full.references, (std::vector<std::string>{"a.png"}));

    // A type error ends the statistics; what came before stays and the references are still gathered.
    Asset partial = computed("p.gltf", R"({"meshes":[{"primitives":[{"mode":"x"}]}],"materials":[{}],)"
                                       R"("images":[{"uri":"t.png"}]})");
    EXPECT_TRUE(partial.details.empty());
    EXPECT_FALSE(partial.unreadable);
    EXPECT_EQ(partial.references, (std::vector<std::string>{"t.png"}));

    Asset animation = computed("a.gltf", R"({"animations":[{}],"meshes":[]})");
    EXPECT_EQ(animation.typeName, "Animation");
    Asset empty = computed("e.gltf", R"({"meshes":[]})");
    EXPECT_EQ(empty.typeName, "Static Mesh");
    EXPECT_TRUE(empty.details.empty());

    Asset broken = computed("b.gltf", R"({"meshes":[)");
    broken.typeName = "Static Mesh";
    EXPECT_TRUE(broken.unreadable);
    EXPECT_TRUE(broken.details.empty());
    EXPECT_TRUE(broken.references.empty());
    EXPECT_TRUE(computed("arr.gltf", "[1]").unreadable);
    EXPECT_EQ(gltfKind(nlohmann::json::array()), "Static Mesh");
    EXPECT_EQ(kindNameOfFile(dir.file("a.gltf")), "Animation");
    EXPECT_EQ(kindNameOfFile(dir.file("b.gltf")), "Static Mesh");
    EXPECT_EQ(kindNameOfFile(dir.file("x.fbx")), "");
}

TEST_F(DetailsTest, GlbChunkMustFitItsFile) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"chunk beyond the file", "glTF" + u32(2) + u32(40) + u32(200u << 20) + "JSON" + "{}"},
        {"chunk above 256 MiB", "glTF" + u32(2) + u32(40) + u32(0x10000001) + "JSON" + "{}"},
        {"short header", std::string("glTF") + u32(2)},
        {"wrong magic", "gltf" + u32(2) + u32(22) + u32(2) + "JSON" + "{}"},
        {"wrong chunk", "glTF" + u32(2) + u32(22) + u32(2) + "BIN\0" + "{}"},
    };
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        Asset record = computed("x.glb", c.bytes);
        EXPECT_TRUE(record.unreadable) << c.name;
    }
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes grown while refusing the chunks";
    EXPECT_FALSE(computed("ok.glb", glb("{}")).unreadable);
}

TEST_F(DetailsTest, LuaLinesAndJsonAssets) {
    struct Lines {
        const char* bytes;
        const char* lines;
    };
    for (const Lines& c : {Lines{"a\nb", "2"}, Lines{"a\nb\n", "2"}, Lines{"", "0"}, Lines{"\n\n\n", "3"}}) {
        Asset record = computed("s.lua", c.bytes);
        EXPECT_EQ(record.detail("Lines"), c.lines) << c.bytes;
        EXPECT_FALSE(record.unreadable);
    }
    std::string long_(5000, '\n');
    EXPECT_EQ(computed("l.lua", long_ + "x").detail("Lines"), "5,001");
    EXPECT_EQ(computed("q.lua", "local t = \"Textures/wood.png\"\n").references,
              (std::vector<std::string>{"Textures/wood.png"}));

    struct Json {
        const char* name;
        const char* bytes;
        Details details;
        bool unreadable;
    };
    const Json cases[] = {
        {"a.klevel", R"({"entities":[{},{},{}]})", {{"Actors", "3"}}, false},
        {"b.kprefab", R"({"actors":{"a":1}})", {}, false},
        {"c.kprefab", R"({"actors":[1]})", {{"Actors", "1"}}, false},
        {"d.kmaterial", R"({"surface":""})", {}, false},
        {"e.kmaterial", R"({"surface":"Glass"})", {{"Surface", "Glass"}}, false},
        {"f.kmaterial", R"({"surface":3})", {}, true},
        {"g.klevel", "not json", {}, true},
        {"h.klevel", "[1,2]", {}, true},
        {"i.json", "[1,2]", {}, false},
        {"j.kfx", "{}", {}, false},
    };
    for (const Json& c : cases) {
        Asset record = computed(c.name, c.bytes);
        EXPECT_EQ(record.details, c.details) << c.name;
        EXPECT_EQ(record.unreadable, c.unreadable) << c.name;
        EXPECT_TRUE(record.detailsDone) << c.name;
    }
    Asset level = computed("r.klevel", R"({"entities":[{"mesh":"Rock","texture":"Textures/a.png",)"
                                       R"("sound":["Boom","Bang"],"name":"Boom"}]})");
    EXPECT_EQ(level.references,
              (std::vector<std::string>{"@mesh:Rock", "@sound:Bang", "@sound:Boom", "Textures/a.png"}));
    EXPECT_TRUE(computeDetails(fileRecord(dir.file("missing.klevel"))).unreadable);
    EXPECT_TRUE(computeDetails(fileRecord(dir.file("missing.lua"))).unreadable);
}

TEST_F(DetailsTest, WavHeaders) {
    Asset stereo = computed("s.wav", wav(2, 44100, 176400, 352800));
    EXPECT_EQ(stereo.details, (Details{{"Duration", "2.00 s"}, {"Channels", "Stereo"}, {"Sample Rate", "44,100 Hz"}}));
    EXPECT_EQ(computed("m.wav", wav(1, 8000, 16000, 4000)).detail("Channels"), "Mono");
    EXPECT_EQ(computed("six.wav", wav(6, 48000, 576000, 0)).detail("Channels"), "6");
    EXPECT_TRUE(computed("n.wav", wav(2, 44100, 176400, 352800, false)).details.empty());
    EXPECT_TRUE(computed("z.wav", wav(2, 44100, 0, 352800)).details.empty());
    EXPECT_TRUE(computed("r.wav", "RIFX" + u32(4) + "WAVE").details.empty());
    EXPECT_FALSE(computed("r.wav", "RIFF").unreadable);

    // Files libsndfile wrote: duration, channels and rate as libsndfile reads them back.
    struct Case {
        int channels;
        int rate;
        int frames;
        int format;
    };
    for (const Case& c : {Case{1, 22050, 22050 * 3 + 7, SF_FORMAT_PCM_16}, Case{2, 44100, 44100 / 2, SF_FORMAT_PCM_24},
                          Case{4, 48000, 1000, SF_FORMAT_FLOAT}, Case{2, 11025, 1, SF_FORMAT_PCM_U8}}) {
        std::string path = dir.file("lib.wav");
        SF_INFO info{};
        info.channels = c.channels;
        info.samplerate = c.rate;
        info.format = SF_FORMAT_WAV | c.format;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
        std::vector<float> silence(size_t(c.frames) * size_t(c.channels), 0.25f);
        sf_writef_float(out, silence.data(), c.frames);
        sf_close(out);
        SF_INFO read{};
        SNDFILE* in = sf_open(path.c_str(), SFM_READ, &read);
        ASSERT_NE(in, nullptr);
        sf_close(in);

        Asset record = computeDetails(fileRecord(path));
        double duration = std::strtod(record.detail("Duration").c_str(), nullptr);
        EXPECT_NEAR(duration, double(read.frames) / read.samplerate, 0.01) << c.channels << " " << c.rate;
        std::string channels = read.channels == 1   ? "Mono"
                               : read.channels == 2 ? "Stereo"
                                                    : std::to_string(read.channels);
        EXPECT_EQ(record.detail("Channels"), channels);
        EXPECT_EQ(record.detail("Sample Rate"), groupedNumber(uint64_t(read.samplerate)) + " Hz");
    }
}

TEST_F(DetailsTest, PictureHeaders) {
    auto raw = [](std::initializer_list<int> values) {
        std::string text;
        for (int value : values)
            text += char(value);
        return text;
    };
    auto be32 = [&](uint32_t v) {
        return raw({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)});
    };
    std::string png = raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) + be32(13) + "IHDR" + be32(4000) + be32(3000) +
                      std::string(8, '\0');
    std::string bmp = "BM" + std::string(16, '\0') + u32(640) + u32(uint32_t(-480)) + std::string(8, '\0');
    std::string gif = "GIF89a" + u16(320) + u16(200) + std::string(10, '\0');
    std::string vp8x = "RIFF" + u32(30) + "WEBP" + "VP8X" + std::string(8, '\0') + raw({0x7f, 0x02, 0x00}) +
                       raw({0xdf, 0x01, 0x00}) + std::string(4, '\0');
    std::string vp8 = "RIFF" + u32(30) + "WEBP" + "VP8 " + std::string(10, '\0') + u16(0xC000 | 300) + u16(150) +
                      std::string(4, '\0');
    uint32_t bits = uint32_t(99) | (uint32_t(49) << 14);
    std::string vp8l = "RIFF" + u32(30) + "WEBP" + "VP8L" + std::string(5, '\0') + u32(bits) + std::string(10, '\0');
    std::string jpeg = raw({0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10}) + std::string(14, '\0') +
                       raw({0xff, 0xc4, 0x00, 0x04, 0x00, 0x00, 0xff, 0xc2, 0x00, 0x11, 0x08, 0x01, 0x2c, 0x02, 0x58}) +
                       std::string(12, '\0');
    std::string tga = std::string(12, '\0') + u16(64) + u16(32) + std::string(4, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        const char* dimensions;
    };
    const Case cases[] = {
        {"a.png", png, "4000 x 3000"},
        {"b.bmp", bmp, "640 x 480"},
        {"c.png", gif, "320 x 200"}, // told by content, not by extension
        {"d.webp", vp8x, "640 x 480"},
        {"e.webp", vp8, "300 x 150"},
        {"f.webp", vp8l, "100 x 50"},
        {"g.jpg", jpeg, "600 x 300"},
        {"h.tga", tga, "64 x 32"},
        {"i.png", tga, ""}, // the TGA rule needs the extension
        {"j.tga", "BM" + tga.substr(2), "64 x 32"},
        {"k.png", std::string(17, 'x'), ""},
        {"l.jpg", std::string("\xff\xd8", 2) + std::string(30, '\0'), ""},
    };
    for (const Case& c : cases) {
        Asset record = computed(c.name, c.bytes);
        EXPECT_EQ(record.detail("Dimensions"), c.dimensions) << c.name;
        EXPECT_FALSE(record.unreadable) << c.name;
    }
}

TEST_F(DetailsTest, PictureSizesMatchStbOnTestModels) {
    const std::filesystem::path models = "/usr/share/assimp/models";
    if (!std::filesystem::is_directory(models))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(models)) {
        std::string extension = AsciiText::lowerCase(entry.path().extension().string());
        if (!entry.is_regular_file() || !typeForExtension(extension) || typeForExtension(extension)->name != "Texture")
            continue;
        int stbWidth = 0;
        int stbHeight = 0;
        int components = 0;
        bool stbKnows = stbi_info(entry.path().c_str(), &stbWidth, &stbHeight, &components) != 0;
        int width = 0;
        int height = 0;
        bool ours = pictureSize(entry.path().string(), width, height);
        EXPECT_EQ(ours, stbKnows) << entry.path();
        if (ours && stbKnows) {
            EXPECT_EQ(width, stbWidth) << entry.path();
            EXPECT_EQ(height, stbHeight) << entry.path();
        }
        ++compared;
    }
    EXPECT_EQ(compared, 67);
}

TEST_F(DetailsTest, TrianglesMatchTheGltfLoader) {
    const std::filesystem::path models = "/usr/share/assimp/models";
    if (!std::filesystem::is_directory(models))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(models)) {
        std::string extension = AsciiText::lowerCase(entry.path().extension().string());
        if (!entry.is_regular_file() || !isGltfExtension(extension))
            continue;
        cgltf_options options{};
        cgltf_data* data = nullptr;
        if (cgltf_parse_file(&options, entry.path().c_str(), &data) != cgltf_result_success)
            continue;
        uint64_t triangles = 0;
        uint64_t vertices = 0;
        bool lists = data->meshes_count > 0;
        for (cgltf_size m = 0; m < data->meshes_count; ++m)
            for (cgltf_size p = 0; p < data->meshes[m].primitives_count; ++p) {
                const cgltf_primitive& primitive = data->meshes[m].primitives[p];
                if (primitive.type != cgltf_primitive_type_triangles)
                    lists = false;
                const cgltf_accessor* positions = nullptr;
                for (cgltf_size a = 0; a < primitive.attributes_count; ++a)
                    if (primitive.attributes[a].type == cgltf_attribute_type_position)
                        positions = primitive.attributes[a].data;
                cgltf_size count = primitive.indices ? primitive.indices->count : positions ? positions->count : 0;
                triangles += count / 3;
                vertices += positions ? positions->count : 0;
            }
        cgltf_free(data);
        if (!lists)
            continue;
        Asset record = computeDetails(fileRecord(entry.path().string()));
        EXPECT_EQ(record.detail("Triangles"), groupedNumber(triangles)) << entry.path();
        EXPECT_EQ(record.detail("Vertices"), groupedNumber(vertices)) << entry.path();
        ++compared;
    }
    EXPECT_GT(compared, 10);
}
