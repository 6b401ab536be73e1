// A daily file or ".overlap" that exists but cannot be opened: only a
// missing file is taken for a new one. Any other failure to open (an I/O
// error, no descriptor left, an interrupted call, no memory) ends the run
// with the message of a file that can be neither opened nor created, and
// nothing is written over the records the file holds.
//
// This program supplies its own open, which the store links against in
// place of the C library's: the next open of a given path can be made to
// fail with a given error.
#include "store_support.hpp"

#include <cerrno>
#include <cstdarg>

namespace {
std::string failOpenOf;  // the next open of this path fails, when not empty
int failOpenWith = 0;

int openFile(const char *path, int flags, va_list arguments)
{
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
    if (!failOpenOf.empty() && failOpenOf == path) {
        failOpenOf.clear();
        errno = failOpenWith;
        return -1;
    }
    return openat(AT_FDCWD, path, flags, mode);
}
}  // namespace

extern "C" int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = openFile(path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

// The same procedure under the name that large-file builds call.
extern "C" int open64(const char *path, int flags, ...) __attribute__((alias("open")));

namespace {

using namespace storetest;

template <class Build>
class StoreOpens : public StoreTest<Build> {
protected:
    void SetUp() override
    {
        StoreTest<Build>::SetUp();
        failOpenOf.clear();
    }

    // Files group in a child whose next open of path fails with error.
    ChildResult putFailingOpen(const std::vector<Bytes> &group, const std::string &path, int error)
    {
        return runInChild([&] {
            failOpenOf = path;
            failOpenWith = error;
            this->put(group);
        });
    }

    static std::string createFailure(const std::string &reason, const std::string &path)
    {
        return "openOrCreateFileToReadWrite\n\t: " + reason + "\nUnable to create file " + path +
               "\n\nExiting.\n\n";
    }
};

using Builds = ::testing::Types<PimBuild, KvelBuild>;
TYPED_TEST_SUITE(StoreOpens, Builds);

struct Failure {
    int error;
    const char *reason;  // the system's text for it
};
const std::vector<Failure> kFailures{
    {EIO, "Input/output error"},          {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},      {EINTR, "Interrupted system call"},
    {ENOMEM, "Cannot allocate memory"},
};

// A day of 100 records filed earlier; the open of its daily file fails as
// the next run enters the day.
TYPED_TEST(StoreOpens, FailedOpenOfAnExistingDailyFileWritesNothing)
{
    const auto filed = this->run(kMarch15 + 1000, 100);
    const auto later = this->run(kMarch15 + 2000, 10, 500);
    const std::string file = this->dailyFile(15);
    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.reason);
        fs::remove_all(this->base_ + "/1998.03");
        this->put(filed);

        const ChildResult child = this->putFailingOpen(later, file, failure.error);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, this->createFailure(failure.reason, file));
        EXPECT_TRUE(readFile(file) == this->image(filed));
        EXPECT_FALSE(fs::exists(file + "-tmp"));
    }
}

// A day of 100 records, 100 more of its seconds set aside in ".overlap";
// the open of ".overlap" fails in the rewrite that sets aside 10 more. The
// records appended before the rewrite stay in the daily file, "-tmp" marks
// the rewrite still due, and the next visit of the day puts it right.
TYPED_TEST(StoreOpens, FailedOpenOfAnExistingOverlapWritesNothing)
{
    const auto filed = this->run(kMarch15 + 1000, 100);
    const auto setAside = this->run(kMarch15 + 1000, 100, 1000);
    const auto conflicts = this->run(kMarch15 + 1000, 10, 2000);
    const std::string file = this->dailyFile(15);
    const std::string overlap = file + ".overlap";
    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.reason);
        fs::remove_all(this->base_ + "/1998.03");
        this->put(filed);
        this->put(setAside);
        ASSERT_TRUE(readFile(overlap) == concat(setAside));

        const ChildResult child = this->putFailingOpen(conflicts, overlap, failure.error);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, this->createFailure(failure.reason, overlap));
        EXPECT_TRUE(readFile(overlap) == concat(setAside));
        std::vector<Bytes> appended = filed;
        appended.insert(appended.end(), conflicts.begin(), conflicts.end());
        EXPECT_TRUE(readFile(file) == this->image(appended));
        EXPECT_TRUE(fs::exists(file + "-tmp"));

        this->put({filed.back()});
        EXPECT_TRUE(readFile(file) == this->image(filed));
        EXPECT_TRUE(readFile(overlap) == concat({concat(setAside), concat(conflicts)}));
        EXPECT_FALSE(fs::exists(file + "-tmp"));
    }
}

}  // namespace
