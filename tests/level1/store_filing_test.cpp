// Filing groups of subset records into daily files, for both builds of the
// store: directories and headers of new files, appends, rewrites with
// kept / dropped / set-aside records, day changes, the leap second, and
// files left damaged by an interrupted run.
#include "store_support.hpp"

#include <csignal>
#include <random>
#include <set>
#include <sys/resource.h>

namespace {

using namespace storetest;

// Orders records by length, then byte by byte. The sets of records below
// use it in place of std::less, whose comparison GCC 12 at -O3 cannot bound
// and reports as a memcmp read past any object (-Wstringop-overread); here
// the bound of memcmp is the size of both records.
struct RecordOrder {
    bool operator()(const Bytes &a, const Bytes &b) const
    {
        return a.size() != b.size() ? a.size() < b.size() : std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};

template <class Build>
class StoreFiling : public StoreTest<Build> {};

using Builds = ::testing::Types<PimBuild, KvelBuild>;
TYPED_TEST_SUITE(StoreFiling, Builds);

constexpr int kYear = 1998;
constexpr unsigned kMonth = 3;
constexpr unsigned kDay = 15;

TYPED_TEST(StoreFiling, GroupEndsAtFirstRecordOfSecondsZero)
{
    // An empty group opens nothing.
    this->put({});
    EXPECT_TRUE(treeOf(this->base_).empty());

    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 10);
    const Bytes first = this->rec(t, 1);
    this->put({first, this->rec(0, 2), this->rec(t + 1, 3)});
    EXPECT_EQ(readFile(this->dailyFile(kYear, kMonth, kDay)), this->image({first}));
}

TYPED_TEST(StoreFiling, FreshBaseGetsDirectoriesHeaderAndRecordsInOrder)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 12, 30);
    const std::vector<Bytes> first{this->rec(t, 1), this->rec(t + 1, 2), this->rec(t + 7, 3)};
    this->put(first);

    const std::string day = "1998.03/1998.03.15";
    const std::string file = day + "/" + TypeParam::prefix + "1998.03.15.sub";
    EXPECT_EQ(treeOf(this->base_), (std::vector<std::string>{"1998.03", day, file}));
    EXPECT_EQ(readFile(this->base_ + "/" + file), this->image(first));

    // A later run with later records only appends: the file is not rewritten.
    const ino_t before = inodeOf(this->base_ + "/" + file);
    const std::vector<Bytes> second{this->rec(t + 8, 4), this->rec(t + 9, 5)};
    this->put(second);
    EXPECT_EQ(inodeOf(this->base_ + "/" + file), before);
    EXPECT_EQ(readFile(this->base_ + "/" + file),
              this->image({first[0], first[1], first[2], second[0], second[1]}));
    EXPECT_EQ(treeOf(this->base_).size(), 3u);
}

TYPED_TEST(StoreFiling, OutOfOrderRecordsAreSortedWhenTheFileIsLeft)
{
    const std::uint32_t start = epochSeconds(kYear, kMonth, kDay);
    const Bytes r100 = this->rec(start + 100, 1);
    const Bytes r50 = this->rec(start + 50, 2);
    const Bytes r75 = this->rec(start + 75, 3);
    this->put({r100, r50, r75});
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    EXPECT_EQ(readFile(file), this->image({r50, r75, r100}));
    EXPECT_FALSE(fs::exists(file + "-tmp"));
    EXPECT_FALSE(fs::exists(file + ".overlap"));
}

TYPED_TEST(StoreFiling, RecordsOfOneSecondKeepTheFirstDropCopiesAndSetAsideTheRest)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 8);
    const Bytes a = this->rec(t, 1);
    const Bytes b = this->rec(t, 2);
    const Bytes c = this->rec(t, 3);
    const Bytes later = this->rec(t + 1, 4);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);

    // Already in the file: a. An exact copy of a is dropped.
    this->put({a, later});
    this->put({a});
    EXPECT_EQ(readFile(file), this->image({a, later}));
    EXPECT_FALSE(fs::exists(file + ".overlap"));

    // Records of a's second that differ go to ".overlap" in file order;
    // copies among them are all set aside, copies of a are dropped.
    this->put({b, a, c, b});
    EXPECT_EQ(readFile(file), this->image({a, later}));
    EXPECT_EQ(readFile(file + ".overlap"), concat({b, c, b}));

    // ".overlap" is only ever appended to.
    this->put({c});
    EXPECT_EQ(readFile(file), this->image({a, later}));
    EXPECT_EQ(readFile(file + ".overlap"), concat({b, c, b, c}));
    EXPECT_FALSE(fs::exists(file + "-tmp"));
}

