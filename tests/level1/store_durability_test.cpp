// How a rewrite puts a daily file's new content in place: "-tmp" (and
// ".overlap") flushed to disk, then renamed over the daily file, then the
// day directory flushed; and what a failed flush or rename leaves.
//
// This program supplies its own fsync and rename, which the store links
// against in place of the C library's: they log each call (with the path
// of the flushed descriptor) and can be made to fail.
#include "store_support.hpp"

#include <cerrno>
#include <climits>
#include <sys/syscall.h>

namespace {
std::vector<std::string> callLog;
bool failRename = false;
std::string failFsyncOf;  // flush of this path fails when not empty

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
    if (!failFsyncOf.empty() && path == failFsyncOf) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    callLog.push_back(std::string("rename ") + from + " " + to);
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
        failFsyncOf.clear();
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

TEST_F(StoreDurability, FailedFlushEndsTheRunBeforeTheRename)
{
    const Bytes later = rec(t_ + 1, 1);
    const Bytes first = rec(t_, 2);
    const Bytes other = rec(t_ + 1, 3);
    putGroup<Build>({later});

    struct Case {
        std::string failing;
        std::string err;
    };
    const std::vector<Case> cases{
        {file_ + "-tmp", "Unable to flush file " + file_ + "-tmp to disk: Input/output error\n\nExiting.\n\n"},
        {file_ + ".overlap",
         "Unable to flush file " + file_ + ".overlap to disk: Input/output error\n\nExiting.\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        const Bytes before = readFile(file_);
        const ChildResult child = runInChild([&] {
            failFsyncOf = c.failing;
            putGroup<Build>({first, other});
        });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, c.err);
        // Not renamed: the daily file holds its old records and this
        // visit's appends, unsorted.
        const Bytes after = readFile(file_);
        EXPECT_EQ(after, concat({before, first, other}));
    }
}

}  // namespace
