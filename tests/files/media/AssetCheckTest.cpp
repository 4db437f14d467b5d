#include "files/media/AssetCheck.h"

#include "../codec/audio/SoundFixture.h"
#include "TestSupport.h"
#include "files/media/Picture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using SoundFixture::Format;

std::string u32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

std::string chunk(const char* id, const std::string& body, uint32_t declared) {
    std::string out = std::string(id, 4) + u32(declared) + body;
    if (declared % 2)
        out.push_back(0);
    return out;
}

std::string chunk(const char* id, const std::string& body) {
    return chunk(id, body, uint32_t(body.size()));
}

// A 16-bit mono 8000 Hz format chunk body.
std::string formatBody() {
    std::string b;
    auto u16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    u16(1);
    u16(1);
    b += u32(8000) + u32(16000);
    u16(2);
    u16(16);
    return b;
}

std::string riff(const std::string& chunks) {
    return "RIFF" + u32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

std::string glb(uint32_t total, const char* firstType, const std::string& json, size_t fileSize) {
    std::string bytes = "glTF" + u32(2) + u32(total) + u32(uint32_t(json.size())) + std::string(firstType, 4) + json;
    bytes.resize(std::max(bytes.size(), fileSize), ' ');
    return bytes;
}

TEST(AssetCheckTest, Extensions) {
    EXPECT_TRUE(AssetCheck::isChecked("x.FLAC"));
    EXPECT_FALSE(AssetCheck::isChecked("x.jfif"));
    EXPECT_FALSE(AssetCheck::isChecked("x.kmat"));
}

TEST(AssetCheckTest, Phrases) {
    TestSupport::TempDir dir;
    // A real picture and sounds, made here.
    const unsigned char pixels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    ASSERT_TRUE(Picture::writePng(dir.file("image.PNG"), 2, 2, 4, pixels, false));
    const std::string png = TestSupport::readFile(dir.file("image.PNG"));
    const std::string vorbis = SoundFixture::encode(Format::Vorbis, 1, 44100, 8000);
    const std::string wav = SoundFixture::encode(Format::Wav, 1, 8000, 400);
    const std::string longVorbis = SoundFixture::encode(Format::Vorbis, 1, 48000, 480000);
    std::filesystem::create_directories(dir.path() / "folder.ogg");
    const std::string sound(100, '\0');
    const std::string fmt = chunk("fmt ", formatBody());

    struct Case {
        const char* name;
        std::string bytes;
        std::string phrase;
    } cases[] = {
        {"image.PNG", png, ""},
        {"really-a-png.jpg", png, ""},
        {"picture.jfif", "not looked at", ""},
        {"bad.png", "garbage bytes", "not a picture that can be read (damaged, or not really png)"},
        {"empty.glb", "", "the file is empty"},
        {"tone.wav", wav, ""},
        {"vorbis.mp3", vorbis, ""},
        {"cut.ogg", longVorbis.substr(0, longVorbis.size() * 3 / 4), ""},
        {"noise.flac", std::string(3000, 'x'), "not a sound that can be decoded (damaged, or not really flac)"},
        {"short.wav", "RIFF" + u32(4) + "WAVE", "a WAV file with no sound (no data chunk)"},
        {"rifx.wav", "RIFX" + u32(4) + "WAVE" + fmt, "not a WAV file (no RIFF / WAVE header)"},
        {"tiny.wav", "RIFF", "not a WAV file (no RIFF / WAVE header)"},
        {"chunks.wav", riff(chunk("LIST", "abc") + fmt + chunk("data", sound)), ""},
        {"nodata.wav", riff(fmt + chunk("LIST", "abcd")), "a WAV file with no sound (no data chunk)"},
        {"early.wav", riff(chunk("data", sound) + fmt), "a WAV file with no format chunk before its sound"},
        {"cut.wav", riff(fmt + chunk("data", std::string(600, '\0'), 1000)).substr(0, 12 + fmt.size() + 8 + 600),
         "cut short: 600 of 1000 bytes of sound"},
        {"silent.wav", riff(fmt + chunk("data", "")), "a WAV file with no sound in it"},
        {"model.glb", glb(40, "JSON", "{\"asset\":{}}    ", 40), ""},
        {"cut.glb", glb(5000, "JSON", "{}  ", 3000), "cut short: 3000 of 5000 bytes"},
        {"magic.glb", "gLTF" + std::string(30, ' '), "not a GLB model (no glTF header)"},
        {"bin.glb", glb(28, "BIN\0", "{}  ", 28), "a GLB whose JSON part is missing or cut"},
        {"long.glb", "glTF" + u32(2) + u32(24) + u32(100) + "JSON{}  ", "a GLB whose JSON part is missing or cut"},
        {"json.glb", glb(24, "JSON", "{x} ", 24), "a GLB whose JSON part does not read"},
        {"model.gltf", "{\"asset\": {}}\n", ""},
        {"trailing.gltf", "{\"asset\": {}} extra", "not a glTF model (its JSON does not read)"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.name);
        TestSupport::writeFile(path, c.bytes);
        EXPECT_EQ(AssetCheck::check(path), c.phrase) << c.name;
    }
    EXPECT_EQ(AssetCheck::check(dir.file("folder.ogg")), "the file is not there");
    EXPECT_EQ(AssetCheck::check(dir.file("missing.png")), "the file is not there");
    EXPECT_EQ(AssetCheck::check(dir.file("missing.txt")), "");
}

} // namespace
