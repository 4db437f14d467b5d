// Texture container files.
//
// The readers look at a whole file already in memory and do three things:
// test the few header fields the engine relies on, map the stored format to
// one of fourteen codes, and point at the bytes of the first image. They
// never copy an uncompressed level; only a zlib-supercompressed KTX2 level is
// inflated, once, into the image. Every length read from a file is checked
// against the file's size in 64-bit arithmetic that cannot wrap, and the
// image must hold at least the bytes its size and format need before anyone
// decodes it, so the decoders below can trust their input.
//
// The inflater stops once it holds the bytes the picture needs: a level's
// zlib stream can claim any size, and a small file must not be able to make
// the reader allocate far more than the picture it describes.
//
// decode turns the first image into 8-bit RGB or RGBA, whatever the stored
// format: block formats through the block decoders onto an opaque-black
// canvas, plain formats straight from the file bytes. The sRGB flag plays no
// part; the picture reader hands out bytes, not colours.

#include "files/codec/texture/TextureFiles.h"

#include "files/codec/texture/BlockDecode.h"
#include "files/codec/texture/LittleEndian.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace TextureFile {

namespace {

using Textures::readU32;
using Textures::readU64;

constexpr uint8_t Ktx2Identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t MinimumContainerSize = 80; // bytes: the KTX2 header
constexpr size_t DdsHeaderSize = 128; // bytes: signature and header
constexpr size_t Dx10HeaderEnd = 148; // bytes: with the DX10 extension
constexpr size_t Ktx2MinimumSize = 104; // bytes: header and one level entry
constexpr int32_t MaximumDecodedSide = 16384; // pixels
constexpr size_t SmallestInflateBuffer = 1024; // bytes

struct FormatEntry {
    uint32_t code;
    Format format;
    bool srgb;
};

constexpr FormatEntry VkFormats[] = {
    {9, Format::R8, false},     {15, Format::R8, true},    {16, Format::RG8, false},   {23, Format::RGB8, false},
    {29, Format::RGB8, true},   {30, Format::BGR8, false}, {37, Format::RGBA8, false}, {43, Format::RGBA8, true},
    {44, Format::BGRA8, false}, {50, Format::BGRA8, true}, {131, Format::BC1, false},  {133, Format::BC1, false},
    {132, Format::BC1, true},   {134, Format::BC1, true},  {135, Format::BC2, false},  {136, Format::BC2, true},
    {137, Format::BC3, false},  {138, Format::BC3, true},  {139, Format::BC4, false},  {140, Format::BC4, false},
    {141, Format::BC5, false},  {142, Format::BC5, false}, {143, Format::BC6H, false}, {144, Format::BC6H, false},
    {145, Format::BC7, false},  {146, Format::BC7, true},
};

constexpr FormatEntry DxgiFormats[] = {
    {27, Format::RGBA8, false}, {28, Format::RGBA8, false}, {30, Format::RGBA8, false}, {29, Format::RGBA8, true},
    {49, Format::RG8, false},   {61, Format::R8, false},    {70, Format::BC1, false},   {71, Format::BC1, false},
    {72, Format::BC1, true},    {73, Format::BC2, false},   {74, Format::BC2, false},   {75, Format::BC2, true},
    {76, Format::BC3, false},   {77, Format::BC3, false},   {78, Format::BC3, true},    {79, Format::BC4, false},
    {80, Format::BC4, false},   {81, Format::BC4, false},   {82, Format::BC5, false},   {83, Format::BC5, false},
    {84, Format::BC5, false},   {87, Format::BGRA8, false}, {88, Format::BGRA8, false}, {91, Format::BGRA8, true},
    {93, Format::BGRA8, true},  {94, Format::BC6H, false},  {95, Format::BC6H, false},  {96, Format::BC6H, false},
    {97, Format::BC7, false},   {98, Format::BC7, false},   {99, Format::BC7, true},
};

template <size_t N> const FormatEntry* findFormat(const FormatEntry (&table)[N], uint32_t code) {
    for (const FormatEntry& entry : table) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

struct FourCcEntry {
    char code[5];
    Format format;
};

constexpr FourCcEntry FourCcFormats[] = {
    {"DXT1", Format::BC1}, {"DXT2", Format::BC2}, {"DXT3", Format::BC2}, {"DXT4", Format::BC3},
    {"DXT5", Format::BC3}, {"BC4U", Format::BC4}, {"BC4S", Format::BC4}, {"ATI1", Format::BC4},
    {"BC5U", Format::BC5}, {"BC5S", Format::BC5}, {"ATI2", Format::BC5},
};

bool isBlockFormat(Format format) {
    return format >= Format::BC1 && format <= Format::BC7;
}

/// a × b, or the largest value when the product does not fit.
uint64_t multiplySaturated(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

/// Bytes a stored pixel takes in the plain formats.
int pixelBytes(const Image& image) {
    switch (image.format) {
    case Format::RGBA8:
    case Format::BGRA8:
        return 4;
    case Format::RGB8:
    case Format::BGR8:
        return 3;
    case Format::RG8:
        return 2;
    case Format::R8:
        return 1;
    case Format::Masks:
        return image.bitCount / 8;
    default:
        return 0;
    }
}

/// The bytes the first image needs. Sizes of 0 or below need nothing (the
/// decoder refuses such pictures by their size).
uint64_t neededSize(const Image& image) {
    if (image.width <= 0 || image.height <= 0)
        return 0;
    const uint64_t width = uint64_t(image.width);
    const uint64_t height = uint64_t(image.height);
    if (isBlockFormat(image.format)) {
        const uint64_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
        const bool small = image.format == Format::BC1 || image.format == Format::BC4;
        return blocks * (small ? 8 : 16);
    }
    return multiplySaturated(width * height, uint64_t(pixelBytes(image)));
}

/// Inflates one zlib stream (with its two-byte header) until it ends or
/// `limit` bytes are out. False when the stream is damaged or cut short
/// before the limit.
bool inflateLevel(const uint8_t* source, uint64_t sourceSize, uint64_t firstGuess, uint64_t limit,
                  std::vector<uint8_t>& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    out.clear();
    bool ok = false;
    try {
        // The stored length is only a first guess: deflate expands at most
        // about 1032 times, so a larger claim is a lie about the stream.
        const uint64_t plausible = multiplySaturated(sourceSize, 1032) + SmallestInflateBuffer;
        out.resize(size_t(std::min({std::max<uint64_t>(firstGuess, SmallestInflateBuffer), limit, plausible})));
        uint64_t consumed = 0;
        uint64_t produced = 0;
        for (;;) {
            if (produced == limit) {
                ok = true;
                break;
            }
            if (produced == out.size())
                out.resize(
                    size_t(std::min<uint64_t>(limit, std::max<uint64_t>(2 * out.size(), SmallestInflateBuffer))));
            const uint64_t inChunk = std::min<uint64_t>(sourceSize - consumed, 1u << 30);
            const uint64_t outChunk = std::min<uint64_t>(out.size() - produced, 1u << 30);
            stream.next_in = const_cast<Bytef*>(source + consumed);
            stream.avail_in = uInt(inChunk);
            stream.next_out = out.data() + produced;
            stream.avail_out = uInt(outChunk);
            const int result = inflate(&stream, Z_NO_FLUSH);
            consumed += inChunk - stream.avail_in;
            produced += outChunk - stream.avail_out;
            if (result == Z_STREAM_END) {
                ok = true;
                break;
            }
            if (result != Z_OK && result != Z_BUF_ERROR)
                break;
            if (result == Z_BUF_ERROR && consumed == sourceSize)
                break; // the stream stops before its end
        }
        out.resize(size_t(produced));
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    inflateEnd(&stream);
    if (!ok)
        out.clear();
    return ok;
}

std::string concat(const char* a, const std::string& b, const char* c) {
    return std::string(a) + b + c;
}

} // namespace

const char* formatName(Format format) {
    switch (format) {
    case Format::BC1:
        return "BC1";
    case Format::BC2:
        return "BC2";
    case Format::BC3:
        return "BC3";
    case Format::BC4:
        return "BC4";
    case Format::BC5:
        return "BC5";
    case Format::BC6H:
        return "BC6H";
    case Format::BC7:
        return "BC7";
    case Format::RGBA8:
        return "RGBA8";
    case Format::BGRA8:
        return "BGRA8";
    case Format::RGB8:
        return "RGB8";
    case Format::BGR8:
        return "BGR8";
    case Format::RG8:
        return "RG8";
    case Format::R8:
        return "R8";
    case Format::Masks:
        return "RGB (masks)";
    default:
        return "unknown";
    }
}

Container containerOf(const uint8_t* bytes, size_t size) {
    if (!bytes || size < MinimumContainerSize)
        return Container::None;
    if (size >= DdsHeaderSize && std::memcmp(bytes, "DDS ", 4) == 0)
        return Container::Dds;
    if (std::memcmp(bytes, Ktx2Identifier, sizeof Ktx2Identifier) == 0)
        return Container::Ktx2;
    return Container::None;
}

bool isContainer(const uint8_t* bytes, size_t size) {
    return containerOf(bytes, size) != Container::None;
}

namespace {

/// How far a KTX2 reader goes: the header and level index only (a zlib level's stated length checked, nothing
/// inflated), or the level's bytes too.
enum class Reach { Described, Read };

bool readKtx2At(const uint8_t* bytes, size_t size, Image& image, Reach reach) {
    image.container = Container::Ktx2;
    auto fail = [&](std::string reason) {
        image.error = std::move(reason);
        return false;
    };
    if (!bytes || size < Ktx2MinimumSize)
        return fail("a broken KTX2 header");
    const uint32_t vkFormat = readU32(bytes + 12);
    const uint32_t pixelHeight = readU32(bytes + 24);
    const uint32_t pixelDepth = readU32(bytes + 28);
    const uint32_t levelCount = readU32(bytes + 40);
    const uint32_t scheme = readU32(bytes + 44);
    image.width = int32_t(readU32(bytes + 20));
    image.height = int32_t(pixelHeight) <= 0 ? 1 : int32_t(pixelHeight);
    image.levels = int32_t(levelCount) <= 0 ? 1 : int32_t(levelCount);
    if (pixelDepth > 1)
        return fail("a 3D KTX2 texture is not read");
    if (scheme == 1 || vkFormat == 0) {
        image.format = Format::None;
        return fail("Basis Universal (ETC1S / UASTC) KTX2 is not read: no Basis transcoder is built into the engine "
                    "(export BC7 or RGBA8)");
    }
    const FormatEntry* entry = findFormat(VkFormats, vkFormat);
    if (!entry) {
        image.format = Format::None;
        return fail(concat("the KTX2 format ", std::to_string(vkFormat), " is not read"));
    }
    image.format = entry->format;
    image.srgb = entry->srgb;
    if (scheme == 2)
        return fail("Zstandard supercompression is not read (save the KTX2 without it, or with zlib)");
    const uint64_t byteOffset = readU64(bytes + 80);
    const uint64_t byteLength = readU64(bytes + 88);
    const uint64_t uncompressedLength = readU64(bytes + 96);
    if (byteLength == 0 || byteOffset > size || byteLength > size - byteOffset)
        return fail("a KTX2 level outside the file");
    const uint64_t needed = neededSize(image);
    uint64_t available = 0;
    if (scheme == 3 && reach == Reach::Described) {
        // Not inflated: whether the stream holds the whole picture shows only when it is read.
        image.data = nullptr;
        available = needed;
    } else if (scheme == 3) {
        if (!inflateLevel(bytes + byteOffset, byteLength, uncompressedLength, needed, image.inflated))
            return fail("its zlib data is broken");
        image.data = image.inflated.data();
        available = image.inflated.size();
    } else if (scheme == 0) {
        image.data = bytes + byteOffset;
        available = byteLength;
    } else {
        return fail(concat("the supercompression scheme ", std::to_string(scheme), " is not read"));
    }
    if (available < needed)
        return fail("the level is shorter than its picture");
    image.dataSize = needed;
    return true;
}

} // namespace

bool readKtx2(const uint8_t* bytes, size_t size, Image& image) {
    return readKtx2At(bytes, size, image, Reach::Read);
}

bool readDds(const uint8_t* bytes, size_t size, Image& image) {
    image.container = Container::Dds;
    auto fail = [&](std::string reason) {
        image.error = std::move(reason);
        return false;
    };
    if (!bytes || size < DdsHeaderSize || readU32(bytes + 4) != 124)
        return fail("a broken DDS header");
    image.height = int32_t(readU32(bytes + 12));
    image.width = int32_t(readU32(bytes + 16));
    const int32_t mipCount = int32_t(readU32(bytes + 28));
    image.levels = mipCount <= 0 ? 1 : mipCount;
    const uint32_t flags = readU32(bytes + 80);
    size_t imageOffset = DdsHeaderSize;
    if (flags & 0x4) {
        const uint8_t* code = bytes + 84;
        if (std::memcmp(code, "DX10", 4) == 0) {
            if (size < Dx10HeaderEnd)
                return fail("a broken DX10 header");
            const FormatEntry* entry = findFormat(DxgiFormats, readU32(bytes + 128));
            const uint32_t dimension = readU32(bytes + 132);
            if (!entry) {
                image.format = Format::None;
                return fail(dimension == 3 ? "this DXGI format is not read"
                                           : "not a 2D texture (a volume or 1D texture)");
            }
            image.format = entry->format;
            image.srgb = entry->srgb;
            if (dimension != 3) {
                image.format = Format::None;
                return fail("not a 2D texture (a volume or 1D texture)");
            }
            imageOffset = Dx10HeaderEnd;
        } else {
            const FourCcEntry* found = nullptr;
            for (const FourCcEntry& entry : FourCcFormats) {
                if (std::memcmp(code, entry.code, 4) == 0)
                    found = &entry;
            }
            if (!found)
                return fail("the pixel format \"" + std::string(reinterpret_cast<const char*>(code), 4) +
                            "\" is not read");
            image.format = found->format;
        }
    } else if (flags & 0x40) {
        image.redMask = readU32(bytes + 92);
        image.greenMask = readU32(bytes + 96);
        image.blueMask = readU32(bytes + 100);
        image.alphaMask = (flags & 0x1) ? readU32(bytes + 104) : 0;
        image.bitCount = int32_t(readU32(bytes + 88));
        if (image.bitCount != 16 && image.bitCount != 24 && image.bitCount != 32)
            return fail("a " + std::to_string(image.bitCount) + "-bit RGB DDS is not read");
        image.format = Format::Masks;
    } else if (flags & 0x20000) {
        image.format = Format::R8;
    } else {
        return fail("an unknown DDS pixel format");
    }
    const uint64_t needed = neededSize(image);
    image.data = bytes + imageOffset;
    if (size - imageOffset < needed)
        return fail("the file is shorter than its picture");
    image.dataSize = needed;
    return true;
}

namespace {

// Reads a DDS or KTX2 file by its leading bytes; anything else is refused. A DDS image is always read in place.
bool readContainer(const uint8_t* bytes, size_t size, Image& image, Reach reach = Reach::Read) {
    switch (containerOf(bytes, size)) {
    case Container::Dds:
        return readDds(bytes, size, image);
    case Container::Ktx2:
        return readKtx2At(bytes, size, image, reach);
    default:
        image.error = "not a DDS or a KTX2 file";
        return false;
    }
}

} // namespace

Info inspect(const uint8_t* bytes, size_t size) {
    Image image;
    bool ok = readContainer(bytes, size, image, Reach::Described);
    Info info = image;
    info.formatName = formatName(image.format);
    info.ok = ok;
    return info;
}

namespace {

thread_local std::string lastErrorText;

/// One channel of a masked pixel, scaled to 0..255.
uint8_t maskedChannel(uint32_t pixel, uint32_t mask, uint8_t whenAbsent) {
    if (mask == 0)
        return whenAbsent;
    const int shift = __builtin_ctz(mask);
    const uint64_t largest = mask >> shift;
    const uint64_t value = (pixel >> shift) & largest;
    return uint8_t(value * 255 / largest);
}

uint8_t rebuiltZ(uint8_t red, uint8_t green) {
    const float x = float(red) / 127.5f - 1.0f;
    const float y = float(green) / 127.5f - 1.0f;
    const float s = (1.0f - x * x) - y * y;
    if (s > 0.0f)
        return uint8_t(std::round((0.5f + 0.5f * std::sqrt(s)) * 255.0f));
    return uint8_t(std::round(127.5f));
}

bool decodeBlocks(const Image& image, uint32_t* canvas) {
    const int w = image.width;
    const int h = image.height;
    switch (image.format) {
    case Format::BC1:
        return Textures::decodeBC1Image(image.data, w, h, canvas);
    case Format::BC2:
        return Textures::decodeBC2Image(image.data, w, h, canvas);
    case Format::BC3:
        return Textures::decodeBC3Image(image.data, w, h, canvas);
    case Format::BC4:
        return Textures::decodeBC4Image(image.data, w, h, canvas);
    case Format::BC5:
        return Textures::decodeBC5Image(image.data, w, h, canvas);
    case Format::BC6H:
        return Textures::decodeBC6HImage(image.data, w, h, canvas);
    case Format::BC7:
        return Textures::decodeBC7Image(image.data, w, h, canvas);
    default:
        return false;
    }
}

} // namespace

const std::string& lastError() {
    return lastErrorText;
}

unsigned char* decode(const uint8_t* bytes, size_t size, int* width, int* height, int channels) {
    lastErrorText.clear();
    // The description first: sides and the memory the decode would hold are checked before a byte is inflated.
    Image image;
    if (!readContainer(bytes, size, image, Reach::Described)) {
        lastErrorText = image.error;
        return nullptr;
    }
    if (channels != 3 && channels != 4) {
        lastErrorText = "a picture of " + std::to_string(channels) + " channels is not decoded";
        return nullptr;
    }
    const int32_t w = image.width;
    const int32_t h = image.height;
    if (w < 1 || w > MaximumDecodedSide || h < 1 || h > MaximumDecodedSide) {
        lastErrorText = "a picture of " + std::to_string(w) + " x " + std::to_string(h) + " is not read";
        return nullptr;
    }
    const size_t pixelCount = size_t(w) * size_t(h);
    const uint64_t held = (image.data ? 0 : image.dataSize) + (isBlockFormat(image.format) ? pixelCount * 4 : 0) +
                          pixelCount * uint64_t(channels);
    if (held > kDecodeBudgetBytes) {
        lastErrorText = "a picture of " + std::to_string(w) + " x " + std::to_string(h) + " would take " +
                        std::to_string(held >> 20) + " MiB to decode (at most " +
                        std::to_string(kDecodeBudgetBytes >> 20) + " MiB)";
        return nullptr;
    }
    image = Image();
    if (!readContainer(bytes, size, image)) {
        lastErrorText = image.error;
        return nullptr;
    }

    uint32_t* canvas = nullptr;
    if (isBlockFormat(image.format)) {
        canvas = static_cast<uint32_t*>(std::malloc(pixelCount * sizeof(uint32_t)));
        if (!canvas) {
            lastErrorText = "out of memory";
            return nullptr;
        }
        for (size_t i = 0; i < pixelCount; ++i)
            canvas[i] = 0xFF000000u;
        decodeBlocks(image, canvas);
    }
    auto* out = static_cast<unsigned char*>(std::malloc(pixelCount * size_t(channels)));
    if (!out) {
        std::free(canvas);
        lastErrorText = "out of memory";
        return nullptr;
    }

    const int stride = pixelBytes(image);
    unsigned char* target = out;
    for (size_t i = 0; i < pixelCount; ++i, target += channels) {
        uint8_t r = 0, g = 0, b = 0, a = 255;
        if (canvas) {
            const uint32_t value = canvas[i];
            r = uint8_t(value >> 16);
            g = uint8_t(value >> 8);
            b = uint8_t(value);
            a = uint8_t(value >> 24);
            if (image.format == Format::BC4) {
                g = r;
                b = r;
            } else if (image.format == Format::BC5) {
                b = rebuiltZ(r, g);
                a = 255;
            }
        } else {
            const uint8_t* p = image.data + i * size_t(stride);
            switch (image.format) {
            case Format::RGBA8:
                r = p[0], g = p[1], b = p[2], a = p[3];
                break;
            case Format::BGRA8:
                r = p[2], g = p[1], b = p[0], a = p[3];
                break;
            case Format::RGB8:
                r = p[0], g = p[1], b = p[2];
                break;
            case Format::BGR8:
                r = p[2], g = p[1], b = p[0];
                break;
            case Format::RG8:
                r = p[0], g = p[1];
                break;
            case Format::R8:
                r = g = b = p[0];
                break;
            case Format::Masks: {
                uint32_t pixel = 0;
                for (int k = 0; k < stride; ++k)
                    pixel |= uint32_t(p[k]) << (8 * k);
                r = maskedChannel(pixel, image.redMask, 0);
                g = maskedChannel(pixel, image.greenMask, 0);
                b = maskedChannel(pixel, image.blueMask, 0);
                a = maskedChannel(pixel, image.alphaMask, 255);
                break;
            }
            default:
                break;
            }
        }
        target[0] = r;
        target[1] = g;
        target[2] = b;
        if (channels == 4)
            target[3] = a;
    }
    std::free(canvas);
    *width = w;
    *height = h;
    return out;
}

// ---- Writing -------------------------------------------------------------------------------

void putU64(std::vector<uint8_t>& bytes, uint64_t value) {
    for (int b = 0; b < 8; ++b)
        bytes.push_back(uint8_t(value >> (8 * b)));
}

namespace {

void putU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int b = 0; b < 4; ++b)
        bytes.push_back(uint8_t(value >> (8 * b)));
}

bool writeWhole(const std::string& path, std::vector<uint8_t>& file, const uint8_t* pixels, uint64_t pixelBytes) {
    file.insert(file.end(), pixels, pixels + pixelBytes);
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream.good())
        return false;
    stream.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const bool ok = stream.good();
    try {
        stream.close();
    } catch (...) {
    }
    return ok;
}

uint64_t rgbaBytes(int32_t width, int32_t height) {
    return uint64_t(int64_t(width) * int64_t(height) * 4);
}

} // namespace

