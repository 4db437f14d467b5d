// Fuzzes UI fonts: the input is a font file, or (by its first byte) a patch of bytes written over one of the
// system's copies of the default fonts, or that font cut short. What loads is measured (advances, kerning, line
// breaks) and rasterised into the glyph atlas at several sizes.

#include "ui/Fonts.h"
#include "ui/Tree.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string readWhole(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Scratch {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kelmor-font-fuzz-" + std::to_string(getpid()));
    std::string fonts[2] = {readWhole("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"),
                            readWhole("/usr/share/fonts/opentype/inter/Inter-Regular.otf")};
    Scratch() {
        std::filesystem::create_directories(root);
        UI::setPathResolver([folder = root.string()](const std::string& path) { return folder + "/" + path; });
    }
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
};

std::string fontFrom(const Scratch& scratch, const std::uint8_t* data, std::size_t size) {
    if (size < 5 || data[0] > 5) {
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    const std::string& base = scratch.fonts[data[0] % 2];
    if (base.empty()) {
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    std::uint32_t at = 0;
    std::memcpy(&at, data + 1, 4);
    at %= static_cast<std::uint32_t>(base.size());
    if (data[0] >= 4) {
        return base.substr(0, at); // cut short
    }
    std::string font = base;
    for (std::size_t i = 5; i < size && at + (i - 5) < font.size(); ++i) {
        font[at + (i - 5)] = static_cast<char>(data[i]);
    }
    return font;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    std::ofstream(scratch.root / "font.ttf", std::ios::binary) << fontFrom(scratch, data, size);
    UI::Fonts::reset();
    const int handle = UI::Fonts::load("font.ttf");
    if (handle == 0) {
        return 0;
    }
    const std::string text = "The quick brown fox AVAWaToTy 0123 \xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD?\t\xFF";
    std::vector<UI::TextLine> lines;
    UI::measureText("font.ttf", 24.0f, text, 120.0f, &lines);
    for (std::size_t p = 0, previous = 0; p < text.size();) {
        const std::size_t at = p;
        const std::uint32_t c = UI::decodeUtf8(text, p);
        UI::Fonts::kerning(handle, 18.0f, static_cast<std::uint32_t>(static_cast<unsigned char>(text[previous])), c);
        for (int pixels : {9, 40, 200}) {
            UI::Fonts::glyph(handle, pixels, c);
        }
        previous = at;
    }
    UI::Fonts::lineHeight(handle, 30.0f);
    UI::Fonts::ascent(handle, 30.0f);
    return 0;
}
