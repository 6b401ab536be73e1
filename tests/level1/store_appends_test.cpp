// Appends gathered in the store's append buffer: visits that fill it more
// than once, records out of order just after it was written out, a day
// change while it is full, and a write of it cut short.
#include "store_support.hpp"

#include <csignal>
#include <sys/resource.h>

namespace {

using namespace storetest;

template <class Build>
class StoreAppends : public StoreTest<Build> {
protected:
    using Base = StoreTest<Build>;
    using Base::base_;
    using Base::rec;
    using Base::put;

    // The store writes appended records 64 KiB at a time, rounded down to
    // whole records: 240 Pim or 819 Kvel records.
    static constexpr std::size_t kBufferRecords = 65536 / Build::size;
};

using Builds = ::testing::Types<PimBuild, KvelBuild>;
TYPED_TEST_SUITE(StoreAppends, Builds);

TYPED_TEST(StoreAppends, VisitsFillingTheBufferSeveralTimesAppendInOrder)
{
    const std::size_t n = TestFixture::kBufferRecords;
    const auto first = this->run(kMarch15 + 10, 2 * n + n / 2, 0);
    const auto second = this->run(kMarch15 + 10 + static_cast<std::uint32_t>(first.size()), 2 * n, 10000);
    const std::string file = this->dailyFile(15);

    this->put(first);
    EXPECT_TRUE(readFile(file) == this->image(first));
    const ino_t created = inodeOf(file);

    // Every record is later than the one before it, across every write of
    // the buffer: the file is only appended to, never rewritten.
    this->put(second);
    std::vector<Bytes> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_TRUE(readFile(file) == this->image(all));
    EXPECT_EQ(inodeOf(file), created);
    EXPECT_FALSE(fs::exists(file + ".overlap"));
}

// A record that repeats the second of the record before it, at places
// around the writes of the buffer; the rewrite at the end of the visit
// must see every record appended before it and set the repeat aside.
TYPED_TEST(StoreAppends, RecordNotLaterThanTheOneBeforeItAroundABufferWrite)
{
    const std::size_t n = TestFixture::kBufferRecords;
    const std::string file = this->dailyFile(15);
    for (const std::size_t place : {n - 1, n, n + 1, 2 * n, 2 * n + 4}) {
        SCOPED_TRACE(place);
        fs::remove_all(fs::path(file).parent_path());
        std::vector<Bytes> group = this->run(kMarch15 + 100, 2 * n + 5, 0);
        const Bytes repeat = this->rec(kMarch15 + 100 + static_cast<std::uint32_t>(place) - 1, 50000);
        group.insert(group.begin() + static_cast<long>(place), repeat);
        this->put(group);

        group.erase(group.begin() + static_cast<long>(place));
        EXPECT_TRUE(readFile(file) == this->image(group));
        EXPECT_EQ(readFile(file + ".overlap"), repeat);
    }

    // A record earlier than every other one, right after a buffer write:
    // the rewrite puts it first.
    fs::remove_all(fs::path(file).parent_path());
    std::vector<Bytes> group = this->run(kMarch15 + 100, n + 3, 0);
    const Bytes earliest = this->rec(kMarch15 + 1, 60000);
    group.insert(group.begin() + static_cast<long>(n), earliest);
    this->put(group);
    group.erase(group.begin() + static_cast<long>(n));
    group.insert(group.begin(), earliest);
    EXPECT_TRUE(readFile(file) == this->image(group));
    EXPECT_FALSE(fs::exists(file + ".overlap"));
}

TYPED_TEST(StoreAppends, GroupOfExactlyOneBufferThenARepeatOfItsLastSecond)
{
    const std::size_t n = TestFixture::kBufferRecords;
    const auto first = this->run(kMarch15 + 7, n, 0);
    const std::string file = this->dailyFile(15);
    this->put(first);
    EXPECT_TRUE(readFile(file) == this->image(first));

    // The next visit learns the last second from the file.
    const Bytes repeat = this->rec(kMarch15 + 7 + static_cast<std::uint32_t>(n) - 1, 70000);
    this->put({repeat});
    EXPECT_TRUE(readFile(file) == this->image(first));
    EXPECT_EQ(readFile(file + ".overlap"), repeat);
}

// The first day's records fill the buffer (exactly, or once and half
// again) when a record of the next day arrives: they all go to the first
// day's file, and a return to that day in the same group finds them there.
TYPED_TEST(StoreAppends, DayChangeWithAFullBuffer)
{
    const std::size_t n = TestFixture::kBufferRecords;
    for (const std::size_t before : {n, n + n / 2}) {
        SCOPED_TRACE(before);
        fs::remove_all(this->base_ + "/1998.03");
        const auto day15 = this->run(kMarch16 - static_cast<std::uint32_t>(before), before, 0);
        const auto day16 = this->run(kMarch16, n / 2 + 3, 20000);
        // Back to the 15th with a record of its last second that differs,
        // then on in the 16th.
        const Bytes repeat = this->rec(kMarch16 - 1, 30000);
        const Bytes later16 = this->rec(kMarch16 + 5000, 40000);

        std::vector<Bytes> group = day15;
        group.insert(group.end(), day16.begin(), day16.end());
        group.push_back(repeat);
        group.push_back(later16);
        this->put(group);

        EXPECT_TRUE(readFile(this->dailyFile(15)) == this->image(day15));
        EXPECT_EQ(readFile(this->dailyFile(15) + ".overlap"), repeat);
        std::vector<Bytes> all16 = day16;
        all16.push_back(later16);
        EXPECT_TRUE(readFile(this->dailyFile(16)) == this->image(all16));
        EXPECT_FALSE(fs::exists(this->dailyFile(16) + ".overlap"));
    }
}

// The records waiting in the buffer reach their file before the next day's
// path is made, so a failure there loses none of them.
TYPED_TEST(StoreAppends, FailureOnEnteringTheNextDayKeepsTheBufferedRecords)
{
    const auto day15 = this->run(kMarch16 - 20, 20, 0);
    const std::string blocker = this->base_ + "/1998.03/1998.03.16";
    fs::create_directories(this->base_ + "/1998.03");
    writeFile(blocker, {0});

    std::vector<Bytes> group = day15;
    group.push_back(this->rec(kMarch16, 99));
    const ChildResult child = runInChild([&] { this->put(group); });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "Unable to create directory " + blocker + "\n\nExiting.\n\nerror: File exists\n");
    EXPECT_TRUE(readFile(this->dailyFile(15)) == this->image(day15));
}

