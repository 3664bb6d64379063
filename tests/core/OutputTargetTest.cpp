// Every kind of output target: what Save, the settings file and korvane-convert -o do to it.
#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/io/AtomicFile.h"
#include "core/page/Html5Writer.h"
#include "core/io/FileIo.h"
#include "core/text/Messages.h"
#include "support/ConverterRun.h"
#include "support/TestUtil.h"

using namespace korvane;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::TempDir;
using korvane::test::WriteFile;

// The request that makes a file share the blocks of another (linux/fs.h clashes with sys/mount.h).
#ifndef FICLONE
#define FICLONE _IOW(0x94, 9, int)
#endif

namespace {

const std::string kPage = "<html>the new page</html>\r\n";
const std::string kOld = "<html>the old page</html>\r\n";

bool IsRoot() { return ::geteuid() == 0; }

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

struct stat LstatOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Runs `body` as an ordinary user (see ChildLimits), with new files at the usual permissions and
// every file it writes limited to `fileSizeLimit` bytes (a write beyond fails with EFBIG).
bool AsUser(const std::function<bool()>& body, rlim_t fileSizeLimit = RLIM_INFINITY) {
    korvane::test::ChildLimits limits;
    limits.umask = 022;
    limits.fileSizeLimit = fileSizeLimit;
    return korvane::test::AsUser(body, limits);
}

// Starts `body` in a child process as AsUser does; returns the child's id.
pid_t StartAsUser(const std::function<bool()>& body) {
    korvane::test::ChildLimits limits;
    limits.asUser = true;
    limits.umask = 022;
    return korvane::test::StartInChild(body, limits);
}

// Runs `body` in a child process with a mount namespace of its own, where `folder` is a fresh
// file system in memory of `kilobytes`. `body` returns what went wrong, or nothing. Needs root.
std::string OnSmallFileSystem(const std::string& folder, int kilobytes, const std::function<std::string()>& body) {
    return korvane::test::RunInChild([&]() -> std::string {
               const std::string size = "size=" + std::to_string(kilobytes) + "k,mode=0755";
               if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                   ::mount("korvane-test", folder.c_str(), "tmpfs", 0, size.c_str()) != 0)
                   return std::string("no file system of its own: ") + std::strerror(errno);
               return body();
           })
        .report;
}

// The null device to write into. As root a writer that replaced it would replace the
// system's own, so root gets a node of its own in a folder of its own.
std::string Device() {
    if (!IsRoot()) return "/dev/null";
    static TempDir folder;
    const std::string node = folder / "null";
    struct stat st {};
    if (::lstat(node.c_str(), &st) != 0) {
        EXPECT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ::chmod(node.c_str(), 0666);
    }
    return node;
}

void ExpectNullDevice(const std::string& path) {
    struct stat st = LstatOf(path);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << path << " is no device any more";
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// The most lines and fields of one byte: a page of about 40 MB from 2.5 MB of text, long
// enough to be caught while it is written.
std::string WidestTable() {
    std::string line;
    for (int c = 0; c < 255; ++c) line += c ? ",x" : "x";
    line += "\n";
    std::string text;
    for (int r = 0; r < 4999; ++r) text += line;
    return text;
}

// An input of `lines` lines of ten fields in `d`, which every user can read, and the page the
// converter made of it (d/made.html).
struct MadePage {
    std::string input;
    std::string page;
};
MadePage ConvertLinesOfTenFields(const TempDir& d, int lines) {
    ::chmod(d.Path().c_str(), 0755);
    std::string line;
    for (int c = 0; c < 10; ++c) line += c ? ",abc" : "abc";
    std::string text;
    for (int r = 0; r < lines; ++r) text += line + "\n";
    MadePage made{d.File("in.csv", text), {}};
    ::chmod(made.input.c_str(), 0644);
    EXPECT_EQ(korvane::test::RunConverter({"-o", d / "made.html", made.input}).status, 0);
    made.page = ReadFile(d / "made.html");
    return made;
}

}  // namespace

