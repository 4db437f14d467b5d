// Font range checks.
//
// stb_truetype trusts its font: offsets and counts read from the file address the file unchecked, and its CFF
// reader walks the table as if it were 512 MiB long. Every check here follows one read path of stb_truetype step by
// step, with the same arithmetic, but against the real size of the file or table, and refuses where any byte it
// would touch lies outside. Refusing is always safe: the UI then takes its default font, or draws no pixels for one
// glyph.

#include "ui/FontChecks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace UI::FontChecks {
namespace {

struct Bytes {
    const unsigned char* data;
    std::uint64_t size;

    bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }
    std::uint32_t u8(std::uint64_t at) const { return data[at]; }
    std::uint32_t u16(std::uint64_t at) const { return (std::uint32_t(data[at]) << 8) | data[at + 1]; }
    std::int32_t s16(std::uint64_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::uint64_t at) const { return (u16(at) << 16) | u16(at + 2); }
};

Bytes bytesOf(const std::string& file) {
    return {reinterpret_cast<const unsigned char*>(file.data()), file.size()};
}

bool fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

// ---- CFF: a mirror of stb_truetype's buffer walk with the table's real size -----------------------------------

struct CffBuf {
    const Bytes* file = nullptr;
    std::uint64_t base = 0; // offset of the buffer in the file
    std::int64_t size = 0;
    std::int64_t cursor = 0;
    bool* overrun = nullptr;

    std::uint32_t get8() {
        if (cursor >= size) {
            *overrun = true;
            return 0;
        }
        return file->u8(base + cursor++);
    }
    std::uint32_t peek8() {
        if (cursor >= size) {
            *overrun = true;
            return 0;
        }
        return file->u8(base + cursor);
    }
    void seek(std::int64_t offset) {
        if (offset > size || offset < 0) {
            *overrun = true;
            cursor = size;
            return;
        }
        cursor = offset;
    }
    void skip(std::int64_t n) { seek(cursor + n); }
    std::uint32_t get(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 8) | get8();
        }
        return v;
    }
    CffBuf range(std::int64_t offset, std::int64_t length) const {
        CffBuf r = *this;
        r.cursor = 0;
        if (offset < 0 || length < 0 || offset > size || length > size - offset) {
            *overrun = true;
            r.size = 0;
            return r;
        }
        r.base = base + offset;
        r.size = length;
        return r;
    }
    CffBuf index() {
        const std::int64_t start = cursor;
        const std::uint32_t count = get(2);
        if (count != 0) {
            const std::uint32_t offsize = get8();
            if (offsize < 1 || offsize > 4) {
                *overrun = true;
                return range(0, 0);
            }
            skip(std::int64_t(offsize) * count);
            skip(std::int64_t(get(offsize)) - 1);
        }
        return range(start, cursor - start);
    }
    CffBuf indexGet(std::uint32_t i) {
        seek(0);
        const std::uint32_t count = get(2);
        const std::uint32_t offsize = get8();
        if (i >= count || offsize < 1 || offsize > 4) {
            *overrun = true;
            return range(0, 0);
        }
        skip(std::int64_t(i) * offsize);
        const std::int64_t start = get(offsize);
        const std::int64_t end = get(offsize);
        return range(2 + std::int64_t(count + 1) * offsize + start, end - start);
    }
    std::uint32_t cffInt() {
        const std::uint32_t b0 = get8();
        if (b0 >= 32 && b0 <= 246) return b0 - 139;
        if (b0 >= 247 && b0 <= 250) return (b0 - 247) * 256 + get8() + 108;
        if (b0 >= 251 && b0 <= 254) return -(std::int32_t(b0) - 251) * 256 - std::int32_t(get8()) - 108;
        if (b0 == 28) return get(2);
        if (b0 == 29) return get(4);
        *overrun = true; // stb_truetype asserts here
        return 0;
    }
    void skipOperand() {
        const std::uint32_t b0 = peek8();
        if (b0 < 28) {
            *overrun = true;
            return;
        }
        if (b0 == 30) {
            skip(1);
            while (cursor < size) {
                const std::uint32_t v = get8();
                if ((v & 0xF) == 0xF || (v >> 4) == 0xF) break;
            }
        } else {
            cffInt();
        }
    }
    CffBuf dictGet(std::uint32_t key) {
        seek(0);
        while (cursor < size && !*overrun) {
            const std::int64_t start = cursor;
            while (cursor < size && peek8() >= 28 && !*overrun) {
                skipOperand();
            }
            const std::int64_t end = cursor;
            std::uint32_t op = get8();
            if (op == 12) op = get8() | 0x100;
            if (op == key) return range(start, end - start);
        }
        return range(0, 0);
    }
    void dictGetInts(std::uint32_t key, int count, std::uint32_t* out) {
        CffBuf operands = dictGet(key);
        for (int i = 0; i < count && operands.cursor < operands.size && !*overrun; ++i) {
            out[i] = operands.cffInt();
        }
    }
};

