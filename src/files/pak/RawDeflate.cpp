// The DEFLATE decoder of the pak layer, and the two whole-buffer entry points.
//
// The decoder keeps a 64-bit bit buffer that it refills eight bytes at a time
// without testing for the end of the input: the caller guarantees 64 zero
// bytes behind the input, and the only bound it checks is that a refill never
// loads past them. A stream that runs into the padding reads zero bits, which
// ends soon in a malformed block or a short output. A final block that ends
// only inside the padding (a stream cut short, completed by zero bits) is told
// apart by its bit count and never reported as a whole stream.
//
// Invariant of the bit reader: the bits consumed so far plus `bitsLeft` equal
// eight times the bytes the input pointer has moved, so a stored block finds
// its byte position by stepping the pointer back over the whole bytes still in
// the buffer. Bits above `bitsLeft` are either zero or the true next bits of
// the stream, so a refill can OR the same bytes in again.
//
// Symbols are decoded through lookup tables: 10 bits first for literals and
// lengths, 8 bits for distances, with second-level tables for longer codes. A
// table entry carries the bits to consume (the whole code length), the extra
// bits that follow the symbol, what the symbol is, and its value:
//
//   31            16 15 11 10   8 7      4 3      0
//   +---------------+-----+------+--------+--------+
//   |     value     |  0  | kind | extra  | length |
//   +---------------+-----+------+--------+--------+
//
// For a second-level pointer the value is the offset of the sub-table and the
// extra field its index bits. After one refill at least 56 bits are at hand,
// enough for two literals, or a literal and a length, or a whole
// length/distance pair (15 + 5 + 15 + 13 bits), which keeps refills out of the
// inner steps.
//
// Every write is checked against the capacity before it happens. A match copy
// runs in 16- or 8-byte pieces while at least 48 bytes of capacity remain
// after it (the pieces may run up to 15 bytes past the copy's end, inside that
// room), and byte by byte near the end of the output.

#include "files/pak/RawDeflate.h"