// Targets written by this process: each case makes its target, writes the page to `path` and
// checks what became of the target and that nothing else is left in the folder.
TEST(OutputTarget, EachKindOfTargetGetsThePage) {
    struct Case {
        const char* what;
        bool rootOnly;
        std::function<std::string(const TempDir&)> make;  // returns the path written
        std::function<void(const TempDir&, const std::string&)> check;
        std::set<std::string> names;  // the folder afterwards
    };
    const std::string longName(255, 'n');
    const Case cases[] = {
        {"a new file gets the permissions the mask gives", false,
         [](const TempDir& d) { return d / "page.html"; },
         [](const TempDir&, const std::string& p) {
             EXPECT_EQ(ReadFile(p), kPage);
             EXPECT_EQ(StatOf(p).st_mode & 07777, 0644u);
         },
         {"page.html"}},
        {"a replaced file keeps its permissions", false,
         [](const TempDir& d) {
             std::string p = d.File("page.html", kOld);
             ::chmod(p.c_str(), 0640);
             return p;
         },
         [](const TempDir&, const std::string& p) {
             EXPECT_EQ(ReadFile(p), kPage);
             EXPECT_EQ(StatOf(p).st_mode & 07777, 0640u);
         },
         {"page.html"}},
        {"set-user-ID and set-group-ID bits are not carried over", false,
         [](const TempDir& d) {
             std::string p = d.File("tool", kOld);
             ::chmod(p.c_str(), 06755);
             return p;
         },
         [](const TempDir&, const std::string& p) {
             EXPECT_EQ(ReadFile(p), kPage);
             EXPECT_EQ(StatOf(p).st_mode & 07777, 0755u);
         },
         {"tool"}},
        {"another user's file keeps its owner and group, not its set-user-ID bit", true,
         [](const TempDir& d) {
             std::string p = d.File("tool", kOld);
             EXPECT_EQ(::chown(p.c_str(), 12345, 12346), 0);
             ::chmod(p.c_str(), 04755);
             return p;
         },
         [](const TempDir&, const std::string& p) {
             struct stat st = StatOf(p);
             EXPECT_EQ(ReadFile(p), kPage);
             EXPECT_EQ(st.st_uid, 12345u);
             EXPECT_EQ(st.st_gid, 12346u);
             EXPECT_EQ(st.st_mode & 07777, 0755u);
         },
         {"tool"}},
        {"a chain of relative links stays; the file at its end is replaced", false,
         [](const TempDir& d) {
             std::filesystem::create_directory(d / "real");
             WriteFile(d / "real/page.html", kOld);
             ::symlink("real/page.html", (d / "inner").c_str());
             ::symlink("inner", (d / "page.html").c_str());
             return d / "page.html";
         },
         [](const TempDir& d, const std::string&) {
             EXPECT_TRUE(S_ISLNK(LstatOf(d / "page.html").st_mode));
             EXPECT_TRUE(S_ISLNK(LstatOf(d / "inner").st_mode));
             EXPECT_EQ(ReadFile(d / "real/page.html"), kPage);
             EXPECT_EQ(std::filesystem::directory_iterator(d / "real")->path().filename(), "page.html");
         },
         {"inner", "page.html", "real"}},
        {"a link to nothing yet creates the file it names", false,
         [](const TempDir& d) {
             ::symlink("made.html", (d / "page.html").c_str());
             return d / "page.html";
         },
         [](const TempDir& d, const std::string&) {
             EXPECT_TRUE(S_ISLNK(LstatOf(d / "page.html").st_mode));
             EXPECT_EQ(ReadFile(d / "made.html"), kPage);
         },
         {"made.html", "page.html"}},
        {"a name of 255 bytes is created", false,
         [&](const TempDir& d) { return d / longName; },
         [](const TempDir&, const std::string& p) { EXPECT_EQ(ReadFile(p), kPage); },
         {longName}},
        {"a name of 255 bytes is replaced", false,
         [&](const TempDir& d) { return d.File(longName, kOld); },
         [](const TempDir&, const std::string& p) { EXPECT_EQ(ReadFile(p), kPage); },
         {longName}},
        {"a link to a device leaves the device as it is", false,
         [](const TempDir& d) {
             ::symlink(Device().c_str(), (d / "page.html").c_str());
             return d / "page.html";
         },
         [](const TempDir& d, const std::string&) {
             EXPECT_TRUE(S_ISLNK(LstatOf(d / "page.html").st_mode));
             ExpectNullDevice(Device());
         },
         {"page.html"}},
        {"a device named directly stays a device", false,
         [](const TempDir&) { return Device(); },
         [](const TempDir&, const std::string&) { ExpectNullDevice(Device()); },
         {}},
    };
    const mode_t mask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && !IsRoot()) continue;
        TempDir d;
        std::string path = c.make(d);
        Outcome o = WriteFileAtomically(path, kPage);
        EXPECT_TRUE(o.ok()) << korvane::SjisToUtf8(Say(o));
        c.check(d, path);
        EXPECT_EQ(d.Names(), c.names);
    }
    ::umask(mask);
}