TYPED_TEST(StoreFiling, FilingTheSameRecordsTwiceLeavesTheFileAsItIs)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 23, 0);
    const std::vector<Bytes> records{this->rec(t, 1), this->rec(t + 3, 2), this->rec(t + 600, 3)};
    this->put(records);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    const ino_t before = inodeOf(file);

    // Every record is a copy of the one the file keeps for its second: a
    // rewrite would drop them all, so there is none.
    this->put(records);
    EXPECT_EQ(readFile(file), this->image(records));
    EXPECT_EQ(inodeOf(file), before);
    EXPECT_FALSE(fs::exists(file + ".overlap"));
    EXPECT_FALSE(fs::exists(file + "-tmp"));
}

TYPED_TEST(StoreFiling, GroupCrossingMidnightFillsBothDays)
{
    const std::uint32_t midnight = epochSeconds(kYear, kMonth, kDay + 1);
    const Bytes late1 = this->rec(midnight - 1, 1);
    const Bytes late2 = this->rec(midnight - 2, 2);
    const Bytes early1 = this->rec(midnight, 3);
    const Bytes early2 = this->rec(midnight + 1, 4);
    this->put({late1, late2, early1, early2});
    EXPECT_EQ(readFile(this->dailyFile(kYear, kMonth, kDay)), this->image({late2, late1}));
    EXPECT_EQ(readFile(this->dailyFile(kYear, kMonth, kDay + 1)), this->image({early1, early2}));

    // Records alternating between the days visit each file again.
    const Bytes late3 = this->rec(midnight - 3, 5);
    const Bytes early3 = this->rec(midnight + 2, 6);
    this->put({late3, early3, this->rec(midnight - 1, 7)});
    EXPECT_EQ(readFile(this->dailyFile(kYear, kMonth, kDay)), this->image({late3, late2, late1}));
    EXPECT_EQ(readFile(this->dailyFile(kYear, kMonth, kDay) + ".overlap"),
              this->rec(midnight - 1, 7));
    EXPECT_EQ(readFile(this->dailyFile(kYear, kMonth, kDay + 1)),
              this->image({early1, early2, early3}));
}

TYPED_TEST(StoreFiling, LeapSecondGoesToTheDayItEnds)
{
    const std::uint32_t leap = 47260800;  // 1997-06-30 23:59:60
    ASSERT_EQ(epochSeconds(1997, 6, 30, 23, 59, 59) + 1, leap);
    const Bytes before = this->rec(leap - 1, 1);
    const Bytes leapA = this->rec(leap, 2);
    const Bytes leapB = this->rec(leap, 3);
    const Bytes next = this->rec(leap + 1, 4);
    const Bytes earlier = this->rec(leap - 2, 5);
    this->put({before, leapA, next, leapA, earlier, leapB});

    const std::string june30 = this->dailyFile(1997, 6, 30);
    EXPECT_EQ(readFile(june30), this->image({earlier, before, leapA}));
    EXPECT_EQ(readFile(june30 + ".overlap"), leapB);
    EXPECT_EQ(readFile(this->dailyFile(1997, 7, 1)), this->image({next}));
}

TYPED_TEST(StoreFiling, RecordsOfTheFirstDayOfTheScale)
{
    const Bytes r5 = this->rec(5, 1);
    const Bytes r3 = this->rec(3, 2);
    const Bytes r86399 = this->rec(86399, 3);
    const Bytes r86400 = this->rec(86400, 4);
    const Bytes r1 = this->rec(1, 5);
    this->put({r5, r3, r86399, r86400, r1});
    EXPECT_EQ(readFile(this->dailyFile(1996, 1, 1)), this->image({r1, r3, r5, r86399}));
    EXPECT_EQ(readFile(this->dailyFile(1996, 1, 2)), this->image({r86400}));
}

