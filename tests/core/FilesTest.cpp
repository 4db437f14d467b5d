#include "core/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::readFile;
using TestSupport::writeFile;

/// Names in the folder, sorted.
std::vector<std::string> listFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// True when `name` is `target`, a dot, a lower-case hexadecimal number
/// without leading zeros, a dot and `purpose`.
bool isTempName(const std::string& name, const std::string& target, const std::string& purpose) {
    std::string head = target + ".", tail = "." + purpose;
    if (name.size() <= head.size() + tail.size() || name.rfind(head, 0) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::string number = name.substr(head.size(), name.size() - head.size() - tail.size());
    bool hex = number.find_first_not_of("0123456789abcdef") == std::string::npos;
    return hex && number.size() <= 8 && (number == "0" || number[0] != '0');
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

/// Runs the test body inside a folder and returns to the old working folder.
struct WorkingFolder {
    explicit WorkingFolder(const fs::path& folder) : old(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(old); }
    fs::path old;
};

TEST(FilesTest, TempNameIsTargetDotHexDotPurpose) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name = Files::tempPathFor("/x/settings.json", "saving");
        EXPECT_TRUE(isTempName(name, "/x/settings.json", "saving")) << name;
        names.insert(name);
    }
    EXPECT_GT(names.size(), 45u); // the counter moves on with every attempt
    EXPECT_TRUE(isTempName(Files::tempPathFor("a", "copying"), "a", "copying"));
}

TEST(FilesTest, WriteSafelyCases) {
    struct Case {
        const char* name;
        std::string target; // relative to the test folder
        std::string old; // written first when not empty
        std::string bytes;
    };
    const Case cases[] = {
        {"new file", "a.txt", "", "hello"},
        {"replaces an old file", "b.txt", "old contents, longer than the new", "new"},
        {"empty bytes give an empty file", "c.txt", "something", ""},
        {"binary bytes pass unchanged", "d.bin", "", std::string("\0\r\n\x80\xff\x1a", 6)},
        {"missing folders are made", "deep/er/still/e.txt", "", "nested"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        std::string target = dir.file(c.target);
        if (!c.old.empty()) {
            ASSERT_TRUE(writeFile(target, c.old));
        }
        std::string error = "untouched";
        EXPECT_TRUE(Files::writeSafely(target, c.bytes, &error));
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(readFile(target), c.bytes);
        EXPECT_EQ(listFolder(fs::path(target).parent_path()), std::vector<std::string>{fs::path(target).filename()});
    }
}

TEST(FilesTest, BareFileNameIsWrittenInTheWorkingFolder) {
    TestSupport::TempDir dir;
    WorkingFolder inside(dir.path());
    EXPECT_TRUE(isTempName(Files::tempPathFor("bare.cfg", "saving"), "bare.cfg", "saving"));
    EXPECT_TRUE(Files::writeSafely("bare.cfg", "x = 1", nullptr));
    EXPECT_EQ(readFile(dir.path() / "bare.cfg"), "x = 1");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"bare.cfg"});
}

TEST(FilesTest, FailedWritesKeepTheOldTargetAndLeaveNothing) {
    TestSupport::TempDir dir;
    // The target is a folder: the move refuses (EISDIR).
    fs::create_directories(dir.path() / "folder" / "inside");
    std::string error;
    EXPECT_FALSE(Files::writeSafely(dir.file("folder"), "bytes", &error));
    EXPECT_EQ(error, "cannot put " + dir.file("folder") + " in place (system error 21)");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"folder"});

    // A file stands where the folder should be: the temporary file cannot be made.
    ASSERT_TRUE(writeFile(dir.path() / "plain", "old"));
    std::string target = dir.file("plain/x.txt");
    EXPECT_FALSE(Files::writeSafely(target, "bytes", &error));
    ASSERT_EQ(error.rfind("cannot write ", 0), 0u) << error;
    EXPECT_TRUE(isTempName(error.substr(13), target, "saving")) << error;
    EXPECT_EQ(readFile(dir.path() / "plain"), "old");
    EXPECT_FALSE(Files::writeSafely(target, "bytes", nullptr)); // no error text wanted
}

