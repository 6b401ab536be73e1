// Filing records again: a record that is an exact copy of the one the
// daily file keeps for its second is dropped without a rewrite, and every
// file ends byte for byte as appending everything and rewriting would
// leave it, also when the file was left out of order by hand or by an
// older run (a file changed since the store last left it: store_reads_test).
#include "store_support.hpp"

namespace {

using namespace storetest;

template <class Build>
class StoreRerun : public StoreTest<Build> {
protected:
    using Base = StoreTest<Build>;
    using Base::base_;
    using Base::rec;
    using Base::put;

    static void putAll(const std::vector<Bytes> &records, std::size_t groupSize)
    {
        for (std::size_t first = 0; first < records.size(); first += groupSize) {
            put(std::vector<Bytes>(records.begin() + static_cast<long>(first),
                                   records.begin() + static_cast<long>(std::min(records.size(), first + groupSize))));
        }
    }

    // Every file below the base directory with its bytes and inode.
    struct Snapshot {
        std::vector<std::string> tree;
        std::vector<Bytes> contents;
        std::vector<ino_t> inodes;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot snapshot() const
    {
        Snapshot shot;
        shot.tree = treeOf(base_);
        for (const auto &entry : shot.tree) {
            const std::string path = base_ + "/" + entry;
            shot.contents.push_back(fs::is_regular_file(path) ? readFile(path) : Bytes{});
            shot.inodes.push_back(inodeOf(path));
        }
        return shot;
    }
};

using Builds = ::testing::Types<PimBuild, KvelBuild>;
TYPED_TEST_SUITE(StoreRerun, Builds);

// Three thousand records across midnight, filed in groups of 1000, some
// seconds of which already hold a set-aside record. Filing them again, in
// the same process, in another, or grouped otherwise, leaves every file,
// ".overlap" included, byte for byte and inode for inode as it was.
TYPED_TEST(StoreRerun, RefilingTheSameRecordsLeavesEveryFileAsItIs)
{
    std::vector<Bytes> records;
    for (unsigned i = 0; i < 3000; ++i) {
        records.push_back(this->rec(kMarch16 - 1700 + 2 * i, i));
    }
    this->putAll(records, 1000);
    this->put({this->rec(kMarch16 - 1700, 90000), this->rec(kMarch16 + 10, 90001)});
    ASSERT_TRUE(fs::exists(this->dailyFile(15) + ".overlap"));
    ASSERT_TRUE(fs::exists(this->dailyFile(16) + ".overlap"));
    const auto before = this->snapshot();

    this->putAll(records, 1000);
    EXPECT_TRUE(this->snapshot() == before);
    const ChildResult child = runInChild([&] { this->putAll(records, 1000); });
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(this->snapshot() == before);
    this->putAll(records, 7);
    EXPECT_TRUE(this->snapshot() == before);
    this->putAll(records, 1);
    EXPECT_TRUE(this->snapshot() == before);
}

// One day's file, made by hand as given, then groups filed into it: the
// file and ".overlap" end as appending every record and rewriting by the
// store's rules leaves them, and the file is rewritten only when that
// changes it. A rewrite writes a fresh header, so a file whose header was
// damaged is rewritten when a copy is filed into it, and keeps its header
// when records are only appended.
TYPED_TEST(StoreRerun, RefilingMatchesAppendingAndRewriting)
{
    const std::uint32_t t = kMarch16 + 3600;
    auto r = [&](unsigned second, unsigned tag = 0) { return this->rec(t + second, tag == 0 ? second : tag); };
    struct Case {
        const char *what;
        std::vector<Bytes> file;                 // the day's records before
        std::vector<std::vector<Bytes>> groups;  // then filed
        bool rewritten;
        bool damagedHeader = false;  // bytes 8 to 15 of the header are "XXXXXXXX"
    };
    const auto damage = [](Bytes image) {
        std::fill(image.begin() + 8, image.begin() + 16, static_cast<unsigned char>('X'));
        return image;
    };
    const std::vector<Case> cases{
        {"a copy and a later record", {r(1), r(2), r(3)}, {{r(2), r(4)}}, false},
        {"copies of every record, twice", {r(1), r(2), r(3)}, {{r(1), r(2), r(3)}, {r(1), r(2), r(3)}}, false},
        {"a copy of a record appended earlier in the group", {r(1), r(2), r(3)}, {{r(4), r(4)}}, false},
        {"a differing record for a kept second", {r(1), r(2), r(3)}, {{r(2, 77), r(4)}}, true},
        {"a new second before the last", {r(1), r(3), r(5)}, {{r(2)}}, true},
        {"a copy behind the cursor, found by a search back", {r(1), r(2), r(3), r(4), r(5)}, {{r(4), r(2)}}, false},
        {"copies behind the cursor twice in a visit", {r(1), r(2), r(3), r(4), r(5)}, {{r(4), r(2), r(1)}}, true},
        {"unsorted by hand, then a copy", {r(1), r(5), r(3)}, {{r(1)}}, true},
        {"two records of a second by hand, then a copy", {r(1), r(2), r(2, 50), r(3)}, {{r(1)}}, true},
        {"a copy later than an unsorted file's last", {r(5), r(3)}, {{r(5)}}, false},
        {"a copy after a record left out of order", {r(1), r(2), r(4), r(3)}, {{r(2), r(9)}}, true},
        {"a copy into a file whose header is damaged", {r(1), r(2), r(3)}, {{r(2)}}, true, true},
        {"copies and a later record, header damaged", {r(1), r(2), r(3)}, {{r(1), r(3), r(4)}}, true, true},
        {"later records alone, header damaged", {r(1), r(2), r(3)}, {{r(4), r(5)}}, false, true},
    };
    const std::string file = this->dailyFile(16);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        fs::create_directories(fs::path(file).parent_path());
        writeFile(file, c.damagedHeader ? damage(this->image(c.file)) : this->image(c.file));
        const ino_t before = inodeOf(file);

        OneDayModel model(c.file);
        for (const auto &group : c.groups) {
            this->put(group);
            model.file(group);
        }
        const Bytes expected = this->image(model.records());
        EXPECT_TRUE(readFile(file) == (c.damagedHeader && !c.rewritten ? damage(expected) : expected));
        EXPECT_TRUE(readFile(file + ".overlap") == model.overlap());
        EXPECT_EQ(inodeOf(file) != before, c.rewritten);
        EXPECT_FALSE(fs::exists(file + "-tmp"));
    }
}

}  // namespace
