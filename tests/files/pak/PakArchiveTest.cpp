#include "files/pak/PakArchive.h"

#include "files/pak/PakHash.h"
#include "files/pak/PakWriter.h"
#include "files/pak/RawDeflate.h"

#include "../SampleData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

void put16(std::string& s, uint16_t v) {
    s.append(reinterpret_cast<const char*>(&v), 2);
}
void put32(std::string& s, uint32_t v) {
    s.append(reinterpret_cast<const char*>(&v), 4);
}
void put64(std::string& s, uint64_t v) {
    s.append(reinterpret_cast<const char*>(&v), 8);
}

std::string record(const std::string& path, uint8_t kind, uint64_t offset, uint64_t storedSize, uint64_t size = 0,
                   uint64_t hash = 0, uint64_t storedHash = Pak::kEmptyHash) {
    std::string r;
    put16(r, uint16_t(path.size()));
    r += path;
    r += char(kind);
    put64(r, offset);
    put64(r, storedSize);
    put64(r, size);
    put64(r, hash);
    put64(r, storedHash);
    return r;
}

std::string table(uint32_t count, const std::string& records, const std::string& label = "") {
    std::string t;
    put16(t, uint16_t(label.size()));
    t += label;
    put32(t, count);
    return t + records;
}

// A pak put together field by field, so each field can lie.
struct RawPak {
    std::string magic = "KELMORPK";
    uint32_t version = 1;
    uint32_t fileCount = 0;
    std::string data; // the bytes between header and table
    std::string toc; // the raw table of contents
    int64_t tocOffset = -1; // -1: right after the data
    int64_t tocSize = -1; // -1: the table's length
    bool wrongHash = false;
    bool tocNotCompressed = false;

    std::string build() const {
        std::string stored = toc;
        if (!tocNotCompressed) {
            EXPECT_TRUE(Pak::deflate(toc, stored, 6));
        }
        std::string h = magic;
        put32(h, version);
        put32(h, fileCount);
        put64(h, tocOffset >= 0 ? uint64_t(tocOffset) : 64 + data.size());
        put64(h, stored.size());
        put64(h, tocSize >= 0 ? uint64_t(tocSize) : toc.size());
        put32(h, 7); // order
        put32(h, 3); // chunk
        put64(h, Pak::hash64(stored.data(), stored.size(), 0) ^ (wrongHash ? 1 : 0));
        h.resize(64, '\0');
        return h + data + stored;
    }
};

class PakArchiveTest : public testing::Test {
protected:
    // Writes the bytes as a pak file and opens it; the error text on failure.
    std::string openError(const std::string& bytes) {
        std::string path = dir.file("test.kpak");
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        Pak::Archive archive;
        std::string error;
        return archive.open(path, &error) ? std::string("opened") : error;
    }
    std::string prefix() const { return dir.file("test.kpak") + ": "; }

    TestSupport::TempDir dir;
};