CffBuf subrsOf(CffBuf cff, CffBuf fontDict) {
    std::uint32_t privateLoc[2] = {0, 0};
    fontDict.dictGetInts(18, 2, privateLoc);
    if (privateLoc[1] == 0 || privateLoc[0] == 0) return cff.range(0, 0);
    CffBuf privateDict = cff.range(privateLoc[1], privateLoc[0]);
    std::uint32_t subrsOffset = 0;
    privateDict.dictGetInts(19, 1, &subrsOffset);
    if (subrsOffset == 0) return cff.range(0, 0);
    cff.seek(std::int64_t(privateLoc[1]) + subrsOffset);
    return cff.index();
}

// The walk of stb_truetype's CFF initialisation; false where it would leave the table. The CharStrings count in
// `glyphs`.
bool walkCff(const Bytes& file, const Tables& tables, int& glyphs) {
    bool overrun = false;
    CffBuf b{&file, tables.cff, tables.cffLength, 0, &overrun};
    b.skip(2);
    b.seek(b.get8());
    b.index();
    CffBuf topDictIndex = b.index();
    CffBuf topDict = topDictIndex.indexGet(0);
    b.index();
    b.index(); // global subroutines
    std::uint32_t charStrings = 0, csType = 2, fdArray = 0, fdSelect = 0;
    topDict.dictGetInts(17, 1, &charStrings);
    topDict.dictGetInts(0x100 | 6, 1, &csType);
    topDict.dictGetInts(0x100 | 36, 1, &fdArray);
    topDict.dictGetInts(0x100 | 37, 1, &fdSelect);
    subrsOf(b, topDict);
    if (overrun || csType != 2 || charStrings == 0) return false;
    if (fdArray != 0) {
        if (fdSelect == 0 || fdSelect > tables.cffLength) return false;
        b.seek(fdArray);
        b.index();
    }
    b.seek(charStrings);
    CffBuf strings = b.index();
    if (overrun || strings.size < 2) return false;
    glyphs = static_cast<int>(strings.get(2));
    return !overrun;
}

// ---- glyf outlines --------------------------------------------------------------------------------------------------

constexpr int kMaxComponentDepth = 8;
constexpr std::uint64_t kMaxGlyphPoints = 1u << 20;

enum Verdict { Unknown = 0, Visiting = 1, Good = 2, Bad = 3 };

struct GlyphWalk {
    const Bytes& file;
    const Tables& tables;
    int locFormat;
    std::map<int, int>& verdicts;
    std::map<int, std::uint64_t> points;

    // The glyph's data range in the file; false when loca or the range lies outside.
    bool rangeOf(int glyph, std::uint64_t& start, std::uint64_t& end) const {
        const std::uint64_t g = static_cast<std::uint64_t>(glyph);
        std::uint64_t g1 = 0, g2 = 0;
        if (locFormat == 0) {
            if (!file.has(tables.loca + g * 2, 4)) return false;
            g1 = std::uint64_t(file.u16(tables.loca + g * 2)) * 2;
            g2 = std::uint64_t(file.u16(tables.loca + g * 2 + 2)) * 2;
        } else {
            if (!file.has(tables.loca + g * 4, 8)) return false;
            g1 = file.u32(tables.loca + g * 4);
            g2 = file.u32(tables.loca + g * 4 + 4);
        }
        start = tables.glyf + g1;
        end = tables.glyf + g2;
        return g1 == g2 || (g1 < g2 && file.has(start, g2 - g1));
    }