// A read-only folder refuses both the new temporary file and the move.
TEST(FilesTest, ReadOnlyFolderRefusesWriteAndMove) {
    TestSupport::TempDir dir;
    fs::path folder = dir.path() / "locked";
    std::string target = (folder / "save.dat").string();
    ASSERT_TRUE(writeFile(target, "old"));
    std::string staged = (folder / "save.dat.staged").string();
    ASSERT_TRUE(writeFile(staged, "staged"));
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    std::string answer = TestSupport::runWithoutOverride([&] {
        if (FILE* probe = std::fopen((folder / "probe").c_str(), "wb")) {
            std::fclose(probe);
            return std::string("SKIP");
        }
        std::string writeError, moveError;
        bool wrote = Files::writeSafely(target, "new", &writeError);
        bool moved = Files::moveIntoPlace(staged, target, &moveError);
        return std::string(wrote ? "1" : "0") + (moved ? "1" : "0") + "\n" + writeError + "\n" + moveError;
    });
    if (answer == "SKIP")
        GTEST_SKIP() << "this file system lets a process without override rights write a read-only folder";
    std::vector<std::string> lines = splitLines(answer);
    ASSERT_EQ(lines.size(), 3u) << answer;
    EXPECT_EQ(lines[0], "00");
    ASSERT_EQ(lines[1].rfind("cannot write ", 0), 0u) << lines[1];
    EXPECT_TRUE(isTempName(lines[1].substr(13), target, "saving")) << lines[1];
    EXPECT_EQ(lines[2], "cannot put " + target + " in place (system error 13)");
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"save.dat", "save.dat.staged"}));
}

// A saved file keeps its permission bits, and a file its owner may not write
// is not replaced (even for a user the system would let through).
TEST(FilesTest, WriteSafelyKeepsPermissionsAndReadOnlyTargets) {
    TestSupport::TempDir dir;
    const std::string secret = dir.file("secret.cfg");
    ASSERT_TRUE(writeFile(secret, "old"));
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(Files::writeSafely(secret, "new", nullptr));
    EXPECT_EQ(readFile(secret), "new");
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const std::string locked = dir.file("locked.cfg");
    ASSERT_TRUE(writeFile(locked, "old"));
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(locked, readOnly);
    std::string error;
    EXPECT_FALSE(Files::writeSafely(locked, "new", &error));
    EXPECT_EQ(error, "cannot put " + locked + " in place (system error 13)");
    EXPECT_EQ(readFile(locked), "old");
    EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all, readOnly);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"locked.cfg", "secret.cfg"}));
}

TEST(FilesTest, MoveIntoPlaceCases) {
    TestSupport::TempDir dir;
    std::string target = dir.file("t.txt");
    std::string staged = Files::tempPathFor(target, "writing");
    ASSERT_TRUE(writeFile(staged, "first"));
    EXPECT_TRUE(Files::moveIntoPlace(staged, target));
    EXPECT_EQ(readFile(target), "first");
    EXPECT_FALSE(fs::exists(staged));

    // A read-only target file is replaced (permissions are the folder's).
    fs::permissions(target, fs::perms::owner_read);
    ASSERT_TRUE(writeFile(staged, "second"));
    EXPECT_TRUE(Files::moveIntoPlace(staged, target));
    EXPECT_EQ(readFile(target), "second");

    std::string error;
    EXPECT_FALSE(Files::moveIntoPlace(dir.file("missing"), target, &error));
    EXPECT_EQ(error, "cannot put " + target + " in place (system error 2)");
    EXPECT_EQ(readFile(target), "second");
}