TYPED_TEST(StoreFiling, LeftOverTmpFileIsEmptiedByTheNextRewrite)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 6);
    const Bytes r1 = this->rec(t + 1, 1);
    const Bytes r0 = this->rec(t, 2);
    this->put({r1});
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    writeFile(file + "-tmp", Bytes(5 * TypeParam::size + 17, 0xEE));

    this->put({r0});
    EXPECT_EQ(readFile(file), this->image({r0, r1}));
    EXPECT_FALSE(fs::exists(file + "-tmp"));
}

// A link at "-tmp" asks for a rewrite like any "-tmp", and the rewrite
// removes it and builds the day in a file of its own: the file the link
// reaches, outside the base directory, is never written, and the daily
// file stays a regular file of its own.
TYPED_TEST(StoreFiling, LinkAtTmpIsReplacedNotWrittenThrough)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 6);
    const Bytes r0 = this->rec(t, 1);
    const Bytes r1 = this->rec(t + 1, 2);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    TempDir outside;
    const std::string precious = outside / "outside.txt";
    const Bytes preciousBytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', '\n'};

    struct Case {
        const char *what;
        void (*link)(const std::string &target, const std::string &at);
    };
    const std::vector<Case> cases{
        {"symbolic link", [](const std::string &target, const std::string &at) { fs::create_symlink(target, at); }},
        {"hard link", [](const std::string &target, const std::string &at) { fs::create_hard_link(target, at); }},
        {"dangling symbolic link",
         [](const std::string &target, const std::string &at) { fs::create_symlink(target + ".missing", at); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        writeFile(precious, preciousBytes);
        this->put({r0});
        c.link(precious, file + "-tmp");

        this->put({r1});
        EXPECT_TRUE(readFile(precious) == preciousBytes);
        EXPECT_FALSE(fs::exists(precious + ".missing"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(fs::hard_link_count(file), 1u);
        EXPECT_EQ(readFile(file), this->image({r0, r1}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(file + "-tmp")));
    }
}

// A symbolic link at the daily file's name or at ".overlap" is never
// followed, dangling or not: the run ends with the message of a file that
// can be neither opened nor created, naming the link, and what the link
// reaches (a file outside the base directory, or another day's daily
// file) is left as it was.
TYPED_TEST(StoreFiling, SymbolicLinkAtTheDailyFileOrOverlapIsRefused)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 6);
    const Bytes kept = this->rec(t, 1);
    const Bytes conflict = this->rec(t, 2);
    const Bytes nextDay = this->rec(t + 86400, 3);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    const std::string other = this->dailyFile(kYear, kMonth, kDay + 1);
    TempDir outside;
    const std::string text = outside / "outside.txt";
    const std::string textContent = "Text that no run of the store may touch";
    const Bytes textBytes(textContent.begin(), textContent.end());

    struct Case {
        const char *what;
        std::string at;      // where the link stands
        std::string target;  // what it reaches
        bool dayFiledFirst;  // the day holds a record before the link is made
    };
    const std::vector<Case> cases{
        {"daily file, link to a file outside", file, text, false},
        {"daily file, dangling link", file, text + ".missing", false},
        {".overlap, link to a file outside", file + ".overlap", text, true},
        {".overlap, link to another day's daily file", file + ".overlap", other, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        writeFile(text, textBytes);
        this->put({nextDay});
        if (c.dayFiledFirst) {
            this->put({kept});
        } else {
            fs::create_directories(fs::path(file).parent_path());
        }
        fs::create_symlink(c.target, c.at);

        // A record of the day; where it is filed before, a record of a
        // second the file holds, which sets the other aside.
        const ChildResult child = runInChild([&] { this->put({c.dayFiledFirst ? conflict : kept}); });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, "openOrCreateFileToReadWrite\n\t: Too many levels of symbolic links\n"
                             "Unable to create file " + c.at + "\n\nExiting.\n\n");
        EXPECT_TRUE(readFile(text) == textBytes);
        EXPECT_FALSE(fs::exists(fs::symlink_status(text + ".missing")));
        EXPECT_TRUE(readFile(other) == this->image({nextDay}));
        EXPECT_TRUE(fs::is_symlink(c.at));
    }
}

// A second hard link to a daily file, as a backup snapshot makes, is not
// refused: records are appended to the file in place, which the snapshot
// shares, and a rewrite puts a new file in the daily file's place, which
// the snapshot does not see.
TYPED_TEST(StoreFiling, HardLinkedDailyFileIsFiledAsAnyOther)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 6);
    const Bytes r0 = this->rec(t, 0);
    const Bytes r1 = this->rec(t + 1, 1);
    const Bytes r2 = this->rec(t + 2, 2);
    const Bytes r3 = this->rec(t + 3, 3);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    TempDir backup;
    const std::string snapshot = backup / "snapshot.sub";
    this->put({r0, r2});
    fs::create_hard_link(file, snapshot);

    this->put({r3});
    EXPECT_EQ(readFile(file), this->image({r0, r2, r3}));
    EXPECT_EQ(fs::hard_link_count(file), 2u);

    this->put({r1});
    EXPECT_EQ(readFile(file), this->image({r0, r1, r2, r3}));
    EXPECT_EQ(readFile(snapshot), this->image({r0, r2, r3, r1}));
    EXPECT_EQ(fs::hard_link_count(file), 1u);
}