    bool simple(std::uint64_t at, std::uint64_t end, int contours, std::uint64_t& count) const {
        const std::uint64_t endPts = at + 10;
        if (endPts + std::uint64_t(contours) * 2 + 2 > end) return false;
        std::uint32_t previous = 0;
        for (int c = 0; c < contours; ++c) {
            const std::uint32_t e = file.u16(endPts + std::uint64_t(c) * 2);
            if (c > 0 && e <= previous) return false;
            previous = e;
        }
        const std::uint64_t n = std::uint64_t(previous) + 1;
        const std::uint64_t instructions = file.u16(endPts + std::uint64_t(contours) * 2);
        std::uint64_t p = endPts + std::uint64_t(contours) * 2 + 2 + instructions;
        std::vector<std::uint8_t> flags(n);
        std::uint32_t flag = 0, repeat = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
            if (repeat == 0) {
                if (p >= end) return false;
                flag = file.u8(p++);
                if (flag & 8) {
                    if (p >= end) return false;
                    repeat = file.u8(p++);
                }
            } else {
                --repeat;
            }
            flags[i] = static_cast<std::uint8_t>(flag);
        }
        std::uint64_t coordinates = 0;
        for (std::uint8_t f : flags) {
            coordinates += (f & 2) ? 1 : ((f & 16) ? 0 : 2);
            coordinates += (f & 4) ? 1 : ((f & 32) ? 0 : 2);
        }
        if (p + coordinates > end) return false;
        count = n + 2 * std::uint64_t(contours);
        return true;
    }

    bool composite(std::uint64_t at, std::uint64_t end, int depth, std::uint64_t& count) {
        std::uint64_t p = at + 10;
        count = 0;
        for (;;) {
            if (p + 4 > end) return false;
            const std::uint32_t flags = file.u16(p);
            const int component = static_cast<int>(file.u16(p + 2));
            p += 4 + ((flags & 1) ? 4 : 2);
            if (flags & 8) p += 2;
            else if (flags & 64) p += 4;
            else if (flags & 128) p += 8;
            if (p > end) return false;
            std::uint64_t inner = 0;
            if (!check(component, depth + 1, inner)) return false;
            count += inner;
            if (count > kMaxGlyphPoints) return false;
            if (!(flags & 32)) return true;
        }
    }

    bool check(int glyph, int depth, std::uint64_t& count) {
        if (glyph < 0 || glyph >= tables.numGlyphs || depth > kMaxComponentDepth) return false;
        int& verdict = verdicts[glyph];
        if (verdict == Good) {
            count = points[glyph];
            return true;
        }
        if (verdict != Unknown) return false; // bad, or a cycle
        verdict = Visiting;
        std::uint64_t start = 0, end = 0;
        bool ok = rangeOf(glyph, start, end);
        count = 0;
        if (ok && start != end) {
            ok = end - start >= 10;
            if (ok) {
                const int contours = file.s16(start);
                if (contours > 0) ok = simple(start, end, contours, count);
                else if (contours < 0) ok = composite(start, end, depth, count);
            }
        }
        ok = ok && count <= kMaxGlyphPoints;
        verdicts[glyph] = ok ? Good : Bad;
        if (ok) points[glyph] = count;
        return ok;
    }
};

bool checkCoverage(const Bytes& file, std::uint64_t at, std::uint64_t& maxIndex, bool& any) {
    if (!file.has(at, 4)) return false;
    const std::uint32_t format = file.u16(at);
    const std::uint32_t count = file.u16(at + 2);
    any = false;
    maxIndex = 0;
    if (format == 1) {
        if (!file.has(at + 4, std::uint64_t(count) * 2)) return false;
        any = count > 0;
        maxIndex = count > 0 ? count - 1 : 0;
    } else if (format == 2) {
        if (!file.has(at + 4, std::uint64_t(count) * 6)) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t r = at + 4 + std::uint64_t(i) * 6;
            const std::int64_t last = std::int64_t(file.u16(r + 4)) + file.u16(r + 2) - std::int64_t(file.u16(r));
            if (last >= 0) {
                any = true;
                maxIndex = std::max<std::uint64_t>(maxIndex, std::uint64_t(last));
            }
        }
    }
    return true;
}

bool checkClassDef(const Bytes& file, std::uint64_t at) {
    if (!file.has(at, 2)) return false;
    const std::uint32_t format = file.u16(at);
    if (format == 1) return file.has(at, 6) && file.has(at + 6, std::uint64_t(file.u16(at + 4)) * 2);
    if (format == 2) return file.has(at, 4) && file.has(at + 4, std::uint64_t(file.u16(at + 2)) * 6);
    return true;
}

