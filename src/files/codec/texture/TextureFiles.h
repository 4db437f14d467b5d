#pragma once
/// Texture container files, KTX 2.0 and DDS: recognising and reading them
/// (the first image only: mip level 0, first layer, first face), decoding
/// that image to 8-bit pixels for the picture reader, and writing one-level
/// RGBA8 files.
///
/// Readers report a refusal as a short lower-case phrase in the image's
/// `error`; the caller decides whether to log it. Everything here may run on
/// any number of threads at once: the readers and writers keep no state, and
/// the last-error text of `decode` is kept per thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TextureFile {

enum class Container : int32_t { None = 0, Dds = 1, Ktx2 = 2 };

/// Pixel formats of the stored image. The block decoders of BlockDecode.h
/// take the codes 1 to 7 as they are.
enum class Format : int32_t {
    None = 0,
    BC1 = 1,
    BC2 = 2,
    BC3 = 3,
    BC4 = 4,
    BC5 = 5,
    BC6H = 6,
    BC7 = 7,
    RGBA8 = 8,
    BGRA8 = 9,
    RGB8 = 10,
    BGR8 = 11,
    RG8 = 12,
    R8 = 13,
    Masks = 14, ///< 2, 3 or 4 bytes a pixel, channels given by bit masks (DDS only)
};

/// The display name of a format ("BC1", "RGB (masks)", ...), "unknown" for
/// None and for any value outside the list.
const char* formatName(Format format);

/// What a file holds, as `inspect` describes it.
struct Info {
    Container container = Container::None;
    int32_t width = 0; ///< pixels, as the header gives it
    int32_t height = 0; ///< pixels
    int32_t levels = 1; ///< stored mip levels, at least 1
    std::string formatName; ///< filled by inspect only
    bool srgb = false; ///< the stored format is an sRGB variant
    bool ok = false; ///< filled by inspect only
    std::string error; ///< the reason of a failure, empty on success
};

/// What a reader fills: the description and where the first image is.
/// `data` points into the caller's file bytes (which must outlive the Image)
/// or into `inflated`.
struct Image : Info {
    Format format = Format::None;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0; ///< bytes the image needs, exactly (set on success)
    std::vector<uint8_t> inflated; ///< the inflated level of a zlib KTX2 file
    uint32_t redMask = 0; ///< Masks only
    uint32_t greenMask = 0; ///< Masks only
    uint32_t blueMask = 0; ///< Masks only
    uint32_t alphaMask = 0; ///< Masks only; 0 when the file has no alpha
    int32_t bitCount = 0; ///< Masks only: bits a pixel
};

/// Dds for at least 128 bytes starting with "DDS ", Ktx2 for at least 80
/// bytes starting with the KTX 2.0 identifier, else None (also for null
/// bytes and fewer than 80 bytes).
Container containerOf(const uint8_t* bytes, size_t size);
bool isContainer(const uint8_t* bytes, size_t size);

/// Read a recognised file (the signature is not tested again). True on
/// success; false with `image.error` set.
bool readKtx2(const uint8_t* bytes, size_t size, Image& image);
bool readDds(const uint8_t* bytes, size_t size, Image& image);

/// Describes a file from its header and level index alone: nothing is decoded
/// or inflated (a zlib level is taken at its stated length).
Info inspect(const uint8_t* bytes, size_t size);

/// The most memory one `decode` holds: the inflated level, the block canvas
/// and the output pixels together (768 MiB: every 8192 x 8192 picture fits).
constexpr uint64_t kDecodeBudgetBytes = uint64_t(768) << 20;

/// Decodes the first image of a DDS or KTX2 file to 8-bit pixels with
/// `channels` (3 or 4) channels, rows top first, in a malloc buffer that the
/// caller releases with Picture::free; writes `width` and `height` (pixels)
/// on success. Null on failure, with the reason in `lastError`; a picture
/// whose decoding would pass kDecodeBudgetBytes is refused from its header,
/// before anything is inflated.
unsigned char* decode(const uint8_t* bytes, size_t size, int* width, int* height, int channels);

/// The reason of this thread's last failed `decode`; empty after a success.
const std::string& lastError();

/// Write `pixels` (width × height × 4 bytes, RGBA, top row first) as a
/// one-level uncompressed KTX2 file or a plain DDS with channel masks. False
/// when the file cannot be opened or written (a partial file stays).
bool writeKtx2(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels);
bool writeDds(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels);

/// Appends `value` as eight bytes, least significant first.
void putU64(std::vector<uint8_t>& bytes, uint64_t value);

} // namespace TextureFile