// A directory at "-tmp" asks for a rewrite like any "-tmp", and cannot be
// removed to make room for the rewrite's file: the run ends with the
// message of a file that can be neither opened nor created, with the
// reason the removal failed, and the daily file keeps its records.
TYPED_TEST(StoreFiling, DirectoryAtTmpEndsTheRunWithTheCreateFailureMessage)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 6);
    const Bytes r0 = this->rec(t, 1);
    const Bytes r1 = this->rec(t + 1, 2);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    this->put({r0});
    fs::create_directory(file + "-tmp");

    const ChildResult child = runInChild([&] { this->put({r1}); });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "openOrCreateFileToReadWrite\n\t: Is a directory\nUnable to create file " +
                             file + "-tmp\n\nExiting.\n\n");
    EXPECT_EQ(readFile(file), this->image({r0, r1}));
    EXPECT_TRUE(fs::is_directory(file + "-tmp"));
}

// Files that an interrupted or disk-full run leaves behind: the store cuts
// them back to their last whole record before appending.
TYPED_TEST(StoreFiling, DamagedFilesAreCutBackToTheirLastWholeRecord)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 14);
    const Bytes kept = this->rec(t, 1);
    const Bytes torn = this->rec(t + 1, 2);
    const Bytes next = this->rec(t + 5, 3);
    const Bytes earlier = this->rec(t - 5, 4);
    const Bytes partial(torn.begin(), torn.begin() + static_cast<long>(TypeParam::size / 2));

    struct Case {
        const char *what;
        Bytes before;
        std::vector<Bytes> filed;
        Bytes after;
    };
    const std::vector<Case> cases{
        {"empty file", {}, {next}, this->image({next})},
        {"shorter than a header", Bytes(10, 0xAB), {next}, this->image({next})},
        {"header only", this->header(), {next}, this->image({next})},
        {"header and part of a record", concat({this->header(), partial}), {next}, this->image({next})},
        {"partial trailing record", concat({this->image({kept}), partial}), {next}, this->image({kept, next})},
        {"partial trailing record, then out of order", concat({this->image({kept}), partial}),
         {next, earlier}, this->image({earlier, kept, next})},
        {"header only, then out of order", this->header(), {next, earlier}, this->image({earlier, next})},
    };
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    fs::create_directories(fs::path(file).parent_path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file, c.before);
        this->put(c.filed);
        EXPECT_EQ(readFile(file), c.after);
        EXPECT_FALSE(fs::exists(file + ".overlap"));
    }
}

