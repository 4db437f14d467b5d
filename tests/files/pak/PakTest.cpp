#include "files/pak/Pak.h"

#include "files/pak/PakWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

// The registry is process-wide: every test starts and ends with it empty.
class PakTest : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        Pak::unmountAll();
        Pak::setContentRoot("");
        Pak::resetStats();
    }

    // Writes a pak of `files` (a value of "-" writes a deletion entry).
    std::string writePak(const std::string& name, const std::map<std::string, std::string>& files, int order = 0) {
        std::string path = dir.file(name);
        Pak::Writer writer;
        EXPECT_TRUE(writer.open(path));
        writer.order = order;
        writer.label = name;
        for (const auto& [file, bytes] : files) {
            if (bytes == "-")
                EXPECT_TRUE(writer.addDeletion(file));
            else
                EXPECT_TRUE(writer.add(file, bytes, true));
        }
        EXPECT_TRUE(writer.finish());
        return path;
    }
    static std::string read(const std::string& path) {
        std::string out = "unread";
        return Pak::readFile(path, out) ? out : "(false: " + out + ")";
    }

    TestSupport::TempDir dir;
};

TEST_F(PakTest, NothingMountedReadsTheDisk) {
    const std::string file = dir.file("loose.txt");
    const std::string empty = dir.file("empty.txt");
    ASSERT_TRUE(TestSupport::writeFile(file, "loose bytes"));
    ASSERT_TRUE(TestSupport::writeFile(empty, ""));
    EXPECT_EQ(read(file), "loose bytes");
    EXPECT_EQ(read(empty), "");
    EXPECT_EQ(read(dir.file("missing.txt")), "(false: unread)");
    EXPECT_EQ(read(dir.path().string()), "(false: unread)");
    EXPECT_EQ(Pak::readStats().looseReads, 2u);
    EXPECT_FALSE(Pak::anyMounted());
    EXPECT_FALSE(Pak::isPacked(file));
    EXPECT_EQ(Pak::archiveOf(file), "");
    EXPECT_TRUE(Pak::exists(file));
    EXPECT_TRUE(Pak::exists(dir.path().string()));
    EXPECT_FALSE(Pak::exists(dir.file("missing.txt")));
    EXPECT_FALSE(Pak::exists(""));

    // A FIFO named where a file was expected (a model's buffer, say) is refused at once: opened blocking, the
    // read would wait for a writer that never comes.
    const std::string fifo = dir.file("buffer.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read(fifo), "(false: unread)");
    std::string out = "unread";
    EXPECT_FALSE(Pak::readLooseFile(fifo, out));
    EXPECT_EQ(out, "unread");
}

TEST_F(PakTest, ContentKeys) {
    const std::string root = dir.file("Game/Content");
    Pak::setContentRoot(root + "///");
    EXPECT_EQ(Pak::contentRoot(), root);
    struct Case {
        std::string path;
        std::string key;
    };
    std::string upperRoot = root;
    for (char& c : upperRoot)
        c = char(std::toupper((unsigned char)c));
    const Case cases[] = {
        {"", ""},
        {"Textures\\Rock.PNG", "textures/rock.png"},
        {"./textures//rock.png", "textures/rock.png"},
        {"x/../Textures/rock.png", "textures/rock.png"},
        {"../data/a.txt", ""},
        {"a/../../b", ""},
        {"..data/a.txt", ""},
        {root + "/a.txt", "a.txt"},
        {upperRoot + "\\SUB\\a.txt", "sub/a.txt"},
        {root, ""},
        {root + "X/a.txt", ""},
        {"/elsewhere/a.txt", ""},
        {"D:/a.txt", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pak::contentKeyLocked(c.path), c.key) << c.path;

    Pak::setContentRoot("");
    EXPECT_EQ(Pak::contentKeyLocked(root + "/a.txt"), "");
    EXPECT_EQ(Pak::contentKeyLocked("a.txt"), "a.txt");
}

TEST_F(PakTest, ServesMountedFilesByKey) {
    const std::string root = dir.file("content");
    Pak::setContentRoot(root);
    const std::string pak = writePak("one.kpak", {{"Textures/Rock.png", "rock"}, {"a.txt", "packed a"}});
    ASSERT_TRUE(Pak::mount(pak));
    EXPECT_TRUE(Pak::anyMounted());
    for (const char* form :
         {"Textures\\Rock.PNG", "textures/rock.png", "./textures//rock.png", "x/../Textures/rock.png"})
        EXPECT_EQ(read(form), "rock") << form;
    EXPECT_EQ(read(root + "/TEXTURES/rock.png"), "rock");
    EXPECT_TRUE(Pak::isPacked("textures/rock.png"));
    EXPECT_EQ(Pak::archiveOf("textures/rock.png"), pak);
    EXPECT_TRUE(Pak::exists("TEXTURES/ROCK.PNG"));
    // Paths that climb out of the root go to the disk.
    EXPECT_EQ(read("../content/a.txt"), "(false: unread)");
    Pak::ReadStats stats = Pak::readStats();
    EXPECT_EQ(stats.pakReads, 5u);
    EXPECT_EQ(stats.pakBytes, 20u);
    EXPECT_EQ(stats.looseReads, 0u);
    EXPECT_GE(stats.pakMilliseconds, 0.0);
    Pak::resetStats();
    stats = Pak::readStats();
    EXPECT_EQ(stats.pakReads + stats.pakBytes + stats.looseReads, 0u);
    EXPECT_EQ(stats.pakMilliseconds, 0.0);
}

TEST_F(PakTest, HigherOrderThenLaterMountWins) {
    const std::string low = writePak("low.kpak", {{"a.txt", "low"}, {"only-low.txt", "x"}}, 0);
    const std::string high = writePak("high.kpak", {{"a.txt", "high"}}, 5);
    ASSERT_TRUE(Pak::mount(high));
    ASSERT_TRUE(Pak::mount(low));
    EXPECT_EQ(read("a.txt"), "high");
    EXPECT_EQ(read("only-low.txt"), "x");

    const std::string first = writePak("first.kpak", {{"b.txt", "first"}}, 0);
    const std::string second = writePak("second.kpak", {{"b.txt", "second"}}, 0);
    ASSERT_TRUE(Pak::mount(first));
    ASSERT_TRUE(Pak::mount(second));
    EXPECT_EQ(read("b.txt"), "second");
    ASSERT_TRUE(Pak::mount(first)); // mounting again makes it the later one
    EXPECT_EQ(read("b.txt"), "first");
    EXPECT_EQ(Pak::mountedPaks().size(), 4u);

    EXPECT_TRUE(Pak::unmount(high));
    EXPECT_EQ(read("a.txt"), "low");
    EXPECT_FALSE(Pak::unmount(dir.file("never.kpak")));
    EXPECT_EQ(read("a.txt"), "low");

    // A pak that cannot be opened leaves the registry as it was.
    ASSERT_TRUE(TestSupport::writeFile(dir.file("broken.kpak"), "not a pak at all, but long enough to be read as one"));
    std::string error;
    EXPECT_FALSE(Pak::mount(dir.file("broken.kpak"), &error));
    EXPECT_EQ(error, dir.file("broken.kpak") + ": not a pak (too short)");
    EXPECT_EQ(Pak::mountedPaks().size(), 3u);
}

TEST_F(PakTest, PatchDeletionHidesPakAndLooseFiles) {
    const std::string root = dir.file("content");
    Pak::setContentRoot(root);
    ASSERT_TRUE(TestSupport::writeFile(root + "/a.txt", "loose a"));
    const std::string chunk = writePak("chunk.kpak", {{"a.txt", "chunk a"}, {"b.txt", "chunk b"}}, 0);
    const std::string patch = writePak("patch.kpak", {{"A.TXT", "-"}, {"c.txt", "patch c"}}, 1001);
    ASSERT_TRUE(Pak::mount(patch));
    ASSERT_TRUE(Pak::mount(chunk));
    EXPECT_EQ(read(root + "/a.txt"), "(false: )");
    EXPECT_EQ(read("a.txt"), "(false: )");
    EXPECT_FALSE(Pak::exists(root + "/a.txt"));
    EXPECT_FALSE(Pak::isPacked("a.txt"));
    EXPECT_EQ(Pak::archiveOf("a.txt"), "");
    EXPECT_EQ(Pak::listFolder("", ""), (std::vector<std::string>{"b.txt", "c.txt"}));
    ASSERT_TRUE(Pak::unmount(patch));
    EXPECT_EQ(read("a.txt"), "chunk a");
    ASSERT_TRUE(Pak::unmount(chunk));
    EXPECT_EQ(read(root + "/a.txt"), "loose a");
}

TEST_F(PakTest, MountFolderByOrderThenPath) {
    const std::string folder = dir.file("Paks");
    std::filesystem::create_directories(folder);
    writePak("Paks/b.kpak", {{"shared.txt", "b"}}, 0);
    writePak("Paks/a.kpak", {{"shared.txt", "a"}}, 0);
    writePak("Paks/z.kpak", {{"z.txt", "z"}}, 1);
    writePak("Paks/c.KPAK", {{"shared.txt", "c"}}, 9);
    ASSERT_TRUE(TestSupport::writeFile(folder + "/notes.txt", "notes"));
    ASSERT_TRUE(TestSupport::writeFile(folder + "/damaged.kpak", std::string(64, '\0')));
    std::vector<std::string> errors = {"earlier"};
    EXPECT_EQ(Pak::mountFolder(folder, &errors), 3);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], folder + "/damaged.kpak: not a pak file");
    std::vector<Pak::PakInfo> paks = Pak::mountedPaks();
    ASSERT_EQ(paks.size(), 3u);
    EXPECT_EQ(paks[0].path, folder + "/a.kpak");
    EXPECT_EQ(paks[1].path, folder + "/b.kpak");
    EXPECT_EQ(paks[2].path, folder + "/z.kpak");
    EXPECT_EQ(paks[2].label, "Paks/z.kpak");
    EXPECT_EQ(paks[2].order, 1);
    EXPECT_EQ(paks[2].files, 1u);
    EXPECT_EQ(read("shared.txt"), "b");

    EXPECT_EQ(Pak::mountFolder(dir.file("missing"), &errors), 0);
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(PakTest, OneFileMountedThroughTwoPathsIsOnePak) {
    const std::string pak = writePak("same.kpak", {{"a.txt", "a"}});
    const std::string other = dir.path().string() + "//./same.kpak";
    ASSERT_TRUE(Pak::mount(pak));
    ASSERT_TRUE(Pak::mount(other));
    std::error_code ec;
    std::string relative = std::filesystem::relative(pak, std::filesystem::current_path(), ec).string();
    ASSERT_FALSE(ec);
    ASSERT_TRUE(Pak::mount(relative));
    std::vector<Pak::PakInfo> paks = Pak::mountedPaks();
    ASSERT_EQ(paks.size(), 1u);
    EXPECT_EQ(paks[0].path, relative);
    EXPECT_TRUE(Pak::unmount(pak));
    EXPECT_FALSE(Pak::anyMounted());
}

TEST_F(PakTest, ListsAndOrdersMountedPaks) {
    const std::string root = dir.file("content");
    Pak::setContentRoot(root);
    ASSERT_TRUE(Pak::mount(writePak("p1.kpak", {{"Textures/a.ktex", "1"}, {"Textures/Sub/b.ktex", "2"}}, 5)));
    ASSERT_TRUE(Pak::mount(writePak("p2.kpak", {{"TexturesX/c.ktex", "3"}, {"Textures/d.png", "4"}}, 0)));
    ASSERT_TRUE(Pak::mount(writePak("p3.kpak", {{"Textures/e.KTEX", "5"}}, 5)));
    using List = std::vector<std::string>;
    EXPECT_EQ(Pak::listFolder("Textures", ".ktex"),
              (List{"Textures/Sub/b.ktex", "Textures/a.ktex", "Textures/e.KTEX"}));
    EXPECT_EQ(Pak::listFolder("textures/", ".KTEX"),
              (List{"Textures/Sub/b.ktex", "Textures/a.ktex", "Textures/e.KTEX"}));
    EXPECT_EQ(Pak::listFolder(root + "/Textures/Sub", ""), (List{"Textures/Sub/b.ktex"}));
    EXPECT_EQ(Pak::listFolder("", "").size(), 5u);
    EXPECT_EQ(Pak::listFolder(".", "").size(), 5u);
    EXPECT_EQ(Pak::listFolder(root, ""), List{});
    EXPECT_EQ(Pak::listFolder("../x", ""), List{});

    std::vector<Pak::PakInfo> paks = Pak::mountedPaks();
    ASSERT_EQ(paks.size(), 3u);
    EXPECT_EQ(paks[0].label, "p2.kpak");
    EXPECT_EQ(paks[1].label, "p1.kpak");
    EXPECT_EQ(paks[2].label, "p3.kpak");
}

TEST_F(PakTest, FailedPakReadCounts) {
    const std::string pak = writePak("flip.kpak", {{"a.txt", "aaaa"}});
    ASSERT_TRUE(Pak::mount(pak));
    std::string bytes = TestSupport::readFile(pak);
    bytes[64] ^= 1; // the first stored byte
    ASSERT_TRUE(TestSupport::writeFile(pak, bytes));
    EXPECT_EQ(read("a.txt"), "(false: unread)");
    EXPECT_EQ(Pak::readStats().pakReads, 1u);
}

// Readers on several threads while the paks are mounted and unmounted: every
// read gives one of the two versions or the loose miss, never a torn result.
TEST_F(PakTest, ReadsWhileRemounting) {
    const std::string one = writePak("one.kpak", {{"a.txt", "version one"}}, 0);
    const std::string two = writePak("two.kpak", {{"a.txt", "version two"}}, 1);
    ASSERT_TRUE(Pak::mount(one));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                std::string out;
                bool ok = Pak::readFile("a.txt", out);
                if (ok ? (out != "version one" && out != "version two") : !out.empty())
                    ++bad;
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(Pak::mount(two));
        ASSERT_TRUE(Pak::unmount(two));
        if (i % 10 == 0)
            Pak::unmountAll(), Pak::mount(one);
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad, 0);
}

} // namespace

