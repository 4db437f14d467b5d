// JSON and cooked JSON.
//
// Cooked documents are MessagePack behind the four-byte tag "KJSB"; everything else is JSON text. Both go through
// the JSON library. Its MessagePack reader recurses once per nesting level, and so do the library's writers, so a
// document from outside is first checked for its nesting depth by a flat scan (no recursion, no allocation per
// level beyond one counter) and refused beyond kMaxJsonDepth: a hostile file gets an error, never a stack overflow.
// JSON text takes the program's one road for outside JSON (Json::parse), with the same bound. Either decoder
// assigns the caller's document only once the whole input has been read, so a failure leaves it as it was.

#include "files/cook/CookJson.h"

#include "core/JsonParse.h"
#include "files/pak/Pak.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Cook {
namespace {

constexpr char kCookedTag[4] = {'K', 'J', 'S', 'B'};

/// False when the MessagePack value at `pos` nests arrays and maps deeper than the limit. Malformed or truncated
/// input counts as within: the library's reader reports it.
bool packDepthWithin(const std::string& bytes, std::size_t pos, int limit) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    auto readLength = [&](int width, std::uint64_t& value) {
        if (size - pos < std::size_t(width)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < width; ++i) {
            value = (value << 8) | data[pos++];
        }
        return true;
    };
    std::vector<std::uint64_t> remaining{1}; // values still to scan at each open level
    while (!remaining.empty()) {
        if (remaining.back() == 0) {
            remaining.pop_back();
            continue;
        }
        --remaining.back();
        if (pos >= size) {
            return true;
        }
        const unsigned char type = data[pos++];
        std::uint64_t children = 0;
        std::uint64_t skip = 0;
        bool ok = true;
        if (type <= 0x7f || type >= 0xe0 || type == 0xc0 || type == 0xc2 || type == 0xc3) {
        } else if (type <= 0x8f) {
            children = 2u * (type & 0x0fu);
        } else if (type <= 0x9f) {
            children = type & 0x0fu;
        } else if (type <= 0xbf) {
            skip = type & 0x1fu;
        } else {
            switch (type) {
            case 0xc4:
            case 0xd9:
                ok = readLength(1, skip);
                break;
            case 0xc5:
            case 0xda:
                ok = readLength(2, skip);
                break;
            case 0xc6:
            case 0xdb:
                ok = readLength(4, skip);
                break;
            case 0xc7:
                ok = readLength(1, skip);
                skip += 1;
                break;
            case 0xc8:
                ok = readLength(2, skip);
                skip += 1;
                break;
            case 0xc9:
                ok = readLength(4, skip);
                skip += 1;
                break;
            case 0xca:
            case 0xce:
            case 0xd2:
                skip = 4;
                break;
            case 0xcb:
            case 0xcf:
            case 0xd3:
                skip = 8;
                break;
            case 0xcc:
            case 0xd0:
                skip = 1;
                break;
            case 0xcd:
            case 0xd1:
                skip = 2;
                break;
            case 0xd4:
                skip = 2;
                break;
            case 0xd5:
                skip = 3;
                break;
            case 0xd6:
                skip = 5;
                break;
            case 0xd7:
                skip = 9;
                break;
            case 0xd8:
                skip = 17;
                break;
            case 0xdc:
                ok = readLength(2, children);
                break;
            case 0xdd:
                ok = readLength(4, children);
                break;
            case 0xde:
                ok = readLength(2, children);
                children *= 2;
                break;
            case 0xdf:
                ok = readLength(4, children);
                children *= 2;
                break;
            default:
                return true; // 0xc1 is never used: the library refuses it
            }
        }
        if (!ok || skip > size - pos) {
            return true;
        }
        pos += std::size_t(skip);
        if (children > 0) {
            if (int(remaining.size()) > limit) {
                return false;
            }
            remaining.push_back(children);
        }
    }
    return true;
}

} // namespace

std::string toBinaryJson(const nlohmann::json& value) {
    const std::vector<std::uint8_t> packed = nlohmann::json::to_msgpack(value);
    std::string out(kCookedTag, 4);
    out.append(reinterpret_cast<const char*>(packed.data()), packed.size());
    return out;
}

bool parseJson(const std::string& bytes, nlohmann::json& document, std::string* error) {
    std::string ignored;
    std::string& message = error ? *error : ignored;
    const bool cooked = bytes.size() >= 4 && std::memcmp(bytes.data(), kCookedTag, 4) == 0;
    if (!cooked)
        return Json::parse(bytes, document, message);
    if (!packDepthWithin(bytes, 4, kMaxJsonDepth)) {
        message = "the document is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    try {
        document = nlohmann::json::from_msgpack(bytes.begin() + 4, bytes.end(), true, true);
        return true;
    } catch (const nlohmann::json::exception& failure) {
        message = failure.what();
    } catch (const std::bad_alloc&) {
        message = "the document does not fit in memory";
    }
    return false;
}

bool readJsonFile(const std::string& path, nlohmann::json& document, std::string* error) {
    std::string bytes;
    if (!Pak::readFile(path, bytes)) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    return parseJson(bytes, document, error);
}

} // namespace Cook