TEST(OutputTarget, PipeGetsThePageOrIsRefusedWithoutAReader) {
    TempDir d;
    const std::string fifo = d / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Save never waits for a reader that may never come.
    Outcome alone = WriteFileAtomically(fifo, kPage);
    EXPECT_EQ(alone.failure, Failure::Write);
    EXPECT_EQ(Say(alone), J(("ファイル \"" + fifo + "\" を作成できません。デバイスがないか、パイプを読み取るプログラムがありません。").c_str()));

    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(WriteFileAtomically(fifo, kPage).ok());
    char got[256] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), static_cast<ssize_t>(kPage.size()));
    EXPECT_EQ(std::string(got), kPage);
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(LstatOf(fifo).st_mode));
    EXPECT_EQ(d.Names(), (std::set<std::string>{"fifo"}));
}

TEST(OutputTarget, AbortedOrFailedWriteLeavesTheTargetAndNothingElse) {
    TempDir d;
    const std::string page = d.File("page.html", kOld);
    {
        AtomicFile file(page);
        ASSERT_TRUE(file.Open().ok());
        ASSERT_EQ(WriteAll(file.Fd(), kPage), 0);
    }  // destroyed without Commit
    EXPECT_EQ(ReadFile(page), kOld);
    AtomicFile file(page);
    ASSERT_TRUE(file.Open().ok());
    Outcome o = file.Commit(ENOSPC);
    EXPECT_EQ(Say(o), J(("ファイル \"" + page + "\" を作成できません。ディスクに十分な空き領域がありません。").c_str()));
    EXPECT_EQ(o.path, page);
    EXPECT_EQ(o.error, ENOSPC);
    EXPECT_EQ(ReadFile(page), kOld);
    EXPECT_EQ(d.Names(), (std::set<std::string>{"page.html"}));
}

// Folders a user cannot write or replace files in; the writes run as an unprivileged user.
TEST(OutputTarget, FileInAFolderTheUserCannotWriteIsWrittenInPlace) {
    struct Case {
        const char* what;
        bool rootOnly;
        mode_t folderMode;
        mode_t fileMode;             // 0: no file
        rlim_t sizeLimit;            // as under "ulimit -f"
        const char* message;         // empty: written
    } cases[] = {
        {"read-only folder, writable file", false, 0555, 0666, RLIM_INFINITY, ""},
        {"sticky folder of another user, writable file of that user", true, 01777, 0666, RLIM_INFINITY, ""},
        {"read-only folder, no file", false, 0555, 0, RLIM_INFINITY, "アクセスが拒否されました。"},
        {"writable folder, read-only file", false, 0777, 0444, RLIM_INFINITY, "アクセスが拒否されました。"},
        {"read-only folder, page past the size limit", false, 0555, 0666, 8, "ファイルが大きすぎます。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && !IsRoot()) continue;
        TempDir d;
        const std::string page = d / "page.html";
        if (c.fileMode) {
            WriteFile(page, kOld);
            ::chmod(page.c_str(), c.fileMode);
        }
        ::chmod(d.Path().c_str(), c.folderMode);
        const ino_t inode = StatOf(page).st_ino;
        const std::string expected = *c.message ? J(("ファイル \"" + page + "\" を作成できません。" + c.message).c_str()) : "";
        EXPECT_TRUE(AsUser([&] { return Say(WriteFileAtomically(page, kPage)) == expected; }, c.sizeLimit));
        ::chmod(d.Path().c_str(), 0700);
        if (!*c.message) {
            EXPECT_EQ(ReadFile(page), kPage);
            EXPECT_EQ(StatOf(page).st_ino, inode) << "the file was replaced, not written";
            EXPECT_EQ(StatOf(page).st_uid, ::geteuid());
        } else if (c.fileMode) {
            EXPECT_EQ(ReadFile(page), kOld);
        }
        EXPECT_EQ(d.Entries(), c.fileMode ? 1u : 0u);
    }
}

// Two writers of one page in place would mix their pages: the second waits for the first, and
// says once that it waits. Here the test is the first writer, holding the lock, and sees the
// page unchanged while the second waits for its turn, then whole.
TEST(OutputTarget, WritersOfAPageInPlaceTakeTurns) {
    TempDir d;
    const std::string page = d.File("page.html", kOld);
    ::chmod(page.c_str(), 0666);
    ::chmod(d.Path().c_str(), 0555);
    int first = ::open(page.c_str(), O_WRONLY);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    pid_t second = StartAsUser([&] {
        ::close(first);  // the lock belongs to the test's descriptor, not the writer's copy of it
        ::close(said[0]);
        TurnWait turn;
        turn.limit = std::chrono::minutes(2);
        turn.waiting = [&](const std::string& path) { (void)!::write(said[1], path.data(), path.size()); };
        AtomicFile file(page, AtomicFile::PipeWithoutReader::Refuse, turn);
        return file.Open().ok() && WriteAll(file.Fd(), kPage) == 0 && file.Commit().ok();
    });
    ::close(said[1]);
    // The second writer says that it waits before it waits, so the first line comes while the
    // lock is still held.
    struct pollfd ready {said[0], POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 20000), 1) << "the second writer did not say that it waits";
    EXPECT_EQ(ReadFile(page), kOld);
    ::close(first);
    const korvane::test::ChildExit exit = korvane::test::WaitForChild(second);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(korvane::test::DrainFd(said[0]), page) << "said once, with the path as given";
    EXPECT_EQ(ReadFile(page), kPage);
    ::chmod(d.Path().c_str(), 0700);
}

