// Asset file checks. Pictures go through the picture decoder (chosen by the
// leading bytes), sounds through the sound decoder (told by content) after a
// walk of the WAV chunk list for ".wav" files, and models through the GLB
// header and a JSON accept test. Sounds are decoded to their end (at most 30
// minutes at 48 kHz) into one reused block; nothing else is kept.

#include "files/media/AssetCheck.h"
#include "core/AsciiText.h"

#include "core/JsonParse.h"
#include "files/codec/audio/AudioDecode.h"
#include "files/media/Picture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace AssetCheck {

namespace {

enum class Kind { None, Picture, Sound, Model };

Kind kindOf(const std::string& extension) {
    static const char* const pictures[] = {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".hdr", ".webp"};
    static const char* const sounds[] = {".wav", ".ogg", ".mp3", ".flac"};
    for (const char* e : pictures)
        if (extension == e)
            return Kind::Picture;
    for (const char* e : sounds)
        if (extension == e)
            return Kind::Sound;
    if (extension == ".glb" || extension == ".gltf")
        return Kind::Model;
    return Kind::None;
}

uint32_t readU32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

std::string checkPicture(const std::string& bytes, const std::string& extension) {
    int width = 0, height = 0;
    unsigned char* pixels =
        Picture::decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &width, &height, 4);
    if (!pixels)
        return "not a picture that can be read (damaged, or not really " + extension.substr(1) + ")";
    Picture::free(pixels);
    if (width < 1 || height < 1)
        return "a picture of no pixels";
    return {};
}

std::string checkWavChunks(const std::string& bytes) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return "not a WAV file (no RIFF / WAVE header)";
    if (bytes.size() < 20)
        return "a WAV file with no sound (no data chunk)";
    bool format = false;
    uint64_t at = 12;
    while (true) {
        if (at + 8 > bytes.size())
            return "a WAV file with no sound (no data chunk)";
        std::string id = bytes.substr(size_t(at), 4);
        uint32_t length = readU32(bytes, size_t(at) + 4);
        if (id == "data") {
            if (!format)
                return "a WAV file with no format chunk before its sound";
            uint64_t present = bytes.size() - (at + 8);
            if (present < length)
                return "cut short: " + std::to_string(present) + " of " + std::to_string(length) + " bytes of sound";
            if (length == 0)
                return "a WAV file with no sound in it";
            return {};
        }
        if (id == "fmt ")
            format = true;
        at += 8 + uint64_t(length) + (length & 1u);
    }
}

std::string checkSound(const std::string& bytes, const std::string& extension) {
    if (extension == ".wav") {
        std::string phrase = checkWavChunks(bytes);
        if (!phrase.empty())
            return phrase;
    }
    AudioDecoder decoder;
    if (!decoder.openMemory(bytes.data(), bytes.size(), 0, 48000))
        return "not a sound that can be decoded (damaged, or not really " + extension.substr(1) + ")";
    const uint64_t channels = std::max<uint32_t>(decoder.channels(), 1);
    const uint64_t perRead = std::max<uint64_t>(32768 / channels, 1);
    std::vector<float> block(size_t(perRead * channels));
    uint64_t total = 0;
    while (total <= 86399999) {
        uint64_t got = decoder.read(block.data(), perRead);
        if (got == 0)
            break;
        total += got;
    }
    decoder.close();
    return total == 0 ? "a sound with nothing in it" : std::string();
}

std::string checkModel(const std::string& bytes, const std::string& extension) {
    if (extension == ".gltf")
        return Json::accept(bytes) ? std::string() : "not a glTF model (its JSON does not read)";
    if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0)
        return "not a GLB model (no glTF header)";
    uint32_t total = readU32(bytes, 8);
    if (total > bytes.size())
        return "cut short: " + std::to_string(bytes.size()) + " of " + std::to_string(total) + " bytes";
    uint32_t jsonLength = readU32(bytes, 12);
    if (bytes.compare(16, 4, "JSON") != 0 || bytes.size() < 20 + uint64_t(jsonLength))
        return "a GLB whose JSON part is missing or cut";
    if (!Json::accept(std::string_view(bytes).substr(20, jsonLength)))
        return "a GLB whose JSON part does not read";
    return {};
}

} // namespace

bool isChecked(const std::string& path) {
    return kindOf(AsciiText::lowerExtension(path)) != Kind::None;
}

std::string check(const std::string& path) {
    const std::string extension = AsciiText::lowerExtension(path);
    const Kind kind = kindOf(extension);
    if (kind == Kind::None)
        return {};
    std::error_code error;
    const std::filesystem::path file = std::filesystem::path(path);
    if (!std::filesystem::is_regular_file(file, error))
        return "the file is not there";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return "the file is empty";
    switch (kind) {
    case Kind::Picture:
        return checkPicture(bytes, extension);
    case Kind::Sound:
        return checkSound(bytes, extension);
    case Kind::Model:
        return checkModel(bytes, extension);
    default:
        return {};
    }
}

} // namespace AssetCheck