bool checkPairPos(const Bytes& file, std::uint64_t table) {
    if (!file.has(table, 4)) return false;
    const std::uint32_t format = file.u16(table);
    std::uint64_t maxIndex = 0;
    bool any = false;
    if (!checkCoverage(file, table + file.u16(table + 2), maxIndex, any)) return false;
    if (!any || (format != 1 && format != 2)) return true;
    if (!file.has(table, 8)) return false;
    if (file.u16(table + 4) != 4 || file.u16(table + 6) != 0) return true;
    if (format == 1) {
        if (!file.has(table, 10 + 2 * (maxIndex + 1))) return false;
        const std::uint32_t pairSets = file.u16(table + 8);
        for (std::uint64_t i = 0; i <= maxIndex; ++i) {
            const std::uint64_t set = table + file.u16(table + 10 + 2 * i);
            if (!file.has(set, 2)) return false;
            if (i < pairSets && !file.has(set + 2, std::uint64_t(file.u16(set)) * 4)) return false;
        }
        return true;
    }
    if (!file.has(table, 16)) return false;
    if (!checkClassDef(file, table + file.u16(table + 8)) || !checkClassDef(file, table + file.u16(table + 10))) {
        return false;
    }
    return file.has(table + 16, std::uint64_t(file.u16(table + 12)) * file.u16(table + 14) * 2);
}

bool checkGpos(const Bytes& file, const Tables& tables) {
    const std::uint64_t gpos = tables.gpos;
    if (!file.has(gpos, 10)) return false;
    if (file.u16(gpos) != 1 || file.u16(gpos + 2) != 0) return true; // stb_truetype reads no further
    const std::uint64_t list = gpos + file.u16(gpos + 8);
    if (!file.has(list, 2)) return false;
    const std::uint32_t lookups = file.u16(list);
    if (!file.has(list + 2, std::uint64_t(lookups) * 2)) return false;
    std::uint64_t walked = 0;
    for (std::uint32_t i = 0; i < lookups; ++i) {
        const std::uint64_t lookup = list + file.u16(list + 2 + 2 * i);
        if (!file.has(lookup, 6)) return false;
        const std::uint32_t subtables = file.u16(lookup + 4);
        if (!file.has(lookup + 6, std::uint64_t(subtables) * 2)) return false;
        if (file.u16(lookup) != 2) continue;
        for (std::uint32_t s = 0; s < subtables; ++s) {
            if (++walked > 65536) return false;
            if (!checkPairPos(file, lookup + file.u16(lookup + 6 + 2 * s))) return false;
        }
    }
    return true;
}

bool findTable(const Bytes& file, std::uint64_t directory, const char* tag, std::uint32_t& offset,
               std::uint32_t& length) {
    const std::uint32_t count = file.u16(directory + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t record = directory + 12 + std::uint64_t(i) * 16;
        if (std::memcmp(file.data + record, tag, 4) == 0) {
            offset = file.u32(record + 8);
            length = file.u32(record + 12);
            return true;
        }
    }
    offset = 0;
    length = 0;
    return false;
}

} // namespace

bool checkBeforeInit(const std::string& bytes, int offset, Tables& t, std::string& error) {
    const Bytes file = bytesOf(bytes);
    if (offset < 0 || !file.has(static_cast<std::uint64_t>(offset), 12)) {
        return fail(error, "the table directory lies outside the file");
    }
    const std::uint64_t directory = static_cast<std::uint64_t>(offset);
    const std::uint32_t count = file.u16(directory + 4);
    if (!file.has(directory + 12, std::uint64_t(count) * 16)) {
        return fail(error, "the table directory lies outside the file");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t record = directory + 12 + std::uint64_t(i) * 16;
        if (!file.has(file.u32(record + 8), file.u32(record + 12))) {
            return fail(error, "a table lies outside the file");
        }
    }
    findTable(file, directory, "cmap", t.cmap, t.cmapLength);
    findTable(file, directory, "head", t.head, t.headLength);
    findTable(file, directory, "hhea", t.hhea, t.hheaLength);
    findTable(file, directory, "hmtx", t.hmtx, t.hmtxLength);
    findTable(file, directory, "maxp", t.maxp, t.maxpLength);
    findTable(file, directory, "loca", t.loca, t.locaLength);
    findTable(file, directory, "glyf", t.glyf, t.glyfLength);
    findTable(file, directory, "CFF ", t.cff, t.cffLength);
    findTable(file, directory, "kern", t.kern, t.kernLength);
    findTable(file, directory, "GPOS", t.gpos, t.gposLength);
    // stb_truetype takes a table at offset 0 for a missing one: such fonts are refused.
    if (t.cmap == 0 || t.head == 0 || t.hhea == 0 || t.hmtx == 0 || t.maxp == 0) {
        return fail(error, "a required table is missing");
    }
    if (t.headLength < 54 || t.hheaLength < 36 || t.maxpLength < 6 || t.cmapLength < 4) {
        return fail(error, "a required table is too short");
    }
    const std::uint32_t encodings = file.u16(t.cmap + 2);
    if (4 + std::uint64_t(encodings) * 8 > t.cmapLength) {
        return fail(error, "the cmap's encoding records lie outside it");
    }
    t.numGlyphs = static_cast<int>(file.u16(t.maxp + 4));
    const std::uint64_t longMetrics = file.u16(t.hhea + 34);
    const std::uint64_t glyphs = static_cast<std::uint64_t>(t.numGlyphs);
    if (longMetrics == 0 || !file.has(t.hmtx, longMetrics * 4 + (glyphs > longMetrics ? glyphs - longMetrics : 0) * 2)) {
        return fail(error, "the horizontal metrics lie outside the file");
    }
    if (t.glyf != 0) {
        const std::uint64_t entry = file.u16(t.head + 50) == 0 ? 2 : 4;
        if (t.loca == 0 || !file.has(t.loca, (glyphs + 1) * entry)) {
            return fail(error, "the glyph locations lie outside the file");
        }
    } else {
        int cffGlyphs = 0;
        if (t.cff == 0 || !walkCff(file, t, cffGlyphs)) {
            return fail(error, "the CFF table cannot be read inside its bounds");
        }
    }
    return true;
}