// A file that another program holds (any program that may read it can take a lock) is waited
// for only as long as the writer allows: Save and the settings file not at all, the converter
// a bounded time. Then the write fails with the file-in-use message and the old page stays.
TEST(OutputTarget, AHeldFileIsWaitedForOnlyAsLongAsAllowed) {
    using namespace std::chrono;
    struct Case {
        const char* what;
        int lock;                // what the other program holds
        milliseconds limit;
        bool saysItWaits;
    } cases[] = {
        {"a shared lock, no wait", LOCK_SH, milliseconds(0), false},
        {"an exclusive lock, no wait", LOCK_EX, milliseconds(0), false},
        {"a shared lock, a short wait", LOCK_SH, milliseconds(300), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        const std::string page = d.File("page.html", kOld);
        ::chmod(page.c_str(), 0666);
        ::chmod(d.Path().c_str(), 0555);
        // Another open file description of the page: the lock is its own, not the writer's.
        int other = ::open(page.c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, c.lock), 0);
        const std::string expected = J(("ファイル \"" + page + "\" を作成できません。ファイルは使用中です。").c_str());
        // A writer that waited for ever would end at the alarm instead of hanging the test.
        korvane::test::ChildLimits limits;
        limits.umask = 022;
        limits.alarmSeconds = 30;
        EXPECT_TRUE(korvane::test::AsUser([&] {
            int said = 0;
            TurnWait turn;
            turn.limit = c.limit;
            turn.waiting = [&](const std::string&) { ++said; };
            const auto began = steady_clock::now();
            AtomicFile file(page, AtomicFile::PipeWithoutReader::Refuse, turn);
            if (!file.Open().ok() || WriteAll(file.Fd(), kPage) != 0) return false;
            Outcome o = file.Commit();
            const auto took = steady_clock::now() - began;
            return Say(o) == expected && o.error == EBUSY && said == (c.saysItWaits ? 1 : 0) && took >= c.limit &&
                   took < c.limit + seconds(10);
        }, limits));
        // What Save and the settings file use does not wait.
        EXPECT_TRUE(korvane::test::AsUser([&] { return Say(WriteFileAtomically(page, kPage)) == expected; }, limits));
        EXPECT_EQ(ReadFile(page), kOld);
        ::close(other);
        ::chmod(d.Path().c_str(), 0700);
        EXPECT_EQ(d.Names(), (std::set<std::string>{"page.html"}));
    }
}

