// What the store reads of a daily file when records are filed again, and
// what it trusts of what it read on an earlier visit: a read that fails
// keeps the records the run appended before it, a run that comes back to
// a day after many others resumes where it left it, and a file changed in
// place within the file system's timestamp step is verified afresh.
//
// This program supplies its own pread, which the store links against in
// place of the C library's: it counts the calls and can be made to fail.
// It also supplies its own stat and fstat, which can report a file's times
// in whole seconds, as file systems that keep whole seconds do, or ten
// minutes earlier than they are, as for files last changed long before.
#include "store_support.hpp"

#include <cerrno>
#include <sys/uio.h>

namespace {
enum class Times { AsTheyAre, WholeSeconds, LongAgo };
Times times = Times::AsTheyAre;
long preadCalls = 0;
long failPreadAt = 0;  // the failPreadAt-th call from now fails, when not 0

void adjustTimes(struct stat *status)
{
    switch (times) {
    case Times::AsTheyAre:
        break;
    case Times::WholeSeconds:
        status->st_atim.tv_nsec = 0;
        status->st_mtim.tv_nsec = 0;
        status->st_ctim.tv_nsec = 0;
        break;
    case Times::LongAgo:
        status->st_mtim.tv_sec -= 600;
        status->st_ctim.tv_sec -= 600;
        break;
    }
}

ssize_t countedRead(int fd, void *buffer, size_t count, off_t offset)
{
    ++preadCalls;
    if (failPreadAt != 0 && --failPreadAt == 0) {
        errno = EIO;
        return -1;
    }
    iovec part{buffer, count};
    return preadv(fd, &part, 1, offset);
}
}  // namespace

extern "C" ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
    return countedRead(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void *buffer, size_t count, off_t offset)
{
    return countedRead(fd, buffer, count, offset);
}

extern "C" int fstat(int fd, struct stat *status) noexcept
{
    const int result = fstatat(fd, "", status, AT_EMPTY_PATH);
    if (result == 0) {
        adjustTimes(status);
    }
    return result;
}

extern "C" int stat(const char *path, struct stat *status) noexcept
{
    const int result = fstatat(AT_FDCWD, path, status, 0);
    if (result == 0) {
        adjustTimes(status);
    }
    return result;
}

namespace {

using namespace storetest;

template <class Build>
class StoreReads : public StoreTest<Build> {
protected:
    void SetUp() override
    {
        StoreTest<Build>::SetUp();
        times = Times::AsTheyAre;
        preadCalls = 0;
        failPreadAt = 0;
    }
    void TearDown() override { times = Times::AsTheyAre; }

    // count records one second apart from first, tagged from tag.
    static std::vector<Bytes> run(std::uint32_t first, std::size_t count, unsigned tag)
    {
        std::vector<Bytes> records;
        for (std::size_t i = 0; i < count; ++i) {
            records.push_back(StoreTest<Build>::rec(first + static_cast<std::uint32_t>(i),
                                                    tag + static_cast<unsigned>(i)));
        }
        return records;
    }
};

using Builds = ::testing::Types<PimBuild, KvelBuild>;
TYPED_TEST_SUITE(StoreReads, Builds);

const std::uint32_t kMarch15 = epochSeconds(1998, 3, 15);

// A read of the file that fails while the store looks for the kept record
// of a re-filed one ends the run; the records appended before it are in
// the file.
TYPED_TEST(StoreReads, FailedReadKeepsTheRecordsAppendedBeforeIt)
{
    const auto first = this->run(kMarch15 + 1000, 300, 0);
    const auto later = this->run(kMarch15 + 2000, 100, 1000);
    this->put(first);
    std::vector<Bytes> group = later;
    group.push_back(first[5]);

    // The first read is that of the file's last record, on entering the
    // day; the second, that of the records from the first one on.
    const ChildResult child = runInChild([&] {
        failPreadAt = 2;
        this->put(group);
    });
    const std::size_t chunk = std::min<std::size_t>(65536 / TypeParam::size, 400) * TypeParam::size;
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "Read error: Tried reading " + std::to_string(chunk) +
                             " bytes, read 4294967295\n\nExiting.\n\n");
    std::vector<Bytes> filed = first;
    filed.insert(filed.end(), later.begin(), later.end());
    EXPECT_TRUE(readFile(this->dailyFile(15)) == this->image(filed));
}

// A file put out of order by hand right after the store left it, without a
// change of size, may keep the times the store saw: within the step of
// the file system's clock, and always within the second on a file system
// that keeps whole seconds. The store does not trust what it learned of
// it, and the re-filed copy is found with the file out of order and
// rewritten.
TYPED_TEST(StoreReads, FileChangedInPlaceRightAfterAVisitIsVerifiedAfresh)
{
    const auto records = this->run(kMarch15 + 5000, 600, 0);
    const std::string file = this->dailyFile(15);
    for (const Times kind : {Times::AsTheyAre, Times::WholeSeconds}) {
        SCOPED_TRACE(kind == Times::AsTheyAre ? "times as they are" : "whole seconds");
        times = kind;
        fs::remove_all(this->base_ + "/1998.03");
        this->put(records);
        this->put({records[0], records[1]});  // the store verifies the whole file

        std::vector<Bytes> edited = records;
        std::swap(edited[300], edited[301]);
        writeFile(file, this->image(edited));
        this->put({records[2]});
        EXPECT_TRUE(readFile(file) == this->image(records));
        EXPECT_FALSE(fs::exists(file + ".overlap"));
    }
}

// Groups that cycle over ten days, filed again: each visit resumes where
// the last visit of its day left off, however many other days came
// between. It reads the file's last record and one chunk from there, and
// every file stays as it was.
TYPED_TEST(StoreReads, RefilingGroupsThatCycleOverManyDaysResumesEveryDay)
{
    times = Times::LongAgo;  // every memory the store takes is kept
    constexpr unsigned kDays = 10;
    constexpr unsigned kVisits = 20;
    constexpr unsigned kGroup = 200;  // fits one chunk of either build
    std::vector<std::vector<Bytes>> groups;
    for (unsigned visit = 0; visit < kVisits; ++visit) {
        for (unsigned day = 0; day < kDays; ++day) {
            groups.push_back(this->run(kMarch15 + day * 86400 + visit * kGroup, kGroup, day * 10000 + visit * kGroup));
        }
    }
    for (const auto &group : groups) {
        this->put(group);
    }
    std::vector<Bytes> before;
    for (unsigned day = 0; day < kDays; ++day) {
        before.push_back(readFile(this->dailyFile(15 + day)));
        ASSERT_EQ(before.back().size(), 32 + kVisits * kGroup * TypeParam::size);
    }

    preadCalls = 0;
    for (const auto &group : groups) {
        this->put(group);
    }
    EXPECT_LE(preadCalls, 2L * kDays * kVisits);
    for (unsigned day = 0; day < kDays; ++day) {
        EXPECT_TRUE(readFile(this->dailyFile(15 + day)) == before[day]);
    }
    EXPECT_FALSE(fs::exists(this->dailyFile(15) + ".overlap"));
}

}  // namespace