// The records waiting in the buffer reach their file before the mark of a
// rewrite due is made, so a failure to make it loses none of them: a run
// that may write the daily file but not its directory files 100 later
// records, then ends at the first earlier one, whose "-tmp" it cannot
// create.
TYPED_TEST(StoreAppends, FailureToMarkARewriteKeepsTheBufferedRecords)
{
    const auto first = this->run(kMarch15 + 1000, 100, 0);
    const auto later = this->run(kMarch15 + 2000, 100, 1000);
    const auto earlier = this->run(kMarch15 + 10, 10, 2000);
    this->put(first);
    const std::string file = this->dailyFile(15);
    const fs::path day = fs::path(file).parent_path();
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::permissions(day, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    std::vector<Bytes> group = later;
    group.insert(group.end(), earlier.begin(), earlier.end());
    const ChildResult child = runInChild([&] { this->put(group); }, true);
    fs::permissions(day, fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "openOrCreateFileToReadWrite\n\t: Permission denied\nUnable to create file " + file +
                             "-tmp\n\nExiting.\n\n");
    std::vector<Bytes> filed = first;
    filed.insert(filed.end(), later.begin(), later.end());
    EXPECT_TRUE(readFile(file) == this->image(filed));
}

// A write of the buffer cut short by a full disk, here by a file size
// limit: the run ends with the write-error message for the whole buffer,
// the file holds the bytes up to the limit, a partial record at its end,
// and the next visit cuts that record off and appends after the last
// whole one.
TYPED_TEST(StoreAppends, ShortWriteOfTheBuffer)
{
    const std::size_t n = TestFixture::kBufferRecords;
    const std::size_t size = TypeParam::size;
    const auto group = this->run(kMarch15 + 500, 2 * n + 10, 0);
    const Bytes full = this->image(group);
    const std::string file = this->dailyFile(15);

    struct Case {
        const char *what;
        std::size_t wholeRecords;  // records before the limit
        std::size_t tried;         // bytes of the write cut short
    };
    const std::vector<Case> cases{
        {"second full buffer", n + 7, n * size},
        {"last partial buffer, written on leaving the file", 2 * n + 3, 10 * size},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        const std::size_t limit = 32 + c.wholeRecords * size + size / 2;
        const std::size_t written = limit - (32 + (c.wholeRecords / n) * n * size);

        const ChildResult child = runInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit fileLimit{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &fileLimit) != 0) {
                _exit(98);
            }
            this->put(group);
        });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, "Write error: Tried writing " + std::to_string(c.tried) + " bytes, wrote " +
                                 std::to_string(written) + "\n\nExiting.\n\n");
        EXPECT_TRUE(readFile(file) == Bytes(full.begin(), full.begin() + static_cast<long>(limit)));

        const Bytes next = this->rec(kMarch16 - 1, 80000);
        const ino_t before = inodeOf(file);
        this->put({next});
        std::vector<Bytes> kept(group.begin(), group.begin() + static_cast<long>(c.wholeRecords));
        kept.push_back(next);
        EXPECT_TRUE(readFile(file) == this->image(kept));
        EXPECT_EQ(inodeOf(file), before);
    }
}

}  // namespace