// The converter says once on standard error that it waits for the other program, and either
// goes on when the lock goes or gives up after its bound (KORVANE_LOCK_WAIT seconds) with exit 1.
TEST(OutputTarget, ConverterSaysOnceThatItWaitsForAHeldPage) {
#ifdef KORVANE_EMULATED
    GTEST_SKIP() << "under qemu-user the converter's /proc/PID/syscall is the emulator's, in the build machine's numbers";
#endif
    TempDir d;
    ::chmod(d.Path().c_str(), 0755);
    const std::string input = d.File("in.csv", "a,1\r\n");
    ::chmod(input.c_str(), 0644);
    std::filesystem::create_directory(d / "ro");
    const std::string page = d / "ro/page.html";
    const std::string waiting = "korvane-convert: ファイル \"" + page + "\" は他のプログラムが使用中です。使用が終わるのを待っています。\n";
    for (bool released : {false, true}) {
        SCOPED_TRACE(released ? "the lock goes while the converter waits" : "the lock stays");
        ::chmod((d / "ro").c_str(), 0755);
        WriteFile(page, kOld);
        ::chmod(page.c_str(), 0666);
        ::chmod((d / "ro").c_str(), 0555);
        // Not handed to the converter: its copy would keep the lock after the test lets go.
        int other = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_SH), 0);
        korvane::test::ConverterOptions options;
        options.asNobody = true;
        options.environment = {released ? "KORVANE_LOCK_WAIT=60" : "KORVANE_LOCK_WAIT=0.4"};
        // A converter that waited for ever would end at the alarm instead of hanging the test.
        options.inChild = [] {
            ::alarm(45);
            return true;
        };
        bool sawWait = false;
        if (released) {
            // Once the converter sleeps between its tries, it is waiting for the lock.
            options.whileRunning = [&](pid_t child) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                const std::string proc = "/proc/" + std::to_string(child);
                while (!sawWait && std::chrono::steady_clock::now() < deadline) {
                    std::ifstream stat(proc + "/stat");
                    std::string pid, name, state;
                    if (!(stat >> pid >> name >> state) || state == "Z") break;  // it has ended
                    std::ifstream in(proc + "/syscall");
                    std::string current;  // a number, or "running"
                    in >> current;
                    sawWait = current == std::to_string(SYS_clock_nanosleep) || current == std::to_string(SYS_nanosleep);
                }
                ::close(other);
                other = -1;
            };
        }
        korvane::test::ConverterRun r = korvane::test::RunConverter({"-o", page, input}, options);
        if (other >= 0) ::close(other);
        if (released) {
            EXPECT_TRUE(sawWait);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, waiting);
            EXPECT_NE(ReadFile(page).find("<td align=\"right\">1</td>"), std::string::npos);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, waiting + "korvane-convert: ファイル \"" + page + "\" を作成できません。ファイルは使用中です。\n");
            EXPECT_EQ(ReadFile(page), kOld);
        }
    }
    ::chmod((d / "ro").c_str(), 0755);
}

// The HTML5 page's style sheet is the run's second output: a style sheet another program holds
// is waited for as a held page is, and written once it lets go; the page waits with it.
TEST(OutputTarget, ConverterWaitsForAHeldStyleSheetAsForItsPage) {
#ifdef KORVANE_EMULATED
    GTEST_SKIP() << "under qemu-user the converter's /proc/PID/syscall is the emulator's, in the build machine's numbers";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the converter as another user";
    TempDir d;
    ::chmod(d.Path().c_str(), 0755);
    const std::string input = d.File("in.csv", "a,1\r\n");
    ::chmod(input.c_str(), 0644);
    std::filesystem::create_directory(d / "ro");
    const std::string css = d / "ro/t.css";
    WriteFile(css, kOld);
    ::chmod(css.c_str(), 0666);
    ::chmod((d / "ro").c_str(), 0555);
    int other = ::open(css.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    korvane::test::ConverterOptions options;
    options.asNobody = true;
    options.environment = {"KORVANE_LOCK_WAIT=60"};
    options.inChild = [] {
        ::alarm(45);
        return true;
    };
    bool held = false;
    options.whileRunning = [&](pid_t child) {
        // Once the converter sleeps between its tries it waits for the lock; the page has not
        // gone out by then.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::string proc = "/proc/" + std::to_string(child);
        while (!held && std::chrono::steady_clock::now() < deadline) {
            std::ifstream stat(proc + "/stat");
            std::string pid, name, state;
            if (!(stat >> pid >> name >> state) || state == "Z") break;
            std::ifstream in(proc + "/syscall");
            std::string current;
            in >> current;
            held = current == std::to_string(SYS_clock_nanosleep) || current == std::to_string(SYS_nanosleep);
        }
        held = held && ReadFile(css) == kOld;
        ::close(other);
        other = -1;
    };
    std::filesystem::create_directory(d / "out");
    ::chmod((d / "out").c_str(), 0777);
    const std::string page = d / "out/page.html";
    const korvane::test::ConverterRun r =
        korvane::test::RunConverter({"--page", "html5", "--no-header", "--stylesheet", css, "-o", page, input}, options);
    if (other >= 0) ::close(other);
    ::chmod((d / "ro").c_str(), 0755);
    EXPECT_TRUE(held);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "korvane-convert: ファイル \"" + css + "\" は他のプログラムが使用中です。使用が終わるのを待っています。\n");
    EXPECT_EQ(ReadFile(css), korvane::Html5StyleSheet(korvane::TableFormat::Defaults()));
    EXPECT_NE(ReadFile(page).find("<td class=\"kv-num\">1</td>"), std::string::npos);
}

