// pimslice and kvelslice on blocks whose clock converts to a time before the
// start of the time scale, so that their subsets get seconds 0. Such a
// subset cannot be filed (a record of time zero ends a group at the store):
// the programs leave it out, file every other block and say on standard
// error how many blocks they left out.
//
// The ancillary file is made here. Its first clock fit maps the clock
// readings up to 50000 to 0 seconds or less, the readings after it to
// 1996-01-01 00:00:01 onwards; the second fit maps readings from 100000 on
// to the clock's epoch plus the reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "anc_fixture.hpp"
#include "slice_programs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvtest;

// Seconds of the clock's epoch on the mission's scale.
constexpr double kClockEpoch = 52069705.0;
// The last clock reading that the first fit maps to 0 seconds or less.
constexpr std::uint32_t kLastZeroClock = 50000;

// The ancillary directory of this test, whose table is also loaded into
// this process for the subsets built here.
const fs::path &ancillaryDirectory() {
    static const anc_test::TempDir dir;
    static const bool made = [] {
        anc_test::FileContents contents = anc_test::good_contents(2, 0);
        ccr_entry early{};
        early.start = 0;
        early.end = 100000;
        early.slope = 1.0;
        early.offset = -(kClockEpoch + kLastZeroClock);
        ccr_entry later{};
        later.start = 100000;
        later.end = 4294967295u;
        later.slope = 1.0;
        later.offset = 0.0;
        for (ccr_entry *c : {&early, &later}) {
            c->cdh = 1;
            c->year = 1997;
            c->doy = 237;
            contents.ccr_records.push_back(*c);
        }
        if (!anc_test::write_ancillary(dir.file("OrvAncillaryData"), contents)) return false;
        useAncillaryDirectory(dir.path());
        return true;
    }();
    EXPECT_TRUE(made) << "cannot write the ancillary file";
    return sharedAncillaryDirectory();
}

struct Workspace {
    explicit Workspace(const Program &p) : program(p), level0(tmp.path() / "level0.dat") {
        base = tmp.path() / "data" / "l1" / program.instrument;
        fs::create_directories(base);
    }
    RunOptions options() const {
        RunOptions o;
        o.args = {level0.string()};
        o.env = {{"ORV_DATA", ancillaryDirectory().string()}, {program.baseVariable, base.string()}};
        return o;
    }

    const Program &program;
    TempDir tmp;
    fs::path level0;
    fs::path base;
};

// Writes a Level-0 file of n blocks, clocks from 200000 in steps of 2 (one
// block every two seconds), with the clocks of some blocks replaced.
Level0File makeFile(const fs::path &file, std::size_t n, const std::map<std::size_t, std::uint32_t> &clocks) {
    makeLevel0(file, {"--blocks", std::to_string(n), "--clock-start", "200000", "--clock-step", "2"});
    Bytes bytes = readFile(file);
    const std::size_t header = splitLevel0(bytes).header.size();
    for (const auto &[index, clock] : clocks) {
        std::uint8_t *at = bytes.data() + header + index * 854 + 6;
        at[0] = static_cast<std::uint8_t>(clock >> 24);
        at[1] = static_cast<std::uint8_t>(clock >> 16);
        at[2] = static_cast<std::uint8_t>(clock >> 8);
        at[3] = static_cast<std::uint8_t>(clock);
    }
    writeFile(file, bytes);
    return splitLevel0(bytes);
}

std::uint32_t clockOf(const Bytes &block) {
    return std::uint32_t{block[6]} << 24 | std::uint32_t{block[7]} << 16 | std::uint32_t{block[8]} << 8 | block[9];
}

// The blocks of a day in these files all have distinct seconds, so each
// daily file must be its header and the day's subsets sorted by seconds,
// with no side file.
void expectDailyFiles(const Program &p, const fs::path &base, const std::vector<Bytes> &filed) {
    std::map<std::string, std::map<std::uint32_t, Bytes>> days;
    for (const Bytes &block : filed) {
        const Bytes subset = p.subsetOf(block);
        const std::uint32_t seconds = secondsOfSubset(subset);
        ASSERT_NE(seconds, 0u);
        const Utc u = utcOf(seconds);
        char day[16];
        std::snprintf(day, sizeof day, "%04d.%02d.%02d", u.year, u.month, u.day);
        ASSERT_TRUE(days[day].emplace(seconds, subset).second) << "seconds " << seconds << " twice";
    }
    std::map<std::string, Bytes> expected;
    for (const auto &[day, subsets] : days) {
        Bytes content(32, 0);
        const std::uint32_t header[2] = {0x00010203u, p.dataTypeId};
        std::memcpy(content.data(), header, sizeof header);
        for (const auto &[seconds, subset] : subsets) content.insert(content.end(), subset.begin(), subset.end());
        expected[day.substr(0, 7) + "/" + day + "/l1." + p.instrument + "." + day + ".sub"] = content;
    }
    std::map<std::string, Bytes> found;
    for (const std::string &f : filesBelow(base)) found[f] = readFile(base / f);
    EXPECT_EQ(found.size(), expected.size());
    for (const auto &[file, content] : expected) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(found.count(file));
        EXPECT_EQ(found[file].size(), content.size());
        EXPECT_TRUE(found[file] == content);
    }
}

struct Case {
    const char *what;
    std::size_t blocks;
    std::map<std::size_t, std::uint32_t> clocks; // block index -> clock
};

// Clock `first` + i for the blocks from..to (both included).
std::map<std::size_t, std::uint32_t> clockRun(std::size_t from, std::size_t to, std::uint32_t first) {
    std::map<std::size_t, std::uint32_t> clocks;
    for (std::size_t i = from; i <= to; ++i) clocks[i] = first + static_cast<std::uint32_t>(i - from);
    return clocks;
}