// Files far larger than one read or write of a rewrite (64 KiB), holding
// a record count that fills no whole number of them, reached in the ways
// the rewrite reads a file: long sequential runs, an appended group that
// interleaves with them, records out of any order, and a file read
// backwards; many records of a rewrite are set aside at once.
TYPED_TEST(StoreFiling, LargeRewritesMatchTheSortedModel)
{
    const std::uint32_t start = epochSeconds(kYear, kMonth, kDay);
    std::mt19937 random(1998);
    std::vector<Bytes> inOrder;
    std::vector<Bytes> rerun;
    for (unsigned i = 0; i < 2603; ++i) {
        inOrder.push_back(this->rec(start + 3 * i, i));
        const bool changed = i % 3 == 0 || (i >= 1000 && i < 2000);
        rerun.push_back(changed ? this->rec(start + 3 * i, i + 5000) : inOrder.back());
    }
    std::vector<Bytes> interleaved;
    for (unsigned i = 0; i < 1000; ++i) {
        interleaved.push_back(this->rec(start + 3 * i + 1, i + 7000));
    }
    std::vector<Bytes> shuffled;
    for (unsigned i = 0; i < 3100; ++i) {
        // Few enough seconds that many repeat, with tags that make some of
        // them exact copies.
        shuffled.push_back(this->rec(start + random() % 2000, random() % 3));
    }
    std::vector<Bytes> reversed;
    for (unsigned i = 0; i < 2603; ++i) {
        reversed.push_back(this->rec(start + 80000 - i, i));
    }

    struct Case {
        const char *what;
        std::vector<std::vector<Bytes>> runs;  // each filed in groups of 1000
    };
    const std::vector<Case> cases{
        {"in order, then again with a third of the records and the second thousand changed", {inOrder, rerun}},
        {"in order, then a group between its records", {inOrder, interleaved}},
        {"out of order", {shuffled}},
        {"backwards", {reversed}},
    };
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(fs::path(file).parent_path());
        OneDayModel model;
        for (const auto &run : c.runs) {
            for (std::size_t first = 0; first < run.size(); first += 1000) {
                const std::vector<Bytes> group(run.begin() + static_cast<long>(first),
                                               run.begin() + static_cast<long>(std::min(run.size(), first + 1000)));
                this->put(group);
                model.file(group);
            }
        }
        EXPECT_TRUE(readFile(file) == this->image(model.records()));
        EXPECT_EQ(readFile(file + ".overlap").size(), model.overlap().size());
        EXPECT_TRUE(readFile(file + ".overlap") == model.overlap());
        EXPECT_FALSE(fs::exists(file + "-tmp"));
    }
}

// A write cut short by a full disk, here by a file size limit, while the
// records set aside are written out: the run ends with the write-error
// message, the daily file is not replaced and "-tmp" is left empty.
TYPED_TEST(StoreFiling, ShortWriteOfSetAsideRecordsLeavesTheDailyFile)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 11);
    const Bytes a = this->rec(t, 1);
    const Bytes later = this->rec(t + 1, 2);
    const Bytes b = this->rec(t, 3);
    const Bytes c = this->rec(t, 4);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    this->put({a, later});
    const Bytes earlier(100000 / TypeParam::size * TypeParam::size, 0x5A);
    writeFile(file + ".overlap", earlier);

    const ChildResult child = runInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{earlier.size() + 100, earlier.size() + 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(98);
        }
        this->put({b, c});
    });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "Write error: Tried writing " + std::to_string(2 * TypeParam::size) +
                             " bytes, wrote 100\n\nExiting.\n\n");
    EXPECT_EQ(readFile(file), this->image({a, later, b, c}));
    // "-tmp", filled before the failure, is left empty.
    ASSERT_TRUE(fs::exists(file + "-tmp"));
    EXPECT_EQ(fs::file_size(file + "-tmp"), 0u);

    // ".overlap" ends in the part of a record that the short write left.
    EXPECT_EQ(fs::file_size(file + ".overlap"), earlier.size() + 100);

    // The next visit that asks for a rewrite puts the file right, and
    // cuts the part of a record off ".overlap" before it appends to it.
    this->put({a});
    EXPECT_EQ(readFile(file), this->image({a, later}));
    // The whole records that the short write got through stay.
    const Bytes gotThrough = concat({b, c});
    const std::size_t whole = 100 / TypeParam::size * TypeParam::size;
    EXPECT_TRUE(readFile(file + ".overlap") ==
                concat({earlier, Bytes(gotThrough.begin(), gotThrough.begin() + static_cast<long>(whole)), b, c}));
}