TEST(OutputTarget, ConverterWritesIntoPipesAndItsOwnStandardOutput) {
    TempDir d;
    const std::string input = d.File("in.csv", "a,1\r\n");
    // Standard output is the capturing pipe: /proc/self/fd/1 names it.
    korvane::test::ConverterRun r = korvane::test::RunConverter({"-o", "/proc/self/fd/1", input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<td align=\"right\">1</td>"), std::string::npos);

    // A pipe named by path takes the page as ">" gives it; its reader is there first, so that a
    // converter that replaced the pipe cannot leave the test waiting for a writer.
    const std::string fifo = d / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    r = korvane::test::RunConverter({"-o", fifo, input});
    std::string received = korvane::test::DrainFd(reader);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(received.find("<td align=\"right\">1</td>"), std::string::npos);
    EXPECT_TRUE(S_ISFIFO(LstatOf(fifo).st_mode));
    EXPECT_EQ(d.Names(), (std::set<std::string>{"fifo", "in.csv"}));
}

TEST(OutputTarget, KilledWhileWritingLeavesTheOldPageAndNothingElse) {
    TempDir d;
    const std::string input = d.File("in.csv", WidestTable());
    const std::string page = d.File("page.html", kOld);

    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        bool seen = false;
        korvane::test::ConverterOptions options;
        // Once the converter holds a file of the folder open for writing, it is writing the page.
        options.whileRunning = [&](pid_t child) {
            const std::string fds = "/proc/" + std::to_string(child) + "/fd";
            for (int tries = 0; tries < 200000 && !seen; ++tries) {
                std::error_code ec;
                for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
                    std::string target = std::filesystem::read_symlink(e.path(), ec).string();
                    if (target.rfind(d.Path() + "/", 0) == 0 && target != input) seen = true;
                }
                if (ec && tries > 100) break;  // the converter has ended
            }
            ::kill(child, sig);
        };
        korvane::test::ConverterRun r = korvane::test::RunConverter({"-o", page, input}, options);
        ASSERT_TRUE(seen) << "the converter ended before it could be stopped";
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(ReadFile(page), kOld);
        EXPECT_EQ(d.Names(), (std::set<std::string>{"in.csv", "page.html"}));
    }
}

// A signal that comes while the page is copied over the file in place waits for the copy: the
// file holds one whole page. Run as an ordinary user, for whom the folder is closed.
TEST(OutputTarget, KilledWhileWritingInPlaceLeavesOneWholePage) {
    TempDir d;
    ::chmod(d.Path().c_str(), 0755);
    const std::string input = d.File("in.csv", WidestTable());
    ::chmod(input.c_str(), 0644);
    korvane::test::ConverterRun made = korvane::test::RunConverter({"-o", d / "made.html", input});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string page = ReadFile(d / "made.html");
    const std::string old(page.size() - 1000, 'o');  // about as long, so that every byte is overwritten

    std::filesystem::create_directory(d / "ro");
    const std::string target = d / "ro/page.html";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ::chmod((d / "ro").c_str(), 0755);
        WriteFile(target, old);
        ::chmod(target.c_str(), 0666);
        ::chmod((d / "ro").c_str(), 0555);
        bool seen = false;
        korvane::test::ConverterOptions options;
        options.asNobody = true;
        // Once the file's first byte is the new page's, the copy has begun.
        options.whileRunning = [&](pid_t child) {
            int fd = ::open(target.c_str(), O_RDONLY);
            char first = 'o';
            while (!seen) {
                if (::pread(fd, &first, 1, 0) == 1 && first != 'o') seen = true;
                std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
                std::string pid, name, state;
                if (!(stat >> pid >> name >> state) || state == "Z") break;
            }
            ::close(fd);
            ::kill(child, sig);
        };
        korvane::test::ConverterRun r = korvane::test::RunConverter({"-o", target, input}, options);
        ASSERT_TRUE(seen) << "the converter ended before it could be stopped";
        EXPECT_EQ(r.signal, sig);
        const std::string now = ReadFile(target);
        EXPECT_EQ(now.size(), page.size());
        EXPECT_TRUE(now == page) << "the file holds parts of two pages";
    }
    ::chmod((d / "ro").c_str(), 0755);
}

