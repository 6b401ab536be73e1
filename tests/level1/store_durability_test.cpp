// How a rewrite puts a daily file's new content in place: the empty "-tmp"
// that marks the rewrite due made and flushed with its directory before
// the first record out of order is appended, then "-tmp" filled (and
// ".overlap") flushed to disk, then renamed over the daily file, then the
// day directory flushed; what a failed flush or rename leaves, and how the
// next run, even one that brings only later records, puts the day right.
//
// This program supplies its own fsync and rename, which the store links
// against in place of the C library's: they log each call (with the path
// of the flushed descriptor) and can be made to fail; a flush can also
// run a piece of the test's code first. It also supplies its own close,
// which can be made to fail for a descriptor of a given path.
#include "store_support.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/syscall.h>
#include <thread>

namespace {
std::vector<std::string> callLog;
bool failRename = false;
bool killInRename = false;  // the run is killed when it renames
std::string failFsyncOf;    // a flush of this path fails when not empty:
int failFsyncAt = 1;        // the failFsyncAt-th one, counting from 1
std::string hookFsyncOf;    // a flush of this path, when not empty,
int hookFsyncAt = 1;        // the hookFsyncAt-th one, first runs hook
std::function<void()> hook;
std::string failCloseOf;  // a close of a descriptor of this path fails when not empty

std::string pathOfDescriptor(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    return length < 0 ? std::string("?") : std::string(target, static_cast<std::size_t>(length));
}
}  // namespace