TEST_F(PakArchiveTest, RefusesBrokenHeadersAndTables) {
    RawPak tooMany;
    tooMany.fileCount = 3;
    tooMany.data = "ab";
    tooMany.toc = table(2, record("a", 0, 64, 1) + record("b", 0, 65, 1));
    RawPak version2;
    version2.version = 2;
    version2.toc = table(0, "");
    RawPak offset63;
    offset63.toc = table(0, "");
    offset63.tocOffset = 63;
    RawPak pastEnd;
    pastEnd.toc = table(0, "");
    pastEnd.tocOffset = 65;
    RawPak hugeToc;
    hugeToc.toc = table(0, "");
    hugeToc.tocSize = 0x10000001;
    RawPak badHash;
    badHash.toc = table(0, "");
    badHash.wrongHash = true;
    RawPak notDeflate;
    notDeflate.toc = std::string(10, char(0xFF));
    notDeflate.tocNotCompressed = true;
    RawPak sizeLies;
    sizeLies.toc = table(0, "");
    sizeLies.tocSize = 100;
    RawPak cutInCount0;
    cutInCount0.toc = table(0, "").substr(0, 4);
    RawPak cutInCount5 = cutInCount0;
    cutInCount5.fileCount = 5;
    RawPak kind3;
    kind3.fileCount = 1;
    kind3.data = "x";
    kind3.toc = table(1, record("a", 3, 64, 1));
    RawPak pastToc;
    pastToc.fileCount = 1;
    pastToc.data = "x";
    pastToc.toc = table(1, record("a", 0, 64, 2));
    RawPak hugeOffset;
    hugeOffset.fileCount = 1;
    hugeOffset.toc = table(1, record("a", 0, ~uint64_t(0), 2));
    RawPak hugeClaim; // 256 MB claimed by a table of a few bytes
    hugeClaim.toc = table(0, "");
    hugeClaim.tocSize = 0x10000000;
    auto named = [](const std::string& name) {
        RawPak pak;
        pak.fileCount = 1;
        pak.data = "x";
        pak.toc = table(1, record(name, 0, 64, 1, 1, 0, Pak::hash64("x", 1, 0)));
        return pak.build();
    };
    RawPak cutInHashes;
    cutInHashes.fileCount = 1;
    cutInHashes.data = "x";
    cutInHashes.toc = table(1, record("a", 0, 64, 1).substr(0, 40));

    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"10 bytes", std::string(10, 'K'), "not a pak (too short)"},
        {"64 zero bytes", std::string(64, '\0'), "not a pak file"},
        {"version 2", version2.build(), "a pak of another version (2; this engine reads 1)"},
        {"table offset 63", offset63.build(), "damaged (its table of contents is not where it says)"},
        {"table past the end", pastEnd.build(), "damaged (its table of contents is not where it says)"},
        {"table too large", hugeToc.build(), "damaged (its table of contents is not where it says)"},
        {"wrong table hash", badHash.build(), "damaged (its table of contents does not match its hash)"},
        {"table not DEFLATE", notDeflate.build(), "damaged (its table of contents cannot be read)"},
        {"table size lies", sizeLies.build(), "damaged (its table of contents cannot be read)"},
        {"count 3 against 2", tooMany.build(), "damaged (the number of files does not match)"},
        {"cut inside the count, 0 files", cutInCount0.build(), "damaged (its table of contents is cut short)"},
        {"cut inside the count, 5 files", cutInCount5.build(), "damaged (the number of files does not match)"},
        {"kind 3", kind3.build(), "damaged (a file of it is outside it)"},
        {"a file one byte past the table", pastToc.build(), "damaged (a file of it is outside it)"},
        {"a file whose end wraps around", hugeOffset.build(), "damaged (a file of it is outside it)"},
        {"a record cut in its hashes", cutInHashes.build(), "damaged (a file of it is outside it)"},
        {"a 256 MB table from a few bytes", hugeClaim.build(), "damaged (its table of contents is not where it says)"},
        {"a record above the root", named("../../outside.txt"), "damaged (a file of it is outside it)"},
        {"a record climbing out midway", named("a/../../b.txt"), "damaged (a file of it is outside it)"},
        {"a rooted record", named("/etc/passwd"), "damaged (a file of it is outside it)"},
        {"a rooted record, backslash", named("\\etc\\passwd"), "damaged (a file of it is outside it)"},
        {"a record without a name", named(""), "damaged (a file of it is outside it)"},
        {"a record with a NUL", named(std::string("a\0b", 3)), "damaged (a file of it is outside it)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openError(c.bytes), prefix() + c.reason) << c.name;

    Pak::Archive archive;
    std::string error;
    EXPECT_FALSE(archive.open(dir.file("missing.kpak"), &error));
    EXPECT_EQ(error, dir.file("missing.kpak") + ": cannot be opened");
    EXPECT_FALSE(archive.open(dir.path().string(), &error));
    EXPECT_EQ(error, dir.path().string() + ": cannot be opened");
}

TEST_F(PakArchiveTest, OpensSoundOddities) {
    // No entries and no data; bytes after the table; records that share a key.
    RawPak empty;
    empty.toc = table(0, "", "the label");
    EXPECT_EQ(openError(empty.build()), "opened");
    EXPECT_EQ(openError(empty.build() + "appended"), "opened");

    RawPak twins;
    twins.fileCount = 2;
    twins.data = "12";
    twins.toc = table(2, record("Dir/A.txt", 0, 64, 1, 1, 0, Pak::hash64("1", 1, 0)) +
                             record("dir/a.TXT", 0, 65, 1, 1, 0, Pak::hash64("2", 1, 0)));
    std::string path = dir.file("twins.kpak");
    ASSERT_TRUE(TestSupport::writeFile(path, twins.build()));
    Pak::Archive archive;
    ASSERT_TRUE(archive.open(path));
    EXPECT_EQ(archive.label, "");
    EXPECT_EQ(archive.order, 7);
    EXPECT_EQ(archive.chunk, 3);
    ASSERT_EQ(archive.entries.size(), 2u);
    for (const char* form : {"Dir/A.txt", "dir/a.TXT", "DIR\\a.txt", "./dir//x/../a.txt"}) {
        EXPECT_EQ(archive.find(form), &archive.entries[1]) << form;
    }
    std::string out;
    ASSERT_TRUE(archive.read("dir/a.txt", out));
    EXPECT_EQ(out, "2");
    std::string error;
    EXPECT_FALSE(archive.read("Missing/B.txt", out, &error));
    EXPECT_EQ(error, path + " has no Missing/B.txt");
}