// A full disk found while the page is written in place must leave the old page as it was, on
// file systems without reservations (fallocate) too: the room is proven before the first byte
// of the old page is overwritten. A file system of 1 MB in memory, the converter as an ordinary
// user for whom the folder is closed.
TEST(OutputTarget, FullDiskFoundBeforeThePageIsWrittenInPlace) {
    if (!IsRoot()) GTEST_SKIP() << "mounting a file system needs root";
    TempDir d;
    // 2000 lines of 10 fields: a page of about 600 KB.
    const MadePage made = ConvertLinesOfTenFields(d, 2000);
    const std::string& input = made.input;
    const std::string& page = made.page;
    ASSERT_GT(page.size(), 560u << 10);

    struct Case {
        const char* what;
        bool fallocate;      // the file system reserves room
        std::size_t oldSize;  // of the old page, which has its blocks...
        bool sparse;          // ...or is one hole
        std::size_t freeKb;   // room left beside it
        bool fits;
    } cases[] = {
        {"no reservations, 47 KB free beside a page of 480 KB", false, 480 << 10, false, 47, false},
        {"reservations, 47 KB free beside a page of 480 KB", true, 480 << 10, false, 47, false},
        {"no reservations, an old page of 700 KB that is a hole", false, 700 << 10, true, 200, false},
        {"no reservations, room enough", false, 480 << 10, false, 300, true},
    };
    const std::string mount = d / "disk";
    std::filesystem::create_directory(mount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failure = OnSmallFileSystem(mount, 1024, [&]() -> std::string {
            const std::string folder = mount + "/ro";
            const std::string target = folder + "/page.html";
            ::mkdir(folder.c_str(), 0755);
            const std::string old(c.oldSize, 'o');
            if (c.sparse) {
                WriteFile(target, "");
                if (::truncate(target.c_str(), static_cast<off_t>(c.oldSize)) != 0) return "no sparse file";
            } else {
                WriteFile(target, old);
            }
            ::chmod(target.c_str(), 0666);
            ::chmod(folder.c_str(), 0555);
            // The rest of the room is taken by a file of its own.
            struct statvfs fs {};
            ::statvfs(mount.c_str(), &fs);
            const std::size_t free = fs.f_bavail * fs.f_frsize;
            if (free < (c.freeKb << 10)) return "the file system is too small for the case";
            WriteFile(mount + "/filler", std::string(free - (c.freeKb << 10), 'f'));

            korvane::test::ConverterOptions options;
            options.asNobody = true;
            options.environment = korvane::test::FileSystemWithout(false, !c.fallocate);
            korvane::test::ConverterRun r = korvane::test::RunConverter({"-o", target, input}, options);
            const std::string now = ReadFile(target);
            if (c.fits) {
                if (r.status != 0 || now != page) return "not written: " + r.err;
                return {};
            }
            if (r.status != 1) return "exit " + std::to_string(r.status);
            if (r.err != "korvane-convert: ファイル \"" + target + "\" を作成できません。ディスクに十分な空き領域がありません。\n")
                return "message " + r.err;
            if (now != (c.sparse ? std::string(c.oldSize, '\0') : old)) return "the old page was overwritten";
            return {};
        });
        EXPECT_EQ(failure, "");
    }
}

