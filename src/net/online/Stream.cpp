// The frame encoder, the incremental decoder and the JSON object reader of the services' stream.
//
// The decoder appends every chunk to one buffer and moves bytes only when the consumed prefix is at least half of
// it, so a stream of small frames costs amortised constant work per byte. A frame's size is checked against the
// limit as soon as its 8 header bytes are there, before the body arrives, and a body nested too deeply is refused
// by a scan of the raw bytes before any parse.

#include "net/online/Stream.h"

#include <cstring>

namespace KelmorOnline {
namespace {

void putU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += char(value >> (8 * i));
}

std::uint32_t readU32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

/// False when brackets outside strings nest deeper than `maxDepth` or close more than they open.
bool depthWithin(const std::uint8_t* in, std::size_t count, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t c = in[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            if (--depth < 0)
                return false;
        }
    }
    return true;
}

} // namespace

bool frameFits(std::uint64_t jsonBytes, std::uint64_t tailBytes) {
    return jsonBytes <= 0xFFFFFFFFull && tailBytes <= 0xFFFFFFFFull && 4 + jsonBytes + tailBytes <= 0xFFFFFFFFull;
}

std::string encodeFrame(const nlohmann::json& json, const std::string& binary) {
    if (!frameFits(0, binary.size()))
        return {};
    std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!frameFits(text.size(), binary.size()))
        return {};
    std::uint64_t body = 4ull + text.size() + binary.size();
    std::string frame;
    frame.reserve(8 + std::size_t(body));
    frame += "KS";
    frame += char(1);
    frame += char(0);
    putU32(frame, std::uint32_t(body));
    putU32(frame, std::uint32_t(text.size()));
    frame += text;
    frame += binary;
    return frame;
}

bool parseJsonObject(const void* bytes, std::size_t count, nlohmann::json& out, int maxDepth) {
    auto* in = static_cast<const std::uint8_t*>(bytes);
    if (count == 0 || !depthWithin(in, count, maxDepth))
        return false;
    nlohmann::json parsed = nlohmann::json::parse(in, in + count, nullptr, false, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    out = std::move(parsed);
    return true;
}

bool FrameDecoder::latch(const char* text) {
    failed_ = true;
    error_ = text;
    return false;
}

bool FrameDecoder::append(const void* bytes, std::size_t count) {
    if (failed_)
        return false;
    if (offset_ != 0 && offset_ * 2 >= buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(offset_));
        offset_ = 0;
    }
    auto* in = static_cast<const std::uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), in, in + count);

    std::size_t unread = pending();
    const std::uint8_t* head = buffer_.data() + offset_;
    if (unread < 4)
        return true;
    if (head[0] != 'K' || head[1] != 'S')
        return latch("not a Kelmor Online Services stream");
    if (head[2] != 1)
        return latch("another version of the wire");
    if (head[3] != 0)
        return latch("unknown frame flags");
    if (unread < 8)
        return true;
    std::uint32_t body = readU32(head + 4);
    if (body < 4 || body > limit_)
        return latch("a frame over the size limit");
    return true;
}

bool FrameDecoder::next(Frame& frame) {
    if (failed_)
        return false;
    std::size_t unread = pending();
    if (unread <= 7)
        return false;
    const std::uint8_t* head = buffer_.data() + offset_;
    if (head[0] != 'K' || head[1] != 'S' || head[2] != 1 || head[3] != 0)
        return latch("not a Kelmor Online Services stream");
    std::uint32_t body = readU32(head + 4);
    if (body < 4 || body > limit_)
        return latch("a frame over the size limit");
    if (unread < 8ull + body)
        return false;
    std::uint32_t jsonLength = readU32(head + 8);
    if (jsonLength > body - 4)
        return latch("a frame that does not add up");
    if (!parseJsonObject(head + 12, jsonLength, frame.json, kFrameDepth))
        return latch("a frame that is not one JSON object");
    frame.binary.assign(reinterpret_cast<const char*>(head + 12 + jsonLength), body - 4 - jsonLength);
    offset_ += 8ull + body;
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    }
    return true;
}

void FrameDecoder::reset() {
    buffer_.clear();
    offset_ = 0;
    failed_ = false;
    error_.clear();
}

} // namespace KelmorOnline