extern "C" int fsync(int fd)
{
    const std::string path = pathOfDescriptor(fd);
    callLog.push_back("fsync " + path);
    if (!hookFsyncOf.empty() && path == hookFsyncOf && --hookFsyncAt == 0) {
        hook();
    }
    if (!failFsyncOf.empty() && path == failFsyncOf && --failFsyncAt == 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

// A close that fails still releases the descriptor, as close does.
extern "C" int close(int fd)
{
    const bool fail = !failCloseOf.empty() && pathOfDescriptor(fd) == failCloseOf;
    const int result = static_cast<int>(syscall(SYS_close, fd));
    if (fail) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    callLog.push_back(std::string("rename ") + from + " " + to);
    if (killInRename) {
        raise(SIGKILL);
    }
    if (failRename) {
        errno = EACCES;
        return -1;
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

using namespace storetest;
using Build = PimBuild;

class StoreDurability : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = fs::canonical(tmp_.path()).string() + "/data/l1/pim";
        fs::create_directories(base_);
        setenv(Build::variable, base_.c_str(), 1);
        dayDir_ = base_ + "/1998.03/1998.03.15";
        file_ = dayDir_ + "/l1.pim.1998.03.15.sub";
        callLog.clear();
        failRename = false;
        killInRename = false;
        failFsyncOf.clear();
        failFsyncAt = 1;
        hookFsyncOf.clear();
        hookFsyncAt = 1;
        hook = nullptr;
        failCloseOf.clear();
    }

    static Bytes rec(std::uint32_t seconds, unsigned tag) { return recordBytes(Build::size, seconds, tag); }
    static Bytes image(const std::vector<Bytes> &records)
    {
        std::vector<Bytes> parts{headerBytes(Build::dataTypeId)};
        parts.insert(parts.end(), records.begin(), records.end());
        return concat(parts);
    }

    TempDir tmp_;
    std::string base_;
    std::string dayDir_;
    std::string file_;
    const std::uint32_t t_ = epochSeconds(1998, 3, 15, 9);
};

TEST_F(StoreDurability, AppendsFlushNothingAndRenameNothing)
{
    putGroup<Build>({rec(t_, 1), rec(t_ + 1, 2)});
    putGroup<Build>({rec(t_ + 2, 3)});
    EXPECT_TRUE(callLog.empty());
}

TEST_F(StoreDurability, RewriteFlushesTheNewContentBeforeTheRenameAndTheDirectoryAfterIt)
{
    const Bytes later = rec(t_ + 1, 1);
    const Bytes first = rec(t_, 2);
    putGroup<Build>({later});
    callLog.clear();
    putGroup<Build>({first});
    EXPECT_EQ(callLog, (std::vector<std::string>{
                           "fsync " + file_ + "-tmp",
                           "fsync " + dayDir_,
                           "fsync " + file_ + "-tmp",
                           "rename " + file_ + "-tmp " + file_,
                           "fsync " + dayDir_,
                       }));
    EXPECT_EQ(readFile(file_), image({first, later}));

    // Records set aside reach the disk before the daily file drops them.
    const Bytes other = rec(t_, 3);
    callLog.clear();
    putGroup<Build>({other});
    EXPECT_EQ(callLog, (std::vector<std::string>{
                           "fsync " + file_ + "-tmp",
                           "fsync " + dayDir_,
                           "fsync " + file_ + "-tmp",
                           "fsync " + file_ + ".overlap",
                           "rename " + file_ + "-tmp " + file_,
                           "fsync " + dayDir_,
                       }));
    EXPECT_EQ(readFile(file_), image({first, later}));
    EXPECT_EQ(readFile(file_ + ".overlap"), other);
}

TEST_F(StoreDurability, FailedRenameEndsWithStatusOneAndKeepsTheDailyFile)
{
    const Bytes later = rec(t_ + 1, 1);
    const Bytes first = rec(t_, 2);
    putGroup<Build>({later});

    const ChildResult child = runInChild([&] {
        failRename = true;
        putGroup<Build>({first});
    });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "Couldn't rename " + file_ + "-tmp to " + file_ + ".\n\nExiting.\n\n");
    // The daily file keeps what it held, the record appended on this visit
    // included; the sorted content waits in "-tmp".
    EXPECT_EQ(readFile(file_), image({later, first}));
    EXPECT_EQ(readFile(file_ + "-tmp"), image({first, later}));

    // The next rewrite of the file puts everything right.
    putGroup<Build>({first});
    EXPECT_EQ(readFile(file_), image({first, later}));
    EXPECT_FALSE(fs::exists(file_ + "-tmp"));
}

// A failed flush ends the run before the rename: the daily file keeps its
// old records and what the visit appended, "-tmp" is left empty, as the
// mark of the rewrite due, and the next run puts the day right although it
// brings only later records.
TEST_F(StoreDurability, FailedFlushEndsTheRunAndTheNextRunSortsTheDay)
{
    const Bytes later = rec(t_ + 1, 1);
    const Bytes first = rec(t_, 2);
    const Bytes other = rec(t_ + 1, 3);
    const Bytes last = rec(t_ + 10, 4);
    const std::string flushFailed = " to disk: Input/output error\n\nExiting.\n\n";

    struct Case {
        const char *what;
        std::string failing;
        int at;
        bool appended;  // whether the visit's records reached the daily file
        // ".overlap" after the next run: a failed run wrote other there
        // before its flushes, and the next rewrite sets it aside again.
        Bytes overlap;
    };
    const std::vector<Case> cases{
        {"the mark of the rewrite due", file_ + "-tmp", 1, false, {}},
        {"the directory, after making the mark", dayDir_, 1, false, {}},
        {"the filled \"-tmp\"", file_ + "-tmp", 2, true, concat({other, other})},
        {"\".overlap\"", file_ + ".overlap", 1, true, concat({other, other})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(base_ + "/1998.03");
        putGroup<Build>({later});

        const ChildResult child = runInChild([&] {
            failFsyncOf = c.failing;
            failFsyncAt = c.at;
            putGroup<Build>({first, other});
        });
        EXPECT_EQ(child.status, 1);
        const char *kind = c.failing == dayDir_ ? "Unable to flush directory " : "Unable to flush file ";
        EXPECT_EQ(child.err, kind + c.failing + flushFailed);
        // Not renamed: the daily file holds its old records and what the
        // visit appended, unsorted; "-tmp" is there, empty.
        EXPECT_EQ(readFile(file_), c.appended ? image({later, first, other}) : image({later}));
        ASSERT_TRUE(fs::exists(file_ + "-tmp"));
        EXPECT_EQ(fs::file_size(file_ + "-tmp"), 0u);

        putGroup<Build>({last});
        EXPECT_EQ(readFile(file_), c.appended ? image({first, later, last}) : image({later, last}));
        EXPECT_EQ(readFile(file_ + ".overlap"), c.overlap);
        EXPECT_FALSE(fs::exists(file_ + "-tmp"));
    }
}

// A failure after the rename (the flush of the day directory, the close of
// the old daily file, which no name reaches any more, or of the sorted
// one, which now stands at the daily name) ends the run with status 1 and
// the failure's message; the sorted day stays in place, and no "-tmp" is
// left.
TEST_F(StoreDurability, FailureAfterTheRenameLeavesTheSortedDayInPlace)
{
    const Bytes later = rec(t_ + 1, 1);
    const Bytes first = rec(t_, 2);
    struct Case {
        const char *what;
        std::function<void()> fail;
        std::string err;
    };
    const std::string closeFailed =
        "Unable to close file " + file_ + ": Input/output error\n\nExiting.\n\n";
    const std::vector<Case> cases{
        {"the flush of the day directory",
         [this] {
             failFsyncOf = dayDir_;
             failFsyncAt = 2;  // the first follows the mark of the rewrite due
         },
         "Unable to flush directory " + dayDir_ + " to disk: Input/output error\n\nExiting.\n\n"},
        {"the close of the old daily file", [this] { failCloseOf = file_ + " (deleted)"; },
         closeFailed},
        {"the close of the sorted file", [this] { failCloseOf = file_; }, closeFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(base_ + "/1998.03");
        putGroup<Build>({later});

        const ChildResult child = runInChild([&] {
            c.fail();
            putGroup<Build>({first});
        });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, c.err);
        EXPECT_EQ(readFile(file_), image({first, later}));
        EXPECT_FALSE(fs::exists(file_ + "-tmp"));
    }
}

// A run killed in its rewrite, just before the rename, leaves the day
// unsorted with the whole new content in "-tmp"; the next run, which
// brings only later records, rewrites the day.
TEST_F(StoreDurability, RunKilledInItsRewriteIsPutRightByTheNextRun)
{
    const Bytes later = rec(t_ + 1, 1);
    const Bytes first = rec(t_, 2);
    const Bytes last = rec(t_ + 10, 3);
    putGroup<Build>({later});

    const ChildResult child = runInChild([&] {
        killInRename = true;
        putGroup<Build>({first});
    });
    EXPECT_EQ(child.status, -1);
    EXPECT_EQ(readFile(file_), image({later, first}));
    EXPECT_EQ(readFile(file_ + "-tmp"), image({first, later}));

    putGroup<Build>({last});
    EXPECT_EQ(readFile(file_), image({first, later, last}));
    EXPECT_FALSE(fs::exists(file_ + "-tmp"));
    EXPECT_FALSE(fs::exists(file_ + ".overlap"));
}

// The exit handler that empties "-tmp" when a rewrite ends the run before
// its rename acts only for the rewrite's own process and thread. A child
// forked while the filled "-tmp" is flushed exits at once: the rewrite
// goes on and renames "-tmp", whole, over the daily file. Another thread
// that ends the process while the filled "-tmp" is flushed: the rewrite
// never reaches its rename, the daily file keeps what it held and "-tmp"
// the sorted content; the next run rewrites the day.
TEST_F(StoreDurability, ExitFromAForkedChildOrAnotherThreadLeavesTheRewriteAlone)
{
    const Bytes later = rec(t_ + 1, 1);
    const Bytes first = rec(t_, 2);
    const Bytes last = rec(t_ + 10, 3);

    putGroup<Build>({later});
    const ChildResult forked = runInChild([&] {
        hookFsyncOf = file_ + "-tmp";
        hookFsyncAt = 2;
        hook = [] {
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                std::exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
        };
        putGroup<Build>({first});
    });
    EXPECT_EQ(forked.status, 0);
    EXPECT_EQ(readFile(file_), image({first, later}));
    EXPECT_FALSE(fs::exists(file_ + "-tmp"));

    fs::remove_all(base_ + "/1998.03");
    putGroup<Build>({later});
    const ChildResult threaded = runInChild([&] {
        hookFsyncOf = file_ + "-tmp";
        hookFsyncAt = 2;
        hook = [] { std::thread([] { std::exit(0); }).join(); };
        putGroup<Build>({first});
    });
    EXPECT_EQ(threaded.status, 0);
    EXPECT_EQ(readFile(file_), image({later, first}));
    EXPECT_EQ(readFile(file_ + "-tmp"), image({first, later}));
    putGroup<Build>({last});
    EXPECT_EQ(readFile(file_), image({first, later, last}));
    EXPECT_FALSE(fs::exists(file_ + "-tmp"));
}

}  // namespace