TEST_F(PakArchiveTest, EntryReadErrors) {
    const std::string path = dir.file("entries.kpak");
    const std::string text = SampleData::text(20000);
    {
        Pak::Writer writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.add("first.txt", text, true));
        ASSERT_TRUE(writer.add("second.txt", text, false));
        ASSERT_TRUE(writer.add("empty.txt", "", true));
        ASSERT_TRUE(writer.addDeletion("gone.txt"));
        ASSERT_TRUE(writer.finish());
    }
    std::string bytes = TestSupport::readFile(path);
    Pak::Archive archive;
    ASSERT_TRUE(archive.open(path));
    const Pak::Entry* first = archive.find("first.txt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, Pak::EntryKind::Deflated);

    std::string out, error;
    EXPECT_TRUE(archive.read("empty.txt", out));
    EXPECT_EQ(out, "");
    ASSERT_NE(archive.find("gone.txt"), nullptr);
    EXPECT_FALSE(archive.read("gone.txt", out, &error));
    EXPECT_EQ(error, path + ": gone.txt was deleted by a patch");

    // A size past the inflate limit.
    Pak::Entry huge = *first;
    huge.size = 0x40000000;
    EXPECT_FALSE(archive.readEntry(huge, out, &error));
    EXPECT_EQ(error, path + ": first.txt cannot be inflated");

    // One flipped byte spoils only its own entry.
    bytes[size_t(first->offset + 10)] ^= 0x20;
    const std::string flippedPath = dir.file("flipped.kpak");
    ASSERT_TRUE(TestSupport::writeFile(flippedPath, bytes));
    Pak::Archive flipped;
    ASSERT_TRUE(flipped.open(flippedPath));
    EXPECT_FALSE(flipped.read("first.txt", out, &error));
    EXPECT_EQ(error, flippedPath + ": first.txt is damaged in the pak (its bytes do not match their hash)");
    EXPECT_TRUE(flipped.read("second.txt", out));
    EXPECT_TRUE(out == text);

    // The file shrinks under an open archive: the read comes short, and the
    // archive stays usable.
    const uint64_t secondOffset = archive.find("second.txt")->offset;
    std::filesystem::resize_file(path, secondOffset + 5);
    EXPECT_FALSE(archive.read("second.txt", out, &error));
    EXPECT_EQ(error, path + ": second.txt cannot be read (the pak is cut short)");
    EXPECT_TRUE(archive.read("first.txt", out));
    EXPECT_TRUE(out == text);
}

// Every cut of a pak, and bit flips all over it, open or fail with a message;
// whatever opens reads each entry either intact or with an error text.
TEST_F(PakArchiveTest, DamagedPaksNeverCrash) {
    const std::string path = dir.file("sound.kpak");
    std::string original[3] = {SampleData::json(3000), SampleData::mesh(2000), "tiny"};
    {
        Pak::Writer writer;
        ASSERT_TRUE(writer.open(path));
        writer.label = "damage";
        ASSERT_TRUE(writer.add("a.json", original[0], true));
        ASSERT_TRUE(writer.add("b.mesh", original[1], true));
        ASSERT_TRUE(writer.add("c.txt", original[2], false));
        ASSERT_TRUE(writer.addDeletion("d.txt"));
        ASSERT_TRUE(writer.finish());
    }
    const std::string sound = TestSupport::readFile(path);
    const std::string damagedPath = dir.file("damaged.kpak");
    auto check = [&](const std::string& bytes) {
        ASSERT_TRUE(TestSupport::writeFile(damagedPath, bytes));
        Pak::Archive archive;
        std::string error;
        if (!archive.open(damagedPath, &error)) {
            EXPECT_EQ(error.rfind(damagedPath + ": ", 0), 0u);
            return;
        }
        const char* names[3] = {"a.json", "b.mesh", "c.txt"};
        for (int i = 0; i < 3; ++i) {
            std::string out;
            error.clear();
            if (archive.read(names[i], out, &error)) {
                EXPECT_TRUE(out == original[i]) << names[i];
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
    };
    for (size_t cut = 0; cut < sound.size(); cut += 7)
        check(sound.substr(0, cut));
    for (size_t bit = 0; bit < sound.size() * 8; bit += 97) {
        std::string flipped = sound;
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        check(flipped);
    }
}

} // namespace