namespace {

// A pak is the file the file system names: two files whose names differ only
// in letter case are two paks.
TEST_F(PakTest, PaksWhoseNamesDifferInCaseAreTwo) {
    const std::string lower = writePak("data.kpak", {{"a.txt", "lower"}}, 0);
    const std::string upper = writePak("Data.kpak", {{"b.txt", "upper"}}, 0);
    ASSERT_TRUE(Pak::mount(upper));
    ASSERT_TRUE(Pak::mount(lower));
    EXPECT_EQ(Pak::mountedPaks().size(), 2u);
    EXPECT_EQ(read("b.txt"), "upper");
    EXPECT_TRUE(Pak::unmount(lower));
    EXPECT_EQ(read("b.txt"), "upper");
    EXPECT_EQ(Pak::mountedPaks().size(), 1u);
    // A link to the file is the same pak.
    const std::string link = dir.file("link.kpak");
    std::filesystem::create_symlink(upper, link);
    ASSERT_TRUE(Pak::mount(link));
    EXPECT_EQ(Pak::mountedPaks().size(), 1u);
}

// Loose content answers to the keys packaged content does: a path in another
// letter case finds the file below the content root, and nothing outside it.
TEST_F(PakTest, LooseReadsIgnoreLetterCaseInsideTheRoot) {
    const std::string root = dir.file("content");
    std::filesystem::create_directories(root + "/Textures/Rock");
    ASSERT_TRUE(TestSupport::writeFile(root + "/Textures/Rock/Albedo.png", "rock"));
    ASSERT_TRUE(TestSupport::writeFile(dir.file("Outside.txt"), "outside"));
    Pak::setContentRoot(root);
    EXPECT_EQ(read(root + "/textures/rock/albedo.PNG"), "rock");
    EXPECT_EQ(read(root + "/TEXTURES/Rock/Albedo.png"), "rock");
    EXPECT_TRUE(Pak::exists(root + "/textures/ROCK/albedo.png"));
    EXPECT_EQ(read(root + "/textures/rock/missing.png"), "(false: unread)");
    EXPECT_EQ(read(dir.file("outside.txt")), "(false: unread)") << "outside the root: exact names only";
    EXPECT_EQ(read(root + "/../outside.txt"), "(false: unread)");
    // A file added later is found too (its folder is listed again).
    ASSERT_TRUE(TestSupport::writeFile(root + "/Textures/Rock/Normal.png", "normal"));
    EXPECT_EQ(read(root + "/textures/rock/normal.png"), "normal");
    // The same miscased path, packaged.
    Pak::setContentRoot(root);
    ASSERT_TRUE(Pak::mount(writePak("content.kpak", {{"Textures/Rock/Packed.png", "packed"}})));
    EXPECT_EQ(read(root + "/textures/rock/packed.PNG"), "packed");
}

} // namespace