// A write into a file system that runs out of space. The child gets its own
// mount namespace with a 64 KiB memory file system, so the disk is really
// full; the mount goes away with the child.
TEST(FilesTest, FullDiskKeepsTheOldTarget) {
    TestSupport::TempDir dir;
    fs::path folder = dir.path() / "small";
    fs::create_directory(folder);
    std::string target = (folder / "level.map").string();
    std::string answer = TestSupport::runWithoutOverride([&]() -> std::string {
        if (geteuid() != 0) {
            uid_t uid = geteuid();
            gid_t gid = getegid();
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return "SKIP no user namespace";
            std::string uidMap = "0 " + std::to_string(uid) + " 1", gidMap = "0 " + std::to_string(gid) + " 1";
            bool mapped = writeFile("/proc/self/setgroups", "deny") && writeFile("/proc/self/uid_map", uidMap) &&
                          writeFile("/proc/self/gid_map", gidMap);
            if (!mapped)
                return "SKIP cannot map the user";
        } else if (unshare(CLONE_NEWNS) != 0) {
            return "SKIP no mount namespace";
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "SKIP cannot mount a small file system";
        if (!writeFile(target, "old level"))
            return "could not write the old file";
        std::string error;
        bool wrote = Files::writeSafely(target, std::string(1 << 20, 'x'), &error);
        std::string names;
        for (const auto& name : listFolder(folder))
            names += name + ";";
        return std::string(wrote ? "1" : "0") + "\n" + error + "\n" + readFile(target) + "\n" + names;
    });
    if (answer.rfind("SKIP", 0) == 0)
        GTEST_SKIP() << "cannot make a full disk here: " << answer.substr(5);
    EXPECT_EQ(answer, "0\ncould not write all of " + target + " (is the disk full?)\nold level\nlevel.map;");
}

TEST(FilesTest, SimultaneousWritersAllSucceed) {
    TestSupport::TempDir dir;
    std::string target = dir.file("shared.txt");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i)
                if (!Files::writeSafely(target, std::string(1000 + t, char('a' + t)), nullptr))
                    ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    std::string final = readFile(target);
    ASSERT_GE(final.size(), 1000u);
    size_t t = final.size() - 1000;
    EXPECT_EQ(final, std::string(1000 + t, char('a' + t)));
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"shared.txt"});
}

// The promise itself: a writer killed at any moment leaves the whole old or
// the whole new file, never a mix, a cut or nothing.
TEST(FilesTest, KilledWriterLeavesOldOrNewFile) {
    TestSupport::TempDir dir;
    std::string target = dir.file("world.sav");
    const std::string first(1 << 20, 'A');
    std::string second(3 << 18, 'B');
    for (size_t i = 0; i < second.size(); i += 4096)
        second[i] = char(i >> 12);
    ASSERT_TRUE(Files::writeSafely(target, first, nullptr));

    std::random_device device;
    unsigned seed = device();
    std::mt19937 random(seed);
    int killedMidWrite = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        // The child reports each finished write. The time of its first one
        // (a fresh child is slow, and more so on a busy machine) sets the
        // range of the delay, so the kill lands within its next two writes.
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(progress[0]);
            ssize_t ignored = write(progress[1], "s", 1);
            for (int i = 0; i < 100000; ++i) {
                if (!Files::writeSafely(target, i % 2 ? first : second, nullptr))
                    _exit(1);
                ignored = write(progress[1], ".", 1);
            }
            (void)ignored;
            _exit(0);
        }
        close(progress[1]);
        char signal[2] = {};
        ASSERT_EQ(read(progress[0], &signal[0], 1), 1);
        auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(read(progress[0], &signal[1], 1), 1);
        auto oneWrite = std::chrono::steady_clock::now() - started;
        auto range =
            std::min<int64_t>(2 * std::chrono::duration_cast<std::chrono::microseconds>(oneWrite).count(), 200000);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, range)(random)));
        kill(child, SIGKILL);
        close(progress[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        std::string now = readFile(target);
        ASSERT_TRUE(now == first || now == second) << "a damaged target of " << now.size() << " bytes";
        // The killed writer may leave its temporary file; it never is the target.
        for (const auto& name : listFolder(dir.path()))
            if (name != "world.sav") {
                ++killedMidWrite;
                fs::remove(dir.path() / name);
            }
    }
    EXPECT_GT(killedMidWrite, 0) << "no kill landed during a write";
}