bool checkCmapSubtable(const std::string& bytes, std::uint32_t indexMap, std::string& error) {
    const Bytes file = bytesOf(bytes);
    const std::uint64_t at = indexMap;
    if (!file.has(at, 2)) return fail(error, "the cmap subtable lies outside the file");
    const std::uint32_t format = file.u16(at);
    bool ok = false;
    if (format == 0) {
        ok = file.has(at, 4) && file.has(at, std::max<std::uint64_t>(6, file.u16(at + 2)));
    } else if (format == 6) {
        ok = file.has(at, 10) && file.has(at + 10, std::uint64_t(file.u16(at + 8)) * 2);
    } else if (format == 12 || format == 13) {
        ok = file.has(at, 16) && file.has(at + 16, std::uint64_t(file.u32(at + 12)) * 12);
    } else if (format == 4 && file.has(at, 14)) {
        const std::uint64_t segments = file.u16(at + 6) >> 1;
        std::uint64_t searchRange = file.u16(at + 8) >> 1;
        const std::uint32_t selector = std::min<std::uint32_t>(file.u16(at + 10), 17);
        std::uint64_t maxItem = file.u16(at + 12) >> 1;
        for (std::uint32_t i = 0; i < selector; ++i) {
            searchRange >>= 1;
            maxItem += searchRange;
        }
        maxItem = std::min<std::uint64_t>(maxItem, 0xFFFF);
        const std::uint64_t arrays = at + 16 + segments * 6;
        ok = file.has(at + 14, std::max(segments * 8 + 2, (maxItem + 1) * 2)) && file.has(arrays, 2 * maxItem + 2);
        for (std::uint64_t item = 0; ok && item <= maxItem; ++item) {
            const std::uint64_t offset = file.u16(arrays + 2 * item);
            const std::uint32_t start = file.u16(at + 16 + segments * 2 + 2 * item);
            const std::uint32_t last = file.u16(at + 14 + 2 * item);
            if (offset != 0 && start <= last) {
                ok = file.has(arrays + 2 * item + offset, (std::uint64_t(last - start) + 1) * 2);
            }
        }
    }
    return ok || fail(error, "the cmap subtable is unsupported or lies outside the file");
}

bool checkKerning(const std::string& bytes, const Tables& t, std::string& error) {
    const Bytes file = bytesOf(bytes);
    if (t.gpos != 0 && !checkGpos(file, t)) {
        return fail(error, "the GPOS table's pair adjustments lie outside the file");
    }
    if (t.gpos == 0 && t.kern != 0) {
        if (!file.has(t.kern, 12)) return fail(error, "the kern table is too short");
        if (file.u16(t.kern + 2) >= 1 && file.u16(t.kern + 8) == 1 &&
            !file.has(t.kern + 18, std::uint64_t(file.u16(t.kern + 10)) * 6)) {
            return fail(error, "the kern table's pairs lie outside the file");
        }
    }
    return true;
}

int cffGlyphCount(const std::string& bytes, const Tables& tables) {
    int glyphs = 0;
    return walkCff(bytesOf(bytes), tables, glyphs) ? glyphs : 0;
}

bool checkGlyph(const std::string& bytes, const Tables& tables, int indexToLocFormat, int glyph,
                std::map<int, int>& verdicts) {
    if (tables.glyf == 0) {
        return true; // CFF outlines are read through bounded buffers
    }
    const Bytes file = bytesOf(bytes);
    GlyphWalk walk{file, tables, indexToLocFormat, verdicts, {}};
    std::uint64_t count = 0;
    return walk.check(glyph, 0, count);
}

} // namespace UI::FontChecks
