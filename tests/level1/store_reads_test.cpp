// What the store reads of a daily file when records are filed again, and
// what it trusts of what it read on an earlier visit: a read that fails
// keeps the records the run appended before it, a run that comes back to
// a day after many others resumes where it left it, and a file changed in
// place within the file system's timestamp step, or while a visit reads
// it, is verified afresh.
//
// This program supplies its own pread, which the store links against in
// place of the C library's: it counts the calls, can be made to fail, and
// can run a change of the file right after a given call.
// It also supplies its own stat and fstat, which can report a file's times
// in whole seconds, as file systems that keep whole seconds do, or ten
// minutes earlier than they are, as for files last changed long before.
#include "store_support.hpp"

#include <cerrno>
#include <ctime>
#include <functional>
#include <sys/uio.h>

namespace {
enum class Times { AsTheyAre, WholeSeconds, LongAgo };
Times times = Times::AsTheyAre;
long preadCalls = 0;
long failPreadAt = 0;  // the failPreadAt-th call from now fails, when not 0
long changeAfterPread = 0;  // the call after which change runs, when not 0
std::function<void()> change;

// Run by the exit handler registered before anything else of the program
// was made, so that it runs after every other handler and every
// destructor of what has static storage, the store's own included: it
// stands for a thread still filing while another thread calls exit.
const std::function<void()> *fileAtExit = nullptr;
void runFileAtExit()
{
    if (fileAtExit != nullptr) {
        (*fileAtExit)();
    }
}
__attribute__((constructor(101))) void registerFileAtExit()
{
    if (std::atexit(runFileAtExit) != 0) {
        std::abort();
    }
}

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
    const ssize_t result = preadv(fd, &part, 1, offset);
    if (changeAfterPread != 0 && preadCalls == changeAfterPread) {
        changeAfterPread = 0;
        change();
    }
    return result;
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
        changeAfterPread = 0;
    }
    void TearDown() override { times = Times::AsTheyAre; }
};

using Builds = ::testing::Types<PimBuild, KvelBuild>;
TYPED_TEST_SUITE(StoreReads, Builds);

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

// A file changed in place while a visit reads it: what the visit learned
// was read before the change, so it is not kept, although the file's times
// as the visit leaves it are long past. The next visit of the day verifies
// the file afresh, and the day ends sorted.
TYPED_TEST(StoreReads, FileChangedInPlaceDuringAVisitIsVerifiedAfresh)
{
    const auto records = this->run(kMarch15 + 5000, 600);
    const std::string file = this->dailyFile(15);
    this->put(records);
    // Last changed ten seconds ago, so that the change below gives the file
    // other times whatever the step of the file system's clock; reported
    // ten minutes earlier still, so that what a visit that only reads
    // learns is kept unless the file changed.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec stamps[2]{{0, UTIME_OMIT}, {now.tv_sec - 10, now.tv_nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), stamps, 0), 0);
    times = Times::LongAgo;

    // Filed again in groups of 100, each a visit of the day. Right after
    // the first visit reads its first chunk (its second read, after that
    // of the file's last record), records 10 and 11 are swapped in place.
    std::vector<Bytes> edited = records;
    std::swap(edited[10], edited[11]);
    change = [&] { writeFile(file, this->image(edited)); };
    changeAfterPread = 2;
    for (std::size_t first = 0; first < records.size(); first += 100) {
        this->put(std::vector<Bytes>(records.begin() + static_cast<long>(first),
                                     records.begin() + static_cast<long>(first + 100)));
    }
    EXPECT_EQ(changeAfterPread, 0);  // the change was made
    EXPECT_TRUE(readFile(file) == this->image(records));
    EXPECT_FALSE(fs::exists(file + ".overlap"));
}

// The store is called after exit has run the handlers that destroy what
// has static storage: what it remembers of the files it visited is still
// there, and the file is filed into as at any other time. (Under
// AddressSanitizer a memory that the handlers destroyed is a use of freed
// memory, and the run ends with its report.)
TYPED_TEST(StoreReads, MemoryOfVisitedFilesOutlivesTheExitHandlers)
{
    times = Times::LongAgo;  // what a visit that only reads learns is kept
    const auto records = this->run(kMarch15 + 5000, 300);
    const auto later = this->run(kMarch15 + 9000, 10, 500);
    const std::string file = this->dailyFile(15);
    const ChildResult child = runInChild([&] {
        this->put(records);
        this->put({records[0], records[1]});  // a visit that only reads
        const std::function<void()> fileAgain = [&] {
            this->put({records[2], records[3]});
            this->put(later);
        };
        fileAtExit = &fileAgain;
        std::exit(0);
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.err, "");
    std::vector<Bytes> filed = records;
    filed.insert(filed.end(), later.begin(), later.end());
    EXPECT_TRUE(readFile(file) == this->image(filed));
    EXPECT_FALSE(fs::exists(file + ".overlap"));
}

// Groups that cycle over ten days, filed again: each visit resumes where
// the last visit of its day left off, however many other days came
// between. The first visit of each day reads the whole file, since the
// visits that wrote it are not remembered; every later one reads the
// file's last record and one chunk from where the last visit stood. Every
// file stays as it was.
TYPED_TEST(StoreReads, RefilingGroupsThatCycleOverManyDaysResumesEveryDay)
{
    times = Times::LongAgo;  // what a visit that only reads learns is kept
    constexpr unsigned kDays = 10;
    constexpr unsigned kVisits = 20;
    constexpr unsigned kGroup = 200;  // fits one chunk of either build
    constexpr long kChunkRecords = 65536 / TypeParam::size;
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
    // Per day: the whole file in chunks and its header, once.
    const long chunksPerFile = (kVisits * kGroup + kChunkRecords - 1) / kChunkRecords;
    EXPECT_LE(preadCalls, 2L * kDays * kVisits + kDays * (chunksPerFile + 1));
    for (unsigned day = 0; day < kDays; ++day) {
        EXPECT_TRUE(readFile(this->dailyFile(15 + day)) == before[day]);
    }
    EXPECT_FALSE(fs::exists(this->dailyFile(15) + ".overlap"));
}

}  // namespace