bool writeKtx2(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels) {
    const uint64_t levelBytes = rgbaBytes(width, height);
    std::vector<uint8_t> file(Ktx2Identifier, Ktx2Identifier + sizeof Ktx2Identifier);
    file.reserve(108 + levelBytes);
    putU32(file, 37); // R8G8B8A8_UNORM
    putU32(file, 1); // typeSize
    putU32(file, uint32_t(width));
    putU32(file, uint32_t(height));
    putU32(file, 0); // pixelDepth
    putU32(file, 0); // layerCount
    putU32(file, 1); // faceCount
    putU32(file, 1); // levelCount
    putU32(file, 0); // supercompressionScheme
    putU32(file, 104); // dfdByteOffset
    putU32(file, 4); // dfdByteLength
    putU32(file, 0); // kvdByteOffset
    putU32(file, 0); // kvdByteLength
    putU64(file, 0); // sgdByteOffset
    putU64(file, 0); // sgdByteLength
    putU64(file, 108); // level 0 byteOffset
    putU64(file, levelBytes);
    putU64(file, levelBytes);
    putU32(file, 4); // the descriptor's total size: no block follows
    return writeWhole(path, file, pixels, levelBytes);
}

bool writeDds(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels) {
    const uint64_t imageBytes = rgbaBytes(width, height);
    std::vector<uint8_t> file = {'D', 'D', 'S', ' '};
    file.reserve(128 + imageBytes);
    putU32(file, 124); // header size
    putU32(file, 0x100F); // caps, height, width, pitch, pixel format
    putU32(file, uint32_t(height));
    putU32(file, uint32_t(width));
    putU32(file, uint32_t(width) * 4); // pitch
    putU32(file, 0); // depth
    putU32(file, 1); // mip map count
    file.resize(file.size() + 44, 0); // reserved
    putU32(file, 32); // pixel-format size
    putU32(file, 0x41); // RGB, alpha pixels
    putU32(file, 0); // four-character code
    putU32(file, 32); // bits a pixel
    putU32(file, 0x000000FF);
    putU32(file, 0x0000FF00);
    putU32(file, 0x00FF0000);
    putU32(file, 0xFF000000);
    putU32(file, 0x1000); // caps: texture
    file.resize(file.size() + 16, 0);
    return writeWhole(path, file, pixels, imageBytes);
}

} // namespace TextureFile