TEST(FilesTest, CopyFileCases) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(writeFile(dir.path() / "src.txt", "source"));
    ASSERT_TRUE(writeFile(dir.path() / "dst.txt", "old destination"));
    fs::create_directory(dir.path() / "folder");
    const auto generic = [](int code) { return std::error_code(code, std::generic_category()); };

    struct Case {
        const char* name;
        fs::path from, to;
        bool ok;
        std::error_code error;
        std::string destination; // contents of `to` afterwards; "-" for no file
    };
    const Case cases[] = {
        {"copy over a file", dir.path() / "src.txt", dir.path() / "dst.txt", true, {}, "source"},
        {"copy to a new name", dir.path() / "src.txt", dir.path() / "new.txt", true, {}, "source"},
        {"onto itself", dir.path() / "src.txt", dir.path() / "folder" / ".." / "src.txt", true, {}, "source"},
        {"a folder", dir.path() / "folder", dir.path() / "f.txt", false, generic(2), "-"},
        {"a missing source", dir.path() / "none.txt", dir.path() / "n.txt", false, generic(ENOENT), "-"},
        {"into a missing folder", dir.path() / "src.txt", dir.path() / "no" / "x.txt", false, generic(ENOENT), "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error = generic(99);
        EXPECT_EQ(Files::copyFile(c.from, c.to, error), c.ok);
        EXPECT_EQ(error, c.error) << error.message();
        EXPECT_EQ(fs::exists(c.to) ? readFile(c.to) : "-", c.destination);
    }
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"dst.txt", "folder", "new.txt", "src.txt"}));
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));

    try {
        Files::copyFileOrThrow(dir.path() / "folder", dir.path() / "out");
        ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), generic(2));
        EXPECT_EQ(e.path1(), dir.path() / "folder");
        EXPECT_EQ(e.path2(), dir.path() / "out");
        EXPECT_NE(std::string(e.what()).find("copy_file"), std::string::npos);
    }
    EXPECT_TRUE(Files::copyFileOrThrow(dir.path() / "src.txt", dir.path() / "out"));
}

TEST(FilesTest, StampHashesOnlyRecentSmallFiles) {
    TestSupport::TempDir dir;
    using std::chrono::seconds;
    struct Case {
        const char* name;
        size_t size;
        seconds age; // negative: dated in the future
        bool hashed;
    };
    const Case cases[] = {
        {"10 MiB written 1 s ago", 10u << 20, seconds(1), true},
        {"17 MiB written 1 s ago", 17u << 20, seconds(1), false},
        {"exactly 16 MiB", 16u << 20, seconds(0), true},
        {"written 5 s ago", 100, seconds(5), false},
        {"dated 2 s ahead", 100, seconds(-2), true},
        {"dated 4 s ahead", 100, seconds(-4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = dir.path() / "f.bin";
        ASSERT_TRUE(writeFile(path, std::string(c.size, 'z')));
        auto when = fs::file_time_type::clock::now() - c.age;
        fs::last_write_time(path, when);
        Files::FileStamp stamp = Files::stamp(path.string());
        EXPECT_TRUE(stamp.exists);
        EXPECT_EQ(stamp.size, c.size);
        EXPECT_EQ(
            stamp.writeTime,
            std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(path).time_since_epoch()).count());
        EXPECT_EQ(stamp.contentHash != 0, c.hashed);
        if (stamp.contentHash) {
            EXPECT_EQ(stamp.contentHash & 1u, 1u);
        }
    }

    fs::create_directory(dir.path() / "folder");
    for (const char* name : {"folder", "missing"}) {
        Files::FileStamp stamp = Files::stamp(dir.file(name));
        EXPECT_FALSE(stamp.exists) << name;
        EXPECT_EQ(stamp.writeTime, 0) << name;
        EXPECT_EQ(stamp.size, 0u) << name;
        EXPECT_EQ(stamp.contentHash, 0u) << name;
    }
}

TEST(FilesTest, StampSeesASameSizeRewriteWithinOneTick) {
    TestSupport::TempDir dir;
    std::string path = dir.file("tree.json");
    ASSERT_TRUE(writeFile(path, "{\"a\": 1}"));
    auto when = fs::last_write_time(path);
    Files::FileStamp before = Files::stamp(path);
    ASSERT_TRUE(writeFile(path, "{\"a\": 2}"));
    fs::last_write_time(path, when); // as if the clock had not moved
    Files::FileStamp after = Files::stamp(path);
    EXPECT_EQ(before.writeTime, after.writeTime);
    EXPECT_EQ(before.size, after.size);
    EXPECT_NE(before.contentHash, 0u);
    EXPECT_NE(after.contentHash, 0u);
    EXPECT_NE(before.contentHash, after.contentHash);
}

} // namespace