// A ".overlap" that ends in part of a record, as a run killed while it
// wrote there leaves it: the next rewrite that sets records aside cuts the
// part off first, so every record of ".overlap" stays whole and aligned.
TYPED_TEST(StoreFiling, PartialRecordAtTheEndOfOverlapIsCutBeforeTheNextAppend)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 12);
    const Bytes a = this->rec(t, 1);
    const Bytes later = this->rec(t + 1, 2);
    const Bytes b = this->rec(t, 3);
    const Bytes c = this->rec(t + 1, 4);
    const Bytes d = this->rec(t, 5);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    this->put({a, later});
    this->put({b});
    ASSERT_EQ(readFile(file + ".overlap"), b);

    for (const std::size_t partial : {std::size_t{1}, TypeParam::size / 2, TypeParam::size - 1}) {
        SCOPED_TRACE(partial);
        const Bytes torn(c.begin(), c.begin() + static_cast<long>(partial));
        writeFile(file + ".overlap", concat({b, torn}));
        this->put({d, c});
        EXPECT_EQ(readFile(file), this->image({a, later}));
        EXPECT_EQ(readFile(file + ".overlap"), concat({b, d, c}));
    }
    // A rewrite that sets nothing aside leaves ".overlap" as it is.
    writeFile(file + ".overlap", concat({b, Bytes(c.begin(), c.begin() + 3)}));
    this->put({a});
    EXPECT_EQ(readFile(file + ".overlap"), concat({b, Bytes(c.begin(), c.begin() + 3)}));
}

// Two runs filing overlapping records into one day at once, over records
// that the day held before either started: both succeed, and the day ends
// sorted with one record to a second, every distinct record filed either
// kept in the daily file or set aside in ".overlap", once. Exact copies
// (the even seconds, filed alike by everyone) are dropped.
TYPED_TEST(StoreFiling, TwoRunsFilingIntoOneDayAtOnce)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 2);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    // Odd seconds differ between the day's old records and each run.
    auto recordOf = [&](std::uint32_t i, unsigned who) {
        return this->rec(t + i, i % 2 == 0 ? i : i + 10000 * who);
    };
    auto groupsOf = [&](std::uint32_t first, std::uint32_t count, unsigned who) {
        std::vector<std::vector<Bytes>> groups;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i % 250 == 0) {
                groups.emplace_back();
            }
            groups.back().push_back(recordOf(first + i, who));
        }
        return groups;
    };
    const auto old = groupsOf(0, 600, 0);
    const auto one = groupsOf(300, 1000, 1);
    const auto two = groupsOf(800, 1000, 2);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(this->base_ + "/1998.03");
        for (const auto &group : old) {
            this->put(group);
        }
        const auto results = runTogether({
            [&] { for (const auto &group : one) this->put(group); },
            [&] { for (const auto &group : two) this->put(group); },
        });
        for (const auto &result : results) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
        }

        std::set<Bytes, RecordOrder> distinct;
        for (const auto *groups : {&old, &one, &two}) {
            for (const auto &group : *groups) {
                distinct.insert(group.begin(), group.end());
            }
        }
        const Bytes daily = readFile(file);
        const Bytes overlap = readFile(file + ".overlap");
        const std::size_t size = TypeParam::size;
        ASSERT_EQ(daily.size(), 32 + 1800 * size);
        ASSERT_EQ(overlap.size() % size, 0u);
        EXPECT_TRUE(Bytes(daily.begin(), daily.begin() + 32) == this->header());
        std::multiset<Bytes, RecordOrder> filed;
        for (std::size_t i = 0; i < 1800; ++i) {
            const Bytes record(daily.begin() + static_cast<long>(32 + i * size),
                               daily.begin() + static_cast<long>(32 + (i + 1) * size));
            std::uint32_t seconds;
            std::memcpy(&seconds, record.data() + 4, 4);
            EXPECT_EQ(seconds, t + i);
            filed.insert(record);
        }
        for (std::size_t at = 0; at < overlap.size(); at += size) {
            filed.insert(Bytes(overlap.begin() + static_cast<long>(at),
                               overlap.begin() + static_cast<long>(at + size)));
        }
        EXPECT_TRUE((filed == std::multiset<Bytes, RecordOrder>(distinct.begin(), distinct.end())));
        EXPECT_FALSE(fs::exists(file + "-tmp"));
    }
}

TYPED_TEST(StoreFiling, ReadOnlyDailyFileEndsTheRun)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 3);
    const Bytes first = this->rec(t, 1);
    this->put({first});
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const ChildResult child = runInChild([&] { this->put({this->rec(t + 1, 2)}); }, true);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "openOrCreateFileToReadWrite\n\t: Permission denied\nUnable to create file " +
                             file + "\n\nExiting.\n\n");
    EXPECT_EQ(readFile(file), this->image({first}));
}

