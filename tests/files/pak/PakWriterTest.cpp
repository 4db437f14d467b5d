#include "files/pak/PakWriter.h"

#include "files/pak/PakHash.h"

#include "../SampleData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

class PakWriterTest : public testing::Test {
protected:
    TestSupport::TempDir dir;
};

TEST_F(PakWriterTest, RoundTripsStoredCompressedReplacedAndDeletedEntries) {
    const std::string path = dir.file("sub/folder/round.kpak");
    const std::string text = SampleData::text(100000);
    const std::string json = SampleData::json(30000);
    const std::string noise = SampleData::noise(5000);
    const std::string picture = SampleData::picture(40000);
    ASSERT_TRUE(TestSupport::writeFile(dir.file("disk.bin"), picture));

    Pak::Writer writer;
    ASSERT_TRUE(writer.open(path));
    writer.order = 12;
    writer.chunk = 4;
    writer.label = "round trip";
    ASSERT_TRUE(writer.add("Text/Story.txt", text, true));
    ASSERT_TRUE(writer.add("data\\items.json", json, true));
    ASSERT_TRUE(writer.add("noise.bin", noise, true)); // incompressible: stored
    ASSERT_TRUE(writer.add("small.txt", std::string(63, 'a'), true)); // too small to try
    ASSERT_TRUE(writer.add("plain.txt", text, false));
    ASSERT_TRUE(writer.add("empty", "", true));
    ASSERT_TRUE(writer.addFile("pictures/p.rgba", dir.file("disk.bin"), true));
    EXPECT_FALSE(writer.addFile("missing", dir.file("no such file"), true));
    ASSERT_TRUE(writer.add("text/./STORY.txt", json, true)); // replaces the first, in place
    ASSERT_TRUE(writer.addDeletion("old/removed.txt"));
    ASSERT_TRUE(writer.add("plain.txt", "short", false));
    ASSERT_TRUE(writer.addDeletion("PLAIN.txt")); // a deletion replaces a file too
    EXPECT_EQ(writer.totalBytes, text.size() * 2 + json.size() * 2 + noise.size() + 63 + picture.size() + 5);
    std::string error = "untouched";
    ASSERT_TRUE(writer.finish(&error));
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(writer.add("late.txt", "x", false));

    Pak::Archive archive;
    ASSERT_TRUE(archive.open(path, &error)) << error;
    EXPECT_EQ(archive.label, "round trip");
    EXPECT_EQ(archive.order, 12);
    EXPECT_EQ(archive.chunk, 4);
    ASSERT_EQ(archive.entries.size(), 8u);
    const char* paths[] = {"text/./STORY.txt", "data/items.json", "noise.bin",       "small.txt",
                           "PLAIN.txt",        "empty",           "pictures/p.rgba", "old/removed.txt"};
    const char* stored[] = {"text/STORY.txt", "data/items.json", "noise.bin",       "small.txt",
                            "PLAIN.txt",      "empty",           "pictures/p.rgba", "old/removed.txt"};
    const Pak::EntryKind kinds[] = {Pak::EntryKind::Deflated, Pak::EntryKind::Deflated, Pak::EntryKind::Stored,
                                    Pak::EntryKind::Stored,   Pak::EntryKind::Deleted,  Pak::EntryKind::Stored,
                                    Pak::EntryKind::Deflated, Pak::EntryKind::Deleted};
    const std::string contents[] = {json, json, noise, std::string(63, 'a'), "", "", picture, ""};
    for (size_t i = 0; i < 8; ++i) {
        const Pak::Entry& entry = archive.entries[i];
        EXPECT_EQ(entry.path, stored[i]);
        EXPECT_EQ(archive.find(paths[i]), &entry) << paths[i];
        EXPECT_EQ(entry.kind, kinds[i]) << paths[i];
        EXPECT_EQ(entry.size, contents[i].size()) << paths[i];
        if (entry.kind == Pak::EntryKind::Deleted) {
            EXPECT_EQ(entry.storedSize, 0u);
            EXPECT_EQ(entry.hash, 0u);
            EXPECT_EQ(entry.storedHash, Pak::kEmptyHash);
            continue;
        }
        EXPECT_EQ(entry.hash, Pak::hash64(contents[i].data(), contents[i].size(), 0));
        std::string out;
        ASSERT_TRUE(archive.readEntry(entry, out, &error)) << error;
        EXPECT_TRUE(out == contents[i]) << paths[i];
    }
    // The replaced bytes stay in the file; the table follows the last data.
    EXPECT_EQ(archive.fileSize, std::filesystem::file_size(path));
    EXPECT_GT(writer.position, 64 + text.size());
    EXPECT_LT(writer.position, archive.fileSize);
}

