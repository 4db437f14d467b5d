// The DEFLATE compressor.
//
// A greedy hash-chain matcher with an optional one-step lazy test. The input
// is cut into blocks of 262,144 bytes; each block is parsed into sequences
// (runs of literals and matches) while the symbol frequencies are counted, and
// then written either as one dynamic-Huffman block or as stored pieces,
// whichever an exact bit count finds smaller. Fixed-Huffman blocks are never
// written. The nine levels differ only in search effort (chain limit, nice
// length, lazy test).
//
// The hash chains cover the last 32,768 positions: `hashHeads` holds the
// newest position of each 15-bit hash of four bytes, `chainLinks` at p mod
// 32,768 the position that was the head before p. Positions are inserted only
// after the search at them, so every chain runs strictly backwards from the
// position being searched, and a candidate is taken only while it lies less
// than 32,768 bytes back. Heads are reset per call; links are read only for
// positions inserted in the same call.
//
// Huffman code lengths come from a two-queue tree over the used symbols sorted
// by frequency; depths at or past the limit are moved to the deepest free
// place above it, which keeps the code complete.

#include "files/deflate/Deflate.h"
#include "files/deflate/DeflateTables.h"

#include <algorithm>
#include <cstring>

namespace Deflate {
namespace {

constexpr int kMinMatch = 4;
constexpr int kMaxMatch = 258;
constexpr int kStoredPiece = 65535;

struct LevelSettings {
    int chainLimit;
    int niceLength;
    bool lazy;
};
constexpr LevelSettings kLevels[9] = {{2, 8, false},   {4, 10, false},  {8, 14, false},
                                      {16, 24, false}, {32, 30, false}, {64, 48, true},
                                      {128, 65, true}, {256, 96, true}, {8192, 130, true}};

using namespace Deflate::Tables;

// Length slot (0..28) of every match length, distance code of every distance.
struct Slots {
    uint8_t length[kMaxMatch + 1];
    uint8_t distanceLow[256]; // distances 1..256, by distance - 1
    uint8_t distanceHigh[256]; // distances 257..32768, by (distance - 1) >> 7
    Slots() {
        for (int slot = 0; slot < 29; ++slot) {
            int end = slot == 28 ? kMaxMatch + 1 : kLengthBase[slot + 1];
            for (int len = kLengthBase[slot]; len < end; ++len)
                length[len] = uint8_t(slot);
        }
        length[kMaxMatch] = 28;
        for (int code = 0; code < 30; ++code) {
            int end = code == 29 ? 32769 : kDistanceBase[code + 1];
            for (int d = kDistanceBase[code]; d < end; ++d) {
                if (d <= 256)
                    distanceLow[d - 1] = uint8_t(code);
                else
                    distanceHigh[(d - 1) >> 7] = uint8_t(code);
            }
        }
    }
};

const Slots& slots() {
    static const Slots table;
    return table;
}

inline int distanceCode(const Slots& s, int distance) {
    return distance <= 256 ? s.distanceLow[distance - 1] : s.distanceHigh[(distance - 1) >> 7];
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t hashAt(const uint8_t* p) {
    return (load32(p) * 0x9E377989u) >> 17;
}

inline void insert(State* s, const uint8_t* in, int p) {
    uint32_t h = hashAt(in + p);
    s->chainLinks[p & (kWindowSize - 1)] = s->hashHeads[h];
    s->hashHeads[h] = p;
}

// The longest match for position p of at most `longest` bytes (at least 5)
// within the chain limit; 0 (or less than 4) when there is none. Of two
// equally long matches the nearer wins.
inline int findMatch(const State* s, const uint8_t* in, int p, int chainLimit, int longest, int& distance) {
    const int lowest = std::max(p, kWindowSize - 1) - kWindowSize;
    const uint8_t* cur = in + p;
    const uint32_t first = load32(cur);
    int best = 0;
    int candidate = s->hashHeads[hashAt(cur)];
    while (candidate > lowest) {
        const uint8_t* c = in + candidate;
        if (c[best] == cur[best] && load32(c) == first) {
            int len = kMinMatch;
            for (;;) {
                if (len + 8 <= longest) {
                    uint64_t diff = load64(c + len) ^ load64(cur + len);
                    if (diff != 0) {
                        len += __builtin_ctzll(diff) >> 3;
                        break;
                    }
                    len += 8;
                } else {
                    while (len < longest && c[len] == cur[len])
                        ++len;
                    break;
                }
            }
            if (len > best) {
                best = len;
                distance = p - candidate;
                if (len >= longest)
                    break;
            }
        }
        if (--chainLimit == 0)
            break;
        candidate = s->chainLinks[candidate & (kWindowSize - 1)];
    }
    return best;
}

// Output bits, least significant first. Whole 32-bit words go out as soon as
// they are complete; the rest stays in the accumulator.
struct BitWriter {
    uint8_t* out;
    uint64_t buffer;
    int count;

    inline void put(uint32_t value, int bits) {
        buffer |= uint64_t(value) << count;
        count += bits;
        if (count >= 32) {
            uint32_t word = uint32_t(buffer);
            std::memcpy(out, &word, 4);
            out += 4;
            buffer >>= 32;
            count -= 32;
        }
    }
    // Writes every whole byte; fewer than 8 bits stay.
    void flushBytes() {
        while (count >= 8) {
            *out++ = uint8_t(buffer);
            buffer >>= 8;
            count -= 8;
        }
    }
    // Pads with zero bits to a byte boundary and writes everything.
    void align() {
        flushBytes();
        if (count > 0) {
            *out++ = uint8_t(buffer);
            buffer = 0;
            count = 0;
        }
    }
};

// Huffman code lengths (at most `limit` bits) for `count` symbols.
void buildLengths(const uint32_t* frequencies, int count, int limit, uint8_t* lengths) {
    uint32_t packed[288];
    int used = 0;
    for (int s = 0; s < count; ++s) {
        lengths[s] = 0;
        if (frequencies[s] != 0)
            packed[used++] = frequencies[s] << 10 | uint32_t(s);
    }
    if (used == 0)
        return;
    if (used == 1) {
        int s = int(packed[0] & 1023);
        lengths[s] = 1;
        lengths[s == 0 ? 1 : 0] = 1;
        return;
    }
    // Ascending frequency, then ascending symbol.
    std::sort(packed, packed + used);

    // The tree: leaves in sorted order and internal nodes in order of making
    // are two queues; each step merges the two smallest, a leaf first on ties.
    uint32_t nodeFrequency[288];
    int nodeParent[288];
    int leaf = 0;
    int next = 0;
    for (int made = 0; made < used - 1; ++made) {
        uint32_t sum = 0;
        for (int k = 0; k < 2; ++k) {
            if (leaf < used && (next == made || (packed[leaf] >> 10) <= nodeFrequency[next])) {
                sum += packed[leaf] >> 10;
                ++leaf;
            } else {
                sum += nodeFrequency[next];
                nodeParent[next] = made;
                ++next;
            }
        }
        nodeFrequency[made] = sum;
    }

    // Number of codes of each length: walk the internal nodes from the root
    // down; each takes one free place at its depth and opens two below it. A
    // node that would reach the limit takes the deepest free place above it.
    const int root = used - 2;
    int depth[288];
    int lengthCounts[16] = {};
    lengthCounts[1] = 2;
    depth[root] = 0;
    for (int node = root - 1; node >= 0; --node) {
        int d = depth[nodeParent[node]] + 1;
        depth[node] = d;
        if (d >= limit) {
            d = limit;
            do
                --d;
            while (lengthCounts[d] == 0);
        }
        lengthCounts[d]--;
        lengthCounts[d + 1] += 2;
    }
    // The least frequent symbols get the longest codes.
    int index = 0;
    for (int len = limit; len >= 1; --len) {
        for (int k = 0; k < lengthCounts[len]; ++k)
            lengths[packed[index++] & 1023] = uint8_t(len);
    }
}

// Canonical codes (RFC 1951, 3.2.2), bit-reversed for the bit writer.
void buildCodes(const uint8_t* lengths, int count, uint32_t* codes) {
    int lengthCounts[16] = {};
    for (int s = 0; s < count; ++s)
        lengthCounts[lengths[s]]++;
    lengthCounts[0] = 0;
    uint32_t next[16];
    uint32_t code = 0;
    for (int len = 1; len <= 15; ++len) {
        code = (code + uint32_t(lengthCounts[len - 1])) << 1;
        next[len] = code;
    }
    for (int s = 0; s < count; ++s) {
        int len = lengths[s];
        if (len == 0) {
            codes[s] = 0;
            continue;
        }
        uint32_t c = next[len]++;
        uint32_t reversed = 0;
        for (int i = 0; i < len; ++i) {
            reversed = (reversed << 1) | (c & 1);
            c >>= 1;
        }
        codes[s] = reversed;
    }
}

// Writes the block [start, end) of `in`, then clears the frequencies and
// sequences for the next block.
void flushBlock(State* s, BitWriter& w, const uint8_t* in, int start, int end, bool last) {
    const Slots& sl = slots();
    const int blockLength = end - start;
    s->literalFrequencies[256]++;
    buildLengths(s->literalFrequencies, 288, 14, s->literalLengths);
    buildLengths(s->distanceFrequencies, 32, 15, s->distanceLengths);
    buildCodes(s->literalLengths, 288, s->literalCodes);
    buildCodes(s->distanceLengths, 32, s->distanceCodes);

    int literalCount = 288;
    while (literalCount > 257 && s->literalLengths[literalCount - 1] == 0)
        --literalCount;
    int distanceCount = 32;
    while (distanceCount > 1 && s->distanceLengths[distanceCount - 1] == 0)
        --distanceCount;

    // Run-length code the two length lists as one sequence.
    uint8_t all[288 + 32];
    std::memcpy(all, s->literalLengths, size_t(literalCount));
    std::memcpy(all + literalCount, s->distanceLengths, size_t(distanceCount));
    const int total = literalCount + distanceCount;
    uint8_t symbols[288 + 32];
    uint8_t extras[288 + 32];
    int symbolCount = 0;
    uint32_t codeLengthFrequencies[19] = {};
    auto emit = [&](int symbol, int extra) {
        symbols[symbolCount] = uint8_t(symbol);
        extras[symbolCount++] = uint8_t(extra);
        codeLengthFrequencies[symbol]++;
    };
    for (int i = 0; i < total;) {
        const uint8_t value = all[i];
        int run = 1;
        while (i + run < total && all[i + run] == value)
            ++run;
        i += run;
        if (value == 0) {
            while (run >= 11) {
                int x = std::min(run - 11, 127);
                emit(18, x);
                run -= 11 + x;
            }
            if (run >= 3) {
                emit(17, run - 3);
                run = 0;
            }
        } else if (run >= 4) {
            emit(value, 0);
            --run;
            while (run >= 3) {
                int x = std::min(run - 3, 3);
                emit(16, x);
                run -= 3 + x;
            }
        }
        for (; run > 0; --run)
            emit(value, 0);
    }
    uint8_t codeLengthLengths[19];
    uint32_t codeLengthCodes[19];
    buildLengths(codeLengthFrequencies, 19, 7, codeLengthLengths);
    buildCodes(codeLengthLengths, 19, codeLengthCodes);
    int codeLengthCount = 19;
    while (codeLengthCount > 4 && codeLengthLengths[kCodeLengthOrder[codeLengthCount - 1]] == 0)
        --codeLengthCount;

    // Exact sizes of both forms.
    uint64_t dynamicBits = 5 + 5 + 4 + 3 * uint64_t(codeLengthCount);
    for (int k = 0; k < 19; ++k) {
        int extra = k == 16 ? 2 : k == 17 ? 3 : k == 18 ? 7 : 0;
        dynamicBits += uint64_t(codeLengthFrequencies[k]) * uint64_t(codeLengthLengths[k] + extra);
    }
    for (int k = 0; k < 256; ++k)
        dynamicBits += uint64_t(s->literalFrequencies[k]) * s->literalLengths[k];
    dynamicBits += s->literalLengths[256];
    for (int k = 257; k < 286; ++k)
        dynamicBits += uint64_t(s->literalFrequencies[k]) * uint64_t(s->literalLengths[k] + kLengthExtra[k - 257]);
    for (int k = 0; k < 30; ++k)
        dynamicBits += uint64_t(s->distanceFrequencies[k]) * uint64_t(s->distanceLengths[k] + kDistanceExtra[k]);
    const uint64_t pieces = (uint64_t(blockLength) + kStoredPiece - 1) / kStoredPiece;
    const uint64_t storedBits = (uint64_t(blockLength) + 5 * pieces + 3) * 8;

    if (dynamicBits < storedBits) {
        w.put(last ? 1 : 0, 1);
        w.put(2, 2);
        w.put(uint32_t(literalCount - 257), 5);
        w.put(uint32_t(distanceCount - 1), 5);
        w.put(uint32_t(codeLengthCount - 4), 4);
        for (int k = 0; k < codeLengthCount; ++k)
            w.put(codeLengthLengths[kCodeLengthOrder[k]], 3);
        for (int k = 0; k < symbolCount; ++k) {
            int symbol = symbols[k];
            w.put(codeLengthCodes[symbol], codeLengthLengths[symbol]);
            if (symbol >= 16)
                w.put(extras[k], symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
        }
        for (int k = 0; k < s->sequenceCount; ++k) {
            const int a = s->sequences[k][0];
            const int b = s->sequences[k][1];
            if (a >= 0) {
                const uint8_t* p = in + a;
                for (int j = 0; j < b; ++j)
                    w.put(s->literalCodes[p[j]], s->literalLengths[p[j]]);
                continue;
            }
            const int distance = -a;
            const int slot = sl.length[b];
            const int symbol = 257 + slot;
            w.put(s->literalCodes[symbol], s->literalLengths[symbol]);
            if (kLengthExtra[slot])
                w.put(uint32_t(b - kLengthBase[slot]), kLengthExtra[slot]);
            const int code = distanceCode(sl, distance);
            w.put(s->distanceCodes[code], s->distanceLengths[code]);
            if (kDistanceExtra[code])
                w.put(uint32_t(distance - kDistanceBase[code]), kDistanceExtra[code]);
        }
        w.put(s->literalCodes[256], s->literalLengths[256]);
    } else {
        for (int offset = 0; offset < blockLength; offset += kStoredPiece) {
            const int size = std::min(kStoredPiece, blockLength - offset);
            w.put(last && offset + size == blockLength ? 1 : 0, 1);
            w.put(0, 2);
            w.align();
            w.put(uint32_t(size), 16);
            w.put(uint32_t(~size & 0xFFFF), 16);
            w.flushBytes();
            std::memcpy(w.out, in + start + offset, size_t(size));
            w.out += size;
        }
    }

    std::memset(s->literalFrequencies, 0, sizeof s->literalFrequencies);
    std::memset(s->distanceFrequencies, 0, sizeof s->distanceFrequencies);
    s->sequenceCount = 0;
}

// Parses the input block by block and writes every block.
void writeBlocks(State* s, BitWriter& w, const uint8_t* in, int length, int level) {
    const Slots& sl = slots();
    const LevelSettings settings = kLevels[level];
    for (int h = 0; h < kHashSize; ++h)
        s->hashHeads[h] = -1;
    if (length == 0)
        return;
    for (int start = 0;;) {
        const int blockEnd = std::min(length, start + kBlockSize);
        int pending = 0;
        int i = start;
        while (i < blockEnd) {
            const int left = blockEnd - i;
            int matchLength = 0;
            int distance = 0;
            int nice = 0;
            if (left > 4) {
                const int longest = std::min(left, kMaxMatch);
                nice = std::min(settings.niceLength, longest);
                matchLength = findMatch(s, in, i, settings.chainLimit, longest, distance);
                if (settings.lazy && matchLength >= kMinMatch && matchLength + 1 < nice) {
                    // i + 1 has at least 4 bytes before the block end, and a
                    // longer match there must also stay inside the block.
                    const int lazyLongest = std::min(matchLength + 1, blockEnd - (i + 1));
                    int lazyDistance = 0;
                    if (lazyLongest > matchLength &&
                        findMatch(s, in, i + 1, settings.chainLimit, lazyLongest, lazyDistance) > matchLength)
                        matchLength = 0;
                }
            }
            if (matchLength >= kMinMatch) {
                if (pending > 0) {
                    s->sequences[s->sequenceCount][0] = i - pending;
                    s->sequences[s->sequenceCount++][1] = pending;
                    pending = 0;
                }
                s->sequences[s->sequenceCount][0] = -distance;
                s->sequences[s->sequenceCount++][1] = matchLength;
                s->literalFrequencies[257 + sl.length[matchLength]]++;
                s->distanceFrequencies[distanceCode(sl, distance)]++;
                if (length - (i + matchLength) > 4) {
                    if (level <= 1 && matchLength >= nice) {
                        insert(s, in, i);
                    } else {
                        for (int p = i; p < i + matchLength; ++p)
                            insert(s, in, p);
                    }
                }
                i += matchLength;
            } else {
                s->literalFrequencies[in[i]]++;
                ++pending;
                if (length - (i + 1) > 4)
                    insert(s, in, i);
                ++i;
            }
        }
        if (pending > 0) {
            s->sequences[s->sequenceCount][0] = i - pending;
            s->sequences[s->sequenceCount++][1] = pending;
        }
        const bool last = blockEnd == length;
        flushBlock(s, w, in, start, blockEnd, last);
        if (last)
            break;
        start = blockEnd;
    }
}

int writeStream(State* s, uint8_t* out, const uint8_t* in, int length, int level) {
    s->bitBuffer = 0;
    s->bitCount = 0;
    if (length <= 0) {
        // One empty final block with fixed codes: BFINAL 1, BTYPE 01, then
        // the 7-bit end-of-block code 0.
        out[0] = 0x03;
        out[1] = 0x00;
        return 2;
    }
    BitWriter w{out, 0, 0};
    writeBlocks(s, w, in, length, level);
    w.align();
    return int(w.out - out);
}

uint32_t adler32(const uint8_t* in, int length) {
    uint32_t s1 = 1;
    uint32_t s2 = 0;
    int chunk = length % 5552;
    while (length > 0) {
        for (int k = 0; k < chunk; ++k) {
            s1 += *in++;
            s2 += s1;
        }
        s1 %= 65521;
        s2 %= 65521;
        length -= chunk;
        chunk = 5552;
    }
    return s2 << 16 | s1;
}

} // namespace

int bound(int length) {
    // Stored pieces of at most 65,535 bytes, 5 bytes of framing each; a block
    // boundary can split one more piece, and each block may add a few bytes
    // (a dynamic block is chosen only when smaller than its stored form plus
    // 3 bytes; a stored piece after a partly filled byte takes one more).
    const int64_t n = length;
    const int64_t pieces = (n + kStoredPiece - 1) / kStoredPiece;
    const int64_t blocks = (n + kBlockSize - 1) / kBlockSize;
    return int(n + 5 * pieces + 14 * blocks + 18);
}

int compress(State* state, uint8_t* out, const uint8_t* in, int length, int level) {
    return writeStream(state, out, in, length, std::clamp(level, 0, 8));
}

int compressZlib(State* state, uint8_t* out, const uint8_t* in, int length, int level) {
    out[0] = 0x78;
    out[1] = 0x01;
    int written = 2 + writeStream(state, out + 2, in, length, std::clamp(level, 0, 8));
    uint32_t adler = adler32(in, length);
    out[written++] = uint8_t(adler >> 24);
    out[written++] = uint8_t(adler >> 16);
    out[written++] = uint8_t(adler >> 8);
    out[written++] = uint8_t(adler);
    return written;
}

uint32_t crc32(const void* data, uint64_t length, uint32_t crc) {
    struct Table {
        uint32_t entries[256];
        Table() {
            for (uint32_t k = 0; k < 256; ++k) {
                uint32_t c = k;
                for (int j = 0; j < 8; ++j)
                    c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
                entries[k] = c;
            }
        }
    };
    static const Table table;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t value = ~crc;
    for (uint64_t k = 0; k < length; ++k)
        value = table.entries[(value ^ p[k]) & 0xFF] ^ (value >> 8);
    return ~value;
}

} // namespace Deflate