// A file system that writes an overwritten block anew (copy on write) needs room for the whole
// new page even where it overwrites the old one: the room is proven before the first byte is
// overwritten, or the write is refused and the old page stays byte for byte. On a btrfs and an
// XFS loop image, the converter as an ordinary user for whom the folder is closed; the old page
// is longer than the new one, so that every byte of the new page overwrites one of the old.
TEST(OutputTarget, FullCopyOnWriteDiskFoundBeforeThePageIsWrittenInPlace) {
    if (!IsRoot()) GTEST_SKIP() << "mounting a file system needs root";
    TempDir d;
    const MadePage made = ConvertLinesOfTenFields(d, 4999);
    const std::string& input = made.input;
    const std::string& page = made.page;
    ASSERT_GT(page.size(), 1400u << 10);  // larger than the room of the XFS cases below
    const std::string old(page.size() + 8192, 'o');
    const std::size_t pageKb = page.size() >> 10;

    struct Case {
        const char* what;
        const char* mkfs;   // makes the file system on the image
        int megabytes;      // of the image
        bool shared;        // the old page shares its blocks with a copy (reflink)
        std::size_t freeKb; // room left beside it
        bool fits;
    } cases[] = {
        {"btrfs, 64 KB free", "mkfs.btrfs -q -f", 120, false, 64, false},
        {"btrfs, room for the page and a margin", "mkfs.btrfs -q -f", 120, false, pageKb + 4096, true},
        {"XFS, a shared old page, 1 MB free", "mkfs.xfs -q -f", 300, true, 1024, false},
        {"XFS, a shared old page, room for the page", "mkfs.xfs -q -f", 300, true, pageKb + 4096, true},
        // Less room than the page, which a page of its own does not need.
        {"XFS, an old page of its own, 1 MB free: overwritten in place", "mkfs.xfs -q -f", 300, false, 1024, true},
    };
    const std::string image = d / "disk.img";
    const std::string mount = d / "disk";
    std::filesystem::create_directory(mount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(image);
        WriteFile(image, "");
        ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(c.megabytes) << 20), 0);
        const std::string make = std::string(c.mkfs) + " '" + image + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << c.mkfs << " failed (scripts/setup.sh installs btrfs-progs and xfsprogs)";
        std::string failure = korvane::test::RunInChild([&]() -> std::string {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("no mount namespace of its own: ") + std::strerror(errno);
            if (std::system(("mount -o loop '" + image + "' '" + mount + "'").c_str()) != 0) return "no loop mount";
            const std::string folder = mount + "/ro";
            const std::string target = folder + "/page.html";
            ::mkdir(folder.c_str(), 0755);
            if (c.shared) {
                // The old page is a copy that shares every block with its original.
                WriteFile(mount + "/original.html", old);
                int from = ::open((mount + "/original.html").c_str(), O_RDONLY);
                int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                const bool cloned = ::ioctl(to, FICLONE, from) == 0;
                ::close(from);
                ::close(to);
                if (!cloned) return std::string("no shared copy: ") + std::strerror(errno);
            } else {
                WriteFile(target, old);
            }
            ::chmod(target.c_str(), 0666);
            ::chmod(folder.c_str(), 0555);
            // The rest of the room is taken by a file of its own, whose blocks are reserved
            // without being written.
            ::sync();
            struct statvfs fs {};
            ::statvfs(mount.c_str(), &fs);
            const std::size_t free = fs.f_bavail * fs.f_frsize;
            if (free < (c.freeKb << 10)) return "the file system is too small for the case";
            int filler = ::open((mount + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            if (::fallocate(filler, 0, 0, static_cast<off_t>(free - (c.freeKb << 10))) != 0) return "no filler";
            ::close(filler);
            ::sync();
            ::statvfs(mount.c_str(), &fs);
            const std::size_t left = fs.f_bavail * fs.f_frsize;
            if (left > ((c.freeKb + 64) << 10) || left + (64 << 10) < (c.freeKb << 10))
                return "the room left is " + std::to_string(left >> 10) + " KB";

            korvane::test::ConverterOptions options;
            options.asNobody = true;
            korvane::test::ConverterRun r = korvane::test::RunConverter({"-o", target, input}, options);
            const std::string now = ReadFile(target);
            if (c.fits) {
                if (r.status != 0 || now != page) return "not written: " + r.err;
                return {};
            }
            if (r.status != 1) return "exit " + std::to_string(r.status);
            if (r.err != "korvane-convert: ファイル \"" + target + "\" を作成できません。ディスクに十分な空き領域がありません。\n")
                return "message " + r.err;
            if (now != old) return "the old page was overwritten";
            return {};
        }).report;
        EXPECT_EQ(failure, "");
    }
}

// On a file system without unnamed files every page in flight has a named temporary file; a
// signal that ends a batch removes them all, however many jobs run, whichever signal it is.
TEST(OutputTarget, SignalEndingABatchLeavesNoTemporaryPage) {
    TempDir d;
    const std::string input = d.File("in.csv", WidestTable());
    constexpr int kInputs = 16;  // more than a table of 8 names holds
    std::vector<std::string> args{"-j", std::to_string(kInputs), "-d", d / "out"};
    for (int i = 0; i < kInputs; ++i) {
        const std::string name = d / ("in" + std::to_string(i) + ".csv");
        ::link(input.c_str(), name.c_str());
        args.push_back(name);
    }
    auto temporaries = [&] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(d / "out", ec))
            if (e.path().filename().string().rfind(".korvane-", 0) == 0) ++n;
        return n;
    };
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(strsignal(sig));
        std::filesystem::remove_all(d / "out");
        std::filesystem::create_directory(d / "out");
        int most = 0;
        korvane::test::ConverterOptions options;
        options.environment = korvane::test::FileSystemWithout(true, false);
        // Signalled once more pages are being written than 8 at a time.
        options.whileRunning = [&](pid_t child) {
            for (;;) {
                most = std::max(most, temporaries());
                if (most > 8) break;
                std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
                std::string pid, name, state;
                if (!(stat >> pid >> name >> state) || state == "Z") break;
            }
            ::kill(child, sig);
        };
        korvane::test::ConverterRun r = korvane::test::RunConverter(args, options);
        ASSERT_GT(most, 8) << "the batch ended before it could be stopped";
        EXPECT_EQ(r.signal, sig) << r.err;
        EXPECT_EQ(temporaries(), 0);
    }
}