TEST_F(PakWriterTest, CompressionChoices) {
    const std::string path = dir.file("choices.kpak");
    const std::string compressible = SampleData::text(64);
    Pak::Writer writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.add("63", std::string(63, 'z'), true));
    ASSERT_TRUE(writer.add("64", std::string(64, 'z'), true));
    ASSERT_TRUE(writer.add("noise64", SampleData::noise(64), true));
    ASSERT_TRUE(writer.add("asked-not", std::string(1000, 'z'), false));
    writer.level = 0;
    ASSERT_TRUE(writer.add("level0", std::string(1000, 'z'), true));
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(writer.entries[0].kind, Pak::EntryKind::Stored);
    EXPECT_EQ(writer.entries[1].kind, Pak::EntryKind::Deflated);
    EXPECT_LT(writer.entries[1].storedSize, 62u);
    EXPECT_EQ(writer.entries[2].kind, Pak::EntryKind::Stored);
    EXPECT_EQ(writer.entries[3].kind, Pak::EntryKind::Stored);
    EXPECT_EQ(writer.entries[4].kind, Pak::EntryKind::Stored);
}

TEST_F(PakWriterTest, EmptyPakLongLabelAndOverlongPath) {
    const std::string path = dir.file("empty.kpak");
    Pak::Writer writer;
    ASSERT_TRUE(writer.open(path));
    writer.label = std::string(70000, 'L');
    EXPECT_FALSE(writer.add(std::string(65536, 'p'), "x", false));
    EXPECT_FALSE(writer.addDeletion(std::string(65536, 'p')));
    ASSERT_TRUE(writer.add(std::string(65535, 'p'), "x", false));
    ASSERT_TRUE(writer.finish());
    Pak::Archive archive;
    ASSERT_TRUE(archive.open(path));
    EXPECT_EQ(archive.label, std::string(65535, 'L'));
    ASSERT_EQ(archive.entries.size(), 1u);

    Pak::Writer bare;
    ASSERT_TRUE(bare.open(dir.file("bare.kpak")));
    ASSERT_TRUE(bare.finish());
    EXPECT_EQ(bare.position, 64u);
    Pak::Archive bareArchive;
    ASSERT_TRUE(bareArchive.open(dir.file("bare.kpak")));
    EXPECT_TRUE(bareArchive.entries.empty());
    std::string error;
    EXPECT_FALSE(bare.finish(&error));
    EXPECT_EQ(error, "the pak is not open");
}

size_t filesIn(const std::filesystem::path& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

TEST_F(PakWriterTest, UnfinishedPaksAreRemoved) {
    const std::string path = dir.file("paks/unfinished.kpak");
    {
        Pak::Writer writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.add("a", "bytes", false));
    }
    EXPECT_EQ(filesIn(dir.file("paks")), 0u);
    {
        Pak::Writer writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.add("a", "first", false));
        ASSERT_TRUE(writer.finish());
    }
    const std::string finished = TestSupport::readFile(path);
    EXPECT_FALSE(finished.empty());
    {
        // A rewrite given up half-way leaves the finished pak as it was.
        Pak::Writer writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.add("a", "second", false));
        EXPECT_EQ(TestSupport::readFile(path), finished);
    }
    EXPECT_EQ(TestSupport::readFile(path), finished);
    EXPECT_EQ(filesIn(dir.file("paks")), 1u);

    Pak::Writer blocked;
    std::string error;
    ASSERT_TRUE(TestSupport::writeFile(dir.file("file"), "x"));
    EXPECT_FALSE(blocked.open(dir.file("file/under/a/file.kpak"), &error));
    EXPECT_EQ(error, "cannot write " + dir.file("file/under/a/file.kpak"));
}

// A full disk, by a file size limit: the failed write makes every later add
// refuse, and finish reports it and removes the file.
TEST_F(PakWriterTest, FailedWriteIsReportedByFinish) {
    const std::string path = dir.file("full.kpak");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    Pak::Writer writer;
    bool opened = writer.open(path);
    bool added = writer.add("big", SampleData::noise(300000), false);
    bool failed = writer.failed;
    bool afterAdd = writer.add("small", "x", false);
    bool afterDeletion = writer.addDeletion("gone");
    std::string error;
    bool finished = writer.finish(&error);

    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(added);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(afterAdd);
    EXPECT_FALSE(afterDeletion);
    EXPECT_FALSE(finished);
    EXPECT_EQ(error, "cannot write " + path + " (is the disk full?)");
    EXPECT_EQ(filesIn(dir.path()), 0u);
}

} // namespace