// A daily file, "-tmp" or ".overlap" that the run can neither open nor
// create ends it with status 1 and the file helpers' message: the system's
// reason, then "Unable to create file PATH", or "Unable to open file PATH"
// for a file that was made but cannot be reopened. What stands at every
// store name keeps its bytes. The run gives up root, so permissions apply.
TYPED_TEST(StoreFiling, StoreFileThatCanNeitherBeOpenedNorCreated)
{
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 6);
    const Bytes kept = this->rec(t, 1);
    const Bytes conflict = this->rec(t, 2);
    const Bytes another = this->rec(t, 3);
    const std::string file = this->dailyFile(kYear, kMonth, kDay);
    const std::string tmp = file + "-tmp";
    const std::string overlap = file + ".overlap";
    const fs::path day = fs::path(file).parent_path();
    constexpr auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    constexpr auto readWrite = readOnly | fs::perms::owner_write | fs::perms::group_write |
                               fs::perms::others_write;
    constexpr auto searchOnly = readOnly | fs::perms::owner_exec | fs::perms::group_exec |
                                fs::perms::others_exec;

    struct Case {
        const char *what;
        std::function<void()> setUp;  // the day as the run finds it
        fs::perms dayDirectory;
        Bytes filed;                  // what the run files
        mode_t mask;                  // the run's file-creation mask
        std::string at;
        const char *step;
        Bytes daily;                  // after the run; empty: no daily file
        Bytes overlapAfter;           // after the run; empty: no ".overlap"
        bool tmpStays;
    };
    const std::vector<Case> cases{
        {"new daily file in a day directory that may not be written",
         [&] { fs::create_directories(day); }, searchOnly, kept, 022, file, "create", {}, {},
         false},
        {"new daily file made under a mask that forbids its reopening",
         [&] { fs::create_directories(day); }, fs::perms::all, kept, 0277, file, "open", {}, {},
         false},
        {"read-only .overlap",
         [&] {
             this->put({kept});
             this->put({conflict});
             fs::permissions(file, readWrite);
             fs::permissions(overlap, readOnly);
         },
         fs::perms::all, another, 022, overlap, "create", this->image({kept, another}), conflict,
         true},
        {"new .overlap in a day directory that may not be written, with -tmp left there",
         [&] {
             this->put({kept});
             writeFile(tmp, {});
             fs::permissions(file, readWrite);
             fs::permissions(tmp, readWrite);
         },
         searchOnly, conflict, 022, overlap, "create", this->image({kept, conflict}), {}, true},
        {"read-only -tmp",
         [&] {
             this->put({kept});
             writeFile(tmp, {});
             fs::permissions(file, readWrite);
             fs::permissions(tmp, readOnly);
         },
         fs::perms::all, conflict, 022, tmp, "create", this->image({kept, conflict}), {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        c.setUp();
        fs::permissions(day, c.dayDirectory);

        const ChildResult child = runInChild(
            [&] {
                umask(c.mask);
                this->put({c.filed});
            },
            true);
        fs::permissions(day, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, "openOrCreateFileToReadWrite\n\t: Permission denied\nUnable to " +
                                 std::string(c.step) + " file " + c.at + "\n\nExiting.\n\n");
        if (c.step == std::string("open")) {
            EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read);
            EXPECT_EQ(fs::file_size(file), 0u);
        } else if (c.daily.empty()) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_TRUE(readFile(file) == c.daily);
        }
        EXPECT_EQ(fs::exists(overlap), !c.overlapAfter.empty());
        if (!c.overlapAfter.empty()) {
            EXPECT_TRUE(readFile(overlap) == c.overlapAfter);
        }
        EXPECT_EQ(fs::exists(tmp), c.tmpStays);
    }
}

TYPED_TEST(StoreFiling, PathRuleFailureEndsTheRunBeforeAnythingIsWritten)
{
    unsetenv(TypeParam::variable);
    const std::uint32_t t = epochSeconds(kYear, kMonth, kDay, 3);
    const ChildResult child = runInChild([&] { this->put({this->rec(t, 1)}); });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, std::string("The environment variable ") + TypeParam::variable +
                             "\nhas not been defined.\n\nExiting.\n\n");
    EXPECT_TRUE(treeOf(this->base_).empty());
}

}  // namespace