std::map<std::size_t, std::uint32_t> merged(std::initializer_list<std::map<std::size_t, std::uint32_t>> parts) {
    std::map<std::size_t, std::uint32_t> all;
    for (const auto &part : parts) all.insert(part.begin(), part.end());
    return all;
}

// Blocks 0 to 9 are filed, 10 to 15 are not (15 lands exactly on the
// epoch), 16 is filed at 1996-01-01 00:00:01, so the 1000th filed subset is
// block 1005; 1006 to 1049 would start the second group and 2049 would end
// it. 51 blocks are left out and the last group holds 549 subsets.
const Case kMiddleAndBoundary{"middle_and_boundary", 2600,
                              merged({clockRun(10, 14, 1000),
                                      {{15, kLastZeroClock}, {16, kLastZeroClock + 1}},
                                      clockRun(1006, 1049, 0),
                                      {{2049, 40000}}})};

const Case kCases[] = {
    kMiddleAndBoundary,
    // The left-out blocks come after a full group: no partial group is
    // handed over, so no count is printed.
    {"after_whole_group", 1007, clockRun(1000, 1006, 7)},
    {"first_block", 3, {{0, 0}}},
    {"every_block", 3, clockRun(0, 2, 49998)},
    // One second after the epoch is filed like any other time.
    {"none", 4, {{1, kLastZeroClock + 1}}},
};

std::string countMessage(std::size_t n) { return "Number of subsets written: " + std::to_string(n) + "\n"; }

std::string notFiledMessage(const Program &p, std::size_t n) {
    return std::string(p.name) + ": " + std::to_string(n) + " blocks with time 0 not filed\n";
}

// Splits blocks into those that must be filed and the count of those that
// must not: the fit gives a block with a clock up to kLastZeroClock a time
// at or before the epoch.
std::vector<Bytes> filedBlocks(const std::vector<Bytes> &blocks, std::size_t &leftOut) {
    std::vector<Bytes> filed;
    leftOut = 0;
    for (const Bytes &block : blocks) {
        if (clockOf(block) <= kLastZeroClock) {
            ++leftOut;
        } else {
            filed.push_back(block);
        }
    }
    return filed;
}

class TimeZero : public ::testing::TestWithParam<const Program *> {};

TEST_P(TimeZero, BlocksOfTimeZeroAreLeftOutAndCounted) {
    const Program &p = *GetParam();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        Workspace w(p);
        const Level0File l0 = makeFile(w.level0, c.blocks, c.clocks);
        ASSERT_EQ(l0.blocks.size(), c.blocks);
        std::size_t leftOut = 0;
        const std::vector<Bytes> filed = filedBlocks(l0.blocks, leftOut);
        EXPECT_EQ(leftOut, static_cast<std::size_t>(std::count_if(
                               c.clocks.begin(), c.clocks.end(),
                               [](const auto &entry) { return entry.second <= kLastZeroClock; })));

        const RunResult r = run(p.path, w.options());
        EXPECT_EQ(r.status, 0) << r.err;
        // The count counts every block, and follows a last group of fewer
        // than 1000 filed subsets.
        EXPECT_EQ(r.out, filed.size() % 1000 != 0 ? countMessage(c.blocks) : "");
        EXPECT_EQ(r.err, leftOut > 0 ? notFiledMessage(p, leftOut) : "");
        expectDailyFiles(p, w.base, filed);
    }
}

// The example of the middle and the boundary, in figures.
TEST_P(TimeZero, FiftyOneOfTwentySixHundred) {
    const Program &p = *GetParam();
    Workspace w(p);
    makeFile(w.level0, kMiddleAndBoundary.blocks, kMiddleAndBoundary.clocks);
    const RunResult r = run(p.path, w.options());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Number of subsets written: 2600\n");
    EXPECT_EQ(r.err, std::string(p.name) + ": 51 blocks with time 0 not filed\n");
    std::size_t records = 0;
    for (const std::string &f : filesBelow(w.base)) records += (fs::file_size(w.base / f) - 32) / p.recordSize;
    EXPECT_EQ(records, 2549u);
}

// A read error files what was read, then reports the left-out blocks
// before the read error.
TEST_P(TimeZero, ReadErrorReportsLeftOutBlocksFirst) {
    const Program &p = *GetParam();
    Workspace w(p);
    const Level0File l0 = makeFile(w.level0, kMiddleAndBoundary.blocks, kMiddleAndBoundary.clocks);
    constexpr std::size_t kRead = 1500;
    RunOptions o = w.options();
    o.failReadPath = w.level0;
    o.failReadAt = static_cast<long long>(l0.header.size() + kRead * 854 + 100);
    const RunResult r = run(p.path, o);
    EXPECT_EQ(r.status, 1);
    // 50 of the first 1500 blocks are left out: the last group holds 450.
    EXPECT_EQ(r.out, countMessage(kRead));
    const std::string first = notFiledMessage(p, 50);
    ASSERT_EQ(r.err.substr(0, first.size()), first) << r.err;
    const std::string second = r.err.substr(first.size());
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1) << r.err;
    EXPECT_NE(second.find(w.level0.string()), std::string::npos) << r.err;
    EXPECT_NE(second.find(std::strerror(EIO)), std::string::npos) << r.err;
    std::size_t leftOut = 0;
    const std::vector<Bytes> filed =
        filedBlocks(std::vector<Bytes>(l0.blocks.begin(), l0.blocks.begin() + kRead), leftOut);
    EXPECT_EQ(leftOut, 50u);
    expectDailyFiles(p, w.base, filed);
}

INSTANTIATE_TEST_SUITE_P(Programs, TimeZero, ::testing::ValuesIn(kPrograms),
                         [](const auto &info) { return std::string(info.param->name); });

} // namespace