#include "files/deflate/Deflate.h"
#include "files/deflate/DeflateTables.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Pak {
namespace {

constexpr uint32_t kLengthMask = 0xF;
constexpr uint32_t kExtraShift = 4;
constexpr uint32_t kKindShift = 8;
constexpr uint32_t kValueShift = 16;

enum Kind : uint32_t { kLiteral = 0, kCopy = 1, kEndOfBlock = 2, kSubTable = 3, kInvalid = 4 };

constexpr uint32_t makeEntry(uint32_t kind, uint32_t value, uint32_t extra) {
    return value << kValueShift | kind << kKindShift | extra << kExtraShift;
}
inline uint32_t entryLength(uint32_t e) {
    return e & kLengthMask;
}
inline uint32_t entryExtra(uint32_t e) {
    return (e >> kExtraShift) & 0xF;
}
inline uint32_t entryKind(uint32_t e) {
    return (e >> kKindShift) & 0x7;
}
inline uint32_t entryValue(uint32_t e) {
    return e >> kValueShift;
}

constexpr int kLiteralRootBits = 10;
constexpr int kDistanceRootBits = 8;
constexpr int kCodeLengthRootBits = 7;
// Room for the largest tables a complete code can need (with these root
// sizes, at most about 2,560 and 770 entries); the builder checks it anyway.
constexpr int kLiteralTableSize = 4096;
constexpr int kDistanceTableSize = 1024;
constexpr int kCodeLengthTableSize = 1 << kCodeLengthRootBits;

using namespace Deflate::Tables;

// What each symbol of the three alphabets decodes to, without its code length.
struct SymbolEntries {
    uint32_t literal[288];
    uint32_t distance[32];
    uint32_t codeLength[19];
    SymbolEntries() {
        for (uint32_t s = 0; s < 256; ++s)
            literal[s] = makeEntry(kLiteral, s, 0);
        literal[256] = makeEntry(kEndOfBlock, 0, 0);
        for (uint32_t s = 257; s < 286; ++s)
            literal[s] = makeEntry(kCopy, kLengthBase[s - 257], kLengthExtra[s - 257]);
        literal[286] = literal[287] = makeEntry(kInvalid, 0, 0);
        for (uint32_t s = 0; s < 30; ++s)
            distance[s] = makeEntry(kCopy, kDistanceBase[s], kDistanceExtra[s]);
        distance[30] = distance[31] = makeEntry(kInvalid, 0, 0);
        for (uint32_t s = 0; s < 19; ++s)
            codeLength[s] = makeEntry(kLiteral, s, 0);
    }
};

const SymbolEntries& symbolEntries() {
    static const SymbolEntries entries;
    return entries;
}

inline uint32_t reverseBits(uint32_t code, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Builds the decoding table of a canonical code from its code lengths. False
// for lengths that over-fill the code space, or that leave it partly empty
// other than by one single one-bit code (that code then decodes from the bit
// value 0, and the bit value 1 is invalid). No lengths at all give a table in
// which every entry is invalid.
bool buildTable(const uint8_t* lengths, int count, int rootBits, const uint32_t* symbols, uint32_t* table,
                int capacity) {
    int counts[16] = {};
    for (int s = 0; s < count; ++s)
        counts[lengths[s]]++;
    int left = 1;
    int total = 0;
    for (int len = 1; len <= 15; ++len) {
        left = (left << 1) - counts[len];
        if (left < 0)
            return false;
        total += counts[len];
    }
    const int rootSize = 1 << rootBits;
    const uint32_t invalid = makeEntry(kInvalid, 0, 0);
    if (total == 0) {
        for (int i = 0; i < rootSize; ++i)
            table[i] = invalid;
        return true;
    }
    uint16_t sorted[288];
    int offsets[17];
    offsets[1] = 0;
    for (int len = 1; len <= 15; ++len)
        offsets[len + 1] = offsets[len] + counts[len];
    for (int s = 0; s < count; ++s) {
        if (lengths[s] != 0)
            sorted[offsets[lengths[s]]++] = uint16_t(s);
    }
    if (left > 0) {
        if (total != 1 || counts[1] != 1)
            return false;
        uint32_t only = symbols[sorted[0]] | 1;
        for (int i = 0; i < rootSize; ++i)
            table[i] = (i & 1) ? invalid : only;
        return true;
    }

    int nextFree = rootSize;
    uint32_t code = 0;
    int previousLength = lengths[sorted[0]];
    int32_t currentPrefix = -1;
    int subBase = 0;
    int subBits = 0;
    for (int i = 0; i < total; ++i) {
        int len = lengths[sorted[i]];
        if (i > 0)
            code = (code + 1) << (len - previousLength);
        previousLength = len;
        uint32_t entry = symbols[sorted[i]] | uint32_t(len);
        if (len <= rootBits) {
            for (uint32_t j = reverseBits(code, len); j < uint32_t(rootSize); j += 1u << len)
                table[j] = entry;
            continue;
        }
        int32_t prefix = int32_t(reverseBits(code >> (len - rootBits), rootBits));
        if (prefix != currentPrefix) {
            // The codes under one root prefix are consecutive in canonical
            // order and form a complete subtree; the last is the longest.
            uint32_t c = code;
            int cl = len;
            for (int j = i + 1; j < total; ++j) {
                int nl = lengths[sorted[j]];
                uint32_t nc = (c + 1) << (nl - cl);
                if ((nc >> (nl - rootBits)) != (code >> (len - rootBits)))
                    break;
                c = nc;
                cl = nl;
            }
            subBits = cl - rootBits;
            if (nextFree + (1 << subBits) > capacity)
                return false;
            subBase = nextFree;
            nextFree += 1 << subBits;
            table[prefix] = makeEntry(kSubTable, uint32_t(subBase), uint32_t(subBits));
            currentPrefix = prefix;
        }
        int rest = len - rootBits;
        for (uint32_t j = reverseBits(code & ((1u << rest) - 1), rest); j < (1u << subBits); j += 1u << rest)
            table[subBase + j] = entry;
    }
    return true;
}

struct FixedTables {
    uint32_t literal[kLiteralTableSize];
    uint32_t distance[kDistanceTableSize];
    FixedTables() {
        uint8_t lengths[288];
        for (int s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        buildTable(lengths, 288, kLiteralRootBits, symbolEntries().literal, literal, kLiteralTableSize);
        uint8_t distanceLengths[32];
        std::memset(distanceLengths, 5, sizeof distanceLengths);
        buildTable(distanceLengths, 32, kDistanceRootBits, symbolEntries().distance, distance, kDistanceTableSize);
    }
};

const FixedTables& fixedTables() {
    static const FixedTables tables;
    return tables;
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v; // little-endian machines only
}

} // namespace

int32_t inflateRaw(uint8_t* out, int32_t capacity, const uint8_t* input, int32_t inputSize) {
    if (capacity < 0 || inputSize < 0)
        return 0;
    const SymbolEntries& symbols = symbolEntries();
    const uint8_t* ip = input;
    const uint8_t* const inEnd = input + inputSize;
    // The last position from which eight bytes can be loaded inside the padding.
    const uint8_t* const loadLimit = inEnd + (kInflateInputPadding - 8);
    uint8_t* op = out;
    uint8_t* const outEnd = out + capacity;
    uint64_t bits = 0;
    uint32_t bitsLeft = 0;

#define KELMOR_REFILL()                                                                                                \
    do {                                                                                                               \
        if (ip > loadLimit)                                                                                            \
            return -1;                                                                                                 \
        bits |= load64(ip) << bitsLeft;                                                                                \
        ip += (63 - bitsLeft) >> 3;                                                                                    \
        bitsLeft |= 56;                                                                                                \
    } while (0)
#define KELMOR_CONSUME(n)                                                                                              \
    do {                                                                                                               \
        bits >>= (n);                                                                                                  \
        bitsLeft -= (n);                                                                                               \
    } while (0)

    uint32_t literalTable[kLiteralTableSize];
    uint32_t distanceTable[kDistanceTableSize];

    for (;;) {
        KELMOR_REFILL();
        const bool final = bits & 1;
        const uint32_t type = (bits >> 1) & 3;
        KELMOR_CONSUME(3);

        const uint32_t* lit;
        const uint32_t* dist;
        if (type == 0) {
            KELMOR_CONSUME(bitsLeft & 7);
            const uint8_t* pos = ip - bitsLeft / 8;
            bits = 0;
            bitsLeft = 0;
            if (inEnd - pos < 4)
                return -1;
            uint32_t len = uint32_t(pos[0]) | uint32_t(pos[1]) << 8;
            uint32_t nlen = uint32_t(pos[2]) | uint32_t(pos[3]) << 8;
            if (len != (~nlen & 0xFFFF))
                return int32_t(op - out);
            pos += 4;
            if (inEnd - pos < int64_t(len))
                return -1;
            if (outEnd - op < int64_t(len))
                return -2;
            std::memcpy(op, pos, len);
            op += len;
            ip = pos + len;
            if (final)
                return int32_t(op - out);
            continue;
        }
        if (type == 1) {
            lit = fixedTables().literal;
            dist = fixedTables().distance;
        } else if (type == 2) {
            // 14 bits of counts and up to 57 bits of code-length code lengths.
            const uint32_t literalCount = (bits & 31) + 257;
            const uint32_t distanceCount = ((bits >> 5) & 31) + 1;
            const uint32_t codeLengthCount = ((bits >> 10) & 15) + 4;
            KELMOR_CONSUME(14);
            uint8_t codeLengthLengths[19] = {};
            for (uint32_t i = 0; i < codeLengthCount; ++i) {
                if (bitsLeft < 3)
                    KELMOR_REFILL();
                codeLengthLengths[kCodeLengthOrder[i]] = uint8_t(bits & 7);
                KELMOR_CONSUME(3);
            }
            uint32_t codeLengthTable[kCodeLengthTableSize];
            if (!buildTable(codeLengthLengths, 19, kCodeLengthRootBits, symbols.codeLength, codeLengthTable,
                            kCodeLengthTableSize))
                return int32_t(op - out);
            uint8_t lengths[288 + 32];
            const uint32_t total = literalCount + distanceCount;
            uint32_t n = 0;
            while (n < total) {
                if (bitsLeft < 7 + 7)
                    KELMOR_REFILL();
                const uint32_t e = codeLengthTable[bits & (kCodeLengthTableSize - 1)];
                if (entryKind(e) != kLiteral)
                    return int32_t(op - out);
                KELMOR_CONSUME(entryLength(e));
                const uint32_t symbol = entryValue(e);
                if (symbol < 16) {
                    lengths[n++] = uint8_t(symbol);
                    continue;
                }
                uint32_t repeat;
                uint8_t value = 0;
                if (symbol == 16) {
                    if (n == 0)
                        return int32_t(op - out);
                    value = lengths[n - 1];
                    repeat = 3 + uint32_t(bits & 3);
                    KELMOR_CONSUME(2);
                } else if (symbol == 17) {
                    repeat = 3 + uint32_t(bits & 7);
                    KELMOR_CONSUME(3);
                } else {
                    repeat = 11 + uint32_t(bits & 127);
                    KELMOR_CONSUME(7);
                }
                if (repeat > total - n)
                    return int32_t(op - out);
                std::memset(lengths + n, value, repeat);
                n += repeat;
            }
            if (!buildTable(lengths, int(literalCount), kLiteralRootBits, symbols.literal, literalTable,
                            kLiteralTableSize) ||
                !buildTable(lengths + literalCount, int(distanceCount), kDistanceRootBits, symbols.distance,
                            distanceTable, kDistanceTableSize))
                return int32_t(op - out);
            lit = literalTable;
            dist = distanceTable;
        } else {
            return int32_t(op - out);
        }

        for (;;) {
            KELMOR_REFILL();
            uint32_t e = lit[bits & ((1u << kLiteralRootBits) - 1)];
            if (entryKind(e) == kSubTable)
                e = lit[entryValue(e) + ((bits >> kLiteralRootBits) & ((1u << entryExtra(e)) - 1))];
            KELMOR_CONSUME(entryLength(e));
            if (entryKind(e) == kLiteral) {
                if (op == outEnd)
                    return -2;
                *op++ = uint8_t(entryValue(e));
                e = lit[bits & ((1u << kLiteralRootBits) - 1)];
                if (entryKind(e) == kSubTable)
                    e = lit[entryValue(e) + ((bits >> kLiteralRootBits) & ((1u << entryExtra(e)) - 1))];
                KELMOR_CONSUME(entryLength(e));
                if (entryKind(e) == kLiteral) {
                    if (op == outEnd)
                        return -2;
                    *op++ = uint8_t(entryValue(e));
                    continue;
                }
            }
            if (entryKind(e) == kCopy) {
                uint32_t extra = entryExtra(e);
                const uint32_t length = entryValue(e) + uint32_t(bits & ((1u << extra) - 1));
                KELMOR_CONSUME(extra);
                if (bitsLeft < 15 + 13)
                    KELMOR_REFILL();
                uint32_t d = dist[bits & ((1u << kDistanceRootBits) - 1)];
                if (entryKind(d) == kSubTable)
                    d = dist[entryValue(d) + ((bits >> kDistanceRootBits) & ((1u << entryExtra(d)) - 1))];
                if (entryKind(d) != kCopy)
                    return int32_t(op - out);
                KELMOR_CONSUME(entryLength(d));
                extra = entryExtra(d);
                const uint32_t distance = entryValue(d) + uint32_t(bits & ((1u << extra) - 1));
                KELMOR_CONSUME(extra);
                if (int64_t(distance) > op - out)
                    return int32_t(op - out);
                if (int64_t(length) > outEnd - op)
                    return -2;
                const uint8_t* src = op - distance;
                uint8_t* const copyEnd = op + length;
                if (outEnd - copyEnd >= 48) {
                    if (distance >= 16) {
                        do {
                            std::memcpy(op, src, 16);
                            op += 16;
                            src += 16;
                        } while (op < copyEnd);
                    } else if (distance >= 8) {
                        do {
                            std::memcpy(op, src, 8);
                            op += 8;
                            src += 8;
                        } while (op < copyEnd);
                    } else if (distance == 1) {
                        const uint64_t pattern = uint64_t(*src) * 0x0101010101010101ull;
                        do {
                            std::memcpy(op, &pattern, 8);
                            op += 8;
                        } while (op < copyEnd);
                    } else {
                        do
                            *op++ = *src++;
                        while (op < copyEnd);
                    }
                    op = copyEnd;
                } else {
                    do
                        *op++ = *src++;
                    while (op < copyEnd);
                }
                continue;
            }
            if (entryKind(e) == kEndOfBlock)
                break;
            return int32_t(op - out); // an invalid code or symbol 286/287
        }
        if (final) {
            // Bits consumed: eight per byte the pointer moved, less those still held.
            const int64_t consumed = int64_t(ip - input) * 8 - int64_t(bitsLeft);
            return consumed > int64_t(inputSize) * 8 ? -1 : int32_t(op - out);
        }
    }
#undef KELMOR_REFILL
#undef KELMOR_CONSUME
}

bool inflate(const void* data, uint64_t size, uint64_t expectedSize, std::string& out) {
    if (size > kMaxDeflateSize || expectedSize > kMaxDeflateSize || expectedSize > size * kMaxDeflateRatio)
        return false;
    std::unique_ptr<uint8_t[]> work(new uint8_t[size + kInflateInputPadding]);
    if (size > 0)
        std::memcpy(work.get(), data, size);
    std::memset(work.get() + size, 0, kInflateInputPadding);
    out.assign(expectedSize, '\0');
    int32_t produced =
        inflateRaw(reinterpret_cast<uint8_t*>(out.data()), int32_t(expectedSize), work.get(), int32_t(size));
    if (produced == int32_t(expectedSize)) {
        out.resize(expectedSize);
        return true;
    }
    out.clear();
    return false;
}

bool deflate(const std::string& input, std::string& out, int level) {
    if (input.size() > kMaxDeflateSize)
        return false;
    level = level < 0 ? 0 : level > 8 ? 8 : level;
    const int length = int(input.size());
    // Zero-filled as the compressor asks; calloc gets the pages zeroed lazily.
    std::unique_ptr<Deflate::State, decltype(&std::free)> state(
        static_cast<Deflate::State*>(std::calloc(1, sizeof(Deflate::State))), &std::free);
    if (!state)
        throw std::bad_alloc();
    out.assign(size_t(Deflate::bound(length)) + 16, '\0');
    int written = Deflate::compress(state.get(), reinterpret_cast<uint8_t*>(out.data()),
                                    reinterpret_cast<const uint8_t*>(input.data()), length, level);
    if (written >= 1) {
        out.resize(size_t(written));
        return true;
    }
    return false;
}

} // namespace Pak
