// End-to-end runs of pimslice and kvelslice on Level-0 files from
// orv_sample. The daily files are checked against subsets built here from
// the blocks of the file, with the clock table loaded into this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "slice_programs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvtest;

// Supplies the test name suffix for the suites that have the program as their only parameter;
// gtest requires these names to be unique.
std::string programName(const ::testing::TestParamInfo<const Program *> &info) { return info.param->name; }

// A temporary tree: the Level-0 file and the base directory <tmp>/data/l1/<instrument>.
struct Workspace {
    // Members are initialised in the order of their declaration, so tmp must stay declared before
    // level0, whose path is made from it. The Program is held by reference and must outlive the
    // workspace.
    explicit Workspace(const Program &p) : program(p), level0(tmp.path() / "level0.dat") {
        base = tmp.path() / "data" / "l1" / program.instrument;
        fs::create_directories(base);
    }
    // Every run needs the ancillary directory and the program's own base variable. Tests that
    // provoke a failure take these options and change single entries before calling run().
    RunOptions options(std::vector<std::string> args) const {
        RunOptions o;
        o.args = std::move(args);
        o.env = {{"ORV_DATA", sharedAncillaryDirectory().string()}, {program.baseVariable, base.string()}};
        return o;
    }
    RunResult slice() const { return run(program.path, options({level0.string()})); }

    const Program &program;
    TempDir tmp;
    fs::path level0;
    fs::path base;
};

// Clock step of the test files: two ticks keep the subsets' seconds apart
// (the clock fits' slopes lie within 1e-5 of 1).
constexpr std::uint32_t kStep = 2;

// Writes a file of n blocks whose times cross a UTC midnight halfway.
void makeCrossingMidnight(const fs::path &file, std::size_t n, std::vector<std::string> extra = {}) {
    // Worked out on the first call and then kept, since the midnight after the default clock is
    // the same for every file.
    static const std::uint32_t midnightClock = [] {
        const std::uint32_t firstClockOfDefaults = 100000;
        return clockAtOrAfter(nextMidnight(stampOfClock(firstClockOfDefaults).seconds));
    }();
    // Block n / 2 falls on the midnight clock. With n = 70 the start lies 70 ticks earlier, so
    // blocks 0 to 34 belong to the first day and 35 to 69 to the second. With n = 1 the single
    // block is at midnight and only one day occurs.
    const std::uint32_t start = midnightClock - static_cast<std::uint32_t>(n / 2) * kStep;
    std::vector<std::string> options{"--blocks", std::to_string(n), "--clock-start", std::to_string(start),
                                     "--clock-step", std::to_string(kStep)};
    options.insert(options.end(), extra.begin(), extra.end());
    makeLevel0(file, options);
}

std::string countMessage(std::size_t n) { return "Number of subsets written: " + std::to_string(n) + "\n"; }

bool oneLine(const std::string &text) {
    // The test for empty text must come first, as back() on an empty string is undefined.
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

std::string dayName(std::uint32_t seconds) {
    const Utc u = utcOf(seconds);
    // The name takes 10 characters and the terminator, as in 1998.03.15.
    char name[16];
    std::snprintf(name, sizeof name, "%04d.%02d.%02d", u.year, u.month, u.day);
    return name;
}

// Cuts bytes into whole records from offset on. A shorter rest at the end is left out, so callers
// check the total length themselves; size must be above 0.
std::vector<Bytes> recordsOf(const Bytes &bytes, std::size_t offset, std::size_t size) {
    std::vector<Bytes> records;
    for (std::size_t at = offset; at + size <= bytes.size(); at += size) {
        records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    return records;
}

// Sets of records ordered by length, then byte by byte, in place of
// std::less, whose comparison GCC 12 at -O3 cannot bound and reports as a
// memcmp read past any object (-Wstringop-overread); here the bound of
// memcmp is the size of both records.
struct RecordOrder {
    bool operator()(const Bytes &a, const Bytes &b) const {
        // memcmp is reached only with equal lengths, so it stays within both records. Two records
        // count as the same only when every byte agrees.
        return a.size() != b.size() ? a.size() < b.size() : std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};
using RecordSet = std::set<Bytes, RecordOrder>;

// The daily files below the base must hold, for every day, the subsets of
// the blocks of that day sorted by seconds, one to a second; of several
// differing subsets of one second, the others lie in the ".overlap" file.
void expectDailyFiles(const Program &p, const fs::path &base, const std::vector<Bytes> &blocks) {
    // Day, then second, then the subsets in block order. The maps keep days and seconds ascending,
    // which is the order the daily file is checked against below.
    std::map<std::string, std::map<std::uint32_t, std::vector<Bytes>>> days;
    for (const Bytes &block : blocks) {
        const Bytes subset = p.subsetOf(block);
        days[dayName(secondsOfSubset(subset))][secondsOfSubset(subset)].push_back(subset);
    }
    const std::string prefix = std::string("l1.") + p.instrument + ".";
    std::vector<std::string> expectedFiles;
    for (const auto &[day, seconds] : days) {
        // The path is month, day and file, for instance 1998.03/1998.03.15/ and then the prefix,
        // the day and ".sub".
        const std::string file = day.substr(0, 7) + "/" + day + "/" + prefix + day + ".sub";
        expectedFiles.push_back(file);
        bool overlap = false;
        for (const auto &[second, candidates] : seconds) {
            // The set drops identical copies, so an overlap file is expected only when one second
            // has at least two subsets that differ.
            overlap = overlap || RecordSet(candidates.begin(), candidates.end()).size() > 1;
        }
        if (overlap) expectedFiles.push_back(file + ".overlap");
    }
    std::sort(expectedFiles.begin(), expectedFiles.end());
    // Compares the complete list, so a stray file fails the test too. ASSERT leaves this function
    // at once, since the files are opened by these names below.
    ASSERT_EQ(filesBelow(base), expectedFiles);

    for (const auto &[day, seconds] : days) {
        const std::string file = day.substr(0, 7) + "/" + day + "/" + prefix + day + ".sub";
        SCOPED_TRACE(file);
        const Bytes content = readFile(base / file);
        // A 32-byte header, then one record per second. This check also keeps the iterator in the
        // loop below from running past the end of seconds.
        ASSERT_EQ(content.size(), 32 + seconds.size() * p.recordSize);
        std::uint32_t header[2];
        std::memcpy(header, content.data(), 8);
        EXPECT_EQ(header[0], 0x00010203u);
        EXPECT_EQ(header[1], p.dataTypeId);
        // Bytes 8 to 31, the rest of the header after its two words, must be zero.
        EXPECT_TRUE(std::all_of(content.begin() + 8, content.begin() + 32, [](std::uint8_t b) { return b == 0; }));

        std::map<std::uint32_t, RecordSet> found; // kept and overlap records of each second
        // Moves on with each record, so a missing, repeated or misplaced second fails at the first
        // record that differs.
        auto second = seconds.begin();
        for (const Bytes &record : recordsOf(content, 32, p.recordSize)) {
            ASSERT_EQ(secondsOfSubset(record), second->first);
            const auto &candidates = second->second;
            // Any subset of that second may be the one kept; the test doesn't lay down which.
            EXPECT_NE(std::find(candidates.begin(), candidates.end(), record), candidates.end());
            found[second->first].insert(record);
            ++second;
        }
        if (fs::exists(base / (file + ".overlap"))) {
            const Bytes overlap = readFile(base / (file + ".overlap"));
            ASSERT_EQ(overlap.size() % p.recordSize, 0u);
            // The overlap file has no header, so its records start at offset 0.
            for (const Bytes &record : recordsOf(overlap, 0, p.recordSize)) {
                ASSERT_TRUE(seconds.count(secondsOfSubset(record)));
                found[secondsOfSubset(record)].insert(record);
            }
        }
        for (const auto &[s, candidates] : seconds) {
            // Kept and overlap records together must be exactly the different subsets of the
            // second: none lost, none invented. A second without any record gives an empty set
            // here and fails.
            EXPECT_EQ(found[s], RecordSet(candidates.begin(), candidates.end())) << "second " << s;
        }
    }
}

// Contents by relative path, so that comparing two snapshots shows added, removed and changed
// files alike.
std::map<std::string, Bytes> snapshot(const fs::path &base) {
    std::map<std::string, Bytes> files;
    for (const std::string &f : filesBelow(base)) files[f] = readFile(base / f);
    return files;
}

// --- Whole runs over the block counts that matter to the grouping ---------

class SliceCounts : public ::testing::TestWithParam<std::tuple<const Program *, std::size_t>> {};

TEST_P(SliceCounts, FilesEverySubsetAndASecondRunChangesNothing) {
    const auto [program, n] = GetParam();
    Workspace w(*program);
    makeCrossingMidnight(w.level0, n);
    const Level0File l0 = splitLevel0(readFile(w.level0));
    // Makes sure that the input has the intended block count before the program is judged by it.
    ASSERT_EQ(l0.blocks.size(), n);

    const RunResult first = w.slice();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // The count comes only after a partial last group.
    EXPECT_EQ(first.out, n % 1000 != 0 ? countMessage(n) : "");
    expectDailyFiles(*program, w.base, l0.blocks);
    if (n >= 2) {
        // One daily file on each side of midnight, and no overlap file because the clock step
        // keeps the seconds apart.
        EXPECT_EQ(filesBelow(w.base).size(), 2u) << "the blocks cross midnight";
    }

    const auto before = snapshot(w.base);
    const RunResult second = w.slice();
    EXPECT_EQ(second.status, 0) << second.err;
    // The count covers subsets handed over, so it is the same although the second run adds nothing
    // to the files.
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(snapshot(w.base), before);
}

// 1024 and 8000 blocks fill whole chunks of 64; 8000 is also whole groups.
INSTANTIATE_TEST_SUITE_P(Counts, SliceCounts,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::Values(0u, 1u, 999u, 1000u, 1001u, 1024u, 2000u, 8000u)),
                         [](const auto &info) {
                             // Both parameters go into the name, for example pimslice_1000,
                             // because either alone would repeat.
                             return std::string(std::get<0>(info.param)->name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// --- Header and trailing bytes --------------------------------------------

class SliceProgram : public ::testing::TestWithParam<const Program *> {};

TEST_P(SliceProgram, HeaderLengthFollowsOptionAndCount) {
    const struct {
        int option, count;
    } cases[] = {{2, 0}, {3, 255}, {2, 255}, {3, 0}};
    for (const auto c : cases) {
        SCOPED_TRACE("option " + std::to_string(c.option) + " count " + std::to_string(c.count));
        // A new workspace for each case, so that files of one case can't satisfy or upset the
        // next.
        Workspace w(*GetParam());
        makeCrossingMidnight(w.level0, 70, {"--option", std::to_string(c.option), "--count", std::to_string(c.count)});
        const Level0File l0 = splitLevel0(readFile(w.level0));
        // The entries after the fixed 46 bytes take 2 bytes each for option 2 and 4 for option 3:
        // 255 of them make a header of 556 or 1066 bytes.
        ASSERT_EQ(l0.header.size(), c.option == 2 ? 46u + 2u * c.count : 46u + 4u * c.count);
        const RunResult r = w.slice();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, countMessage(70));
        expectDailyFiles(*GetParam(), w.base, l0.blocks);
    }
}

TEST_P(SliceProgram, TrailingPartOfABlockIsIgnored) {
    // The shortest and the longest incomplete block, a block being 854 bytes.
    for (const int partial : {1, 853}) {
        SCOPED_TRACE("partial " + std::to_string(partial));
        Workspace w(*GetParam());
        makeCrossingMidnight(w.level0, 130, {"--partial", std::to_string(partial)});
        const Level0File l0 = splitLevel0(readFile(w.level0));
        ASSERT_EQ(l0.blocks.size(), 130u);
        const RunResult r = w.slice();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, countMessage(130));
        expectDailyFiles(*GetParam(), w.base, l0.blocks);
    }
}

TEST_P(SliceProgram, HeaderEndingEarlyYieldsNoSubset) {
    Workspace w(*GetParam());
    makeLevel0(w.level0, {"--blocks", "0", "--option", "3", "--count", "10"});
    Bytes file = readFile(w.level0);
    // At least 40 bytes must remain, or the run would end in the start-up failure for short files
    // instead of reaching the header's end.
    file.resize(60); // 40 bytes and part of the 46 + 40-byte header
    writeFile(w.level0, file);
    const RunResult r = w.slice();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(filesBelow(w.base).empty());
}

TEST_P(SliceProgram, InvalidOptionIsReportedAndNothingIsFiled) {
    // The neighbours of the valid options 2 and 3 and the largest value of a byte. The report goes
    // to standard output and the status stays 0.
    for (const int option : {0, 1, 4, 255}) {
        SCOPED_TRACE("option " + std::to_string(option));
        Workspace w(*GetParam());
        makeLevel0(w.level0, {"--blocks", "10", "--option", std::to_string(option)});
        const RunResult r = w.slice();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(GetParam()->name) + " - Selected option is not valid: " + std::to_string(option) +
                             "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(filesBelow(w.base).empty());
    }
}

// Every subset is counted, also those of one second that the store drops as
// copies or puts aside: a stopped clock gives all blocks the same second.
TEST_P(SliceProgram, CountIncludesSubsetsOfTheSameSecond) {
    Workspace w(*GetParam());
    makeLevel0(w.level0, {"--blocks", "70", "--clock-start", "500000", "--clock-step", "0"});
    const Level0File l0 = splitLevel0(readFile(w.level0));
    const RunResult r = w.slice();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, countMessage(70));
    // Here one second holds all 70 blocks, so the daily file must have a single record and the
    // other differing subsets must lie in the overlap file.
    expectDailyFiles(*GetParam(), w.base, l0.blocks);
}

// --- Failures before any subset -------------------------------------------

TEST_P(SliceProgram, LoaderFailureComesBeforeTheLevel0File) {
    Workspace w(*GetParam());
    TempDir noAncillary;
    const std::string ancillary = (noAncillary.path() / "OrvAncillaryData").string();
    // Option 7 is invalid and would be reported on standard output if the file were read, so the
    // empty output below shows that the loader failed first.
    makeLevel0(w.level0, {"--blocks", "10", "--option", "7"});
    for (const fs::path &level0 : {w.level0, w.tmp.path() / "missing.dat"}) {
        SCOPED_TRACE(level0);
        RunOptions o = w.options({level0.string()});
        o.env["ORV_DATA"] = noAncillary.path().string();
        const RunResult r = run(GetParam()->path, o);
        // Differs from status 1, with which the programs end on the start-up failures of the next
        // test.
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("Hopen: could not open ancil hdf file " + ancillary + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(level0.string()), std::string::npos) << "the Level-0 file is not touched";
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(filesBelow(w.base).empty());
    }
}

TEST_P(SliceProgram, StartUpFailuresEndWithOneLineAndStatus1) {
    Workspace w(*GetParam());
    const fs::path missing = w.tmp.path() / "missing.dat";
    const fs::path directory = w.tmp.path() / "a-directory";
    fs::create_directory(directory);
    const fs::path shortFile = w.tmp.path() / "short.dat";
    Bytes probe(39, 0);
    probe[38] = 2; // an option in reach, but the header is one byte short
    writeFile(shortFile, probe);
    const fs::path emptyFile = w.tmp.path() / "empty.dat";
    writeFile(emptyFile, {});

    // The second case names a Level-0 file that was never written, yet its one line must mention
    // ORV_DATA: the variable has to be checked before the file is opened.
    const struct {
        const char *what;
        std::vector<std::string> args;
        bool unsetData;
        std::vector<std::string> mentions;
    } cases[] = {
        {"no argument", {}, false, {GetParam()->name}},
        {"ORV_DATA unset", {w.level0.string()}, true, {"ORV_DATA"}},
        {"missing file", {missing.string()}, false, {missing.string(), std::strerror(ENOENT)}},
        {"a directory", {directory.string()}, false, {directory.string(), std::strerror(EISDIR)}},
        {"39 bytes", {shortFile.string()}, false, {shortFile.string(), "40"}},
        {"empty file", {emptyFile.string()}, false, {emptyFile.string(), "40"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions o = w.options(c.args);
        // nullopt stands for an unset variable, which is not the same as an empty one.
        if (c.unsetData) o.env["ORV_DATA"] = std::nullopt;
        const RunResult r = run(GetParam()->path, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        for (const std::string &m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(filesBelow(w.base).empty());
    }
}

TEST_P(SliceProgram, AncillaryDirectoryOfAnyLength) {
    Workspace w(*GetParam());
    // Two parts of 200 characters, since one file name may usually have no more than 255; together
    // the path is longer than 400.
    const fs::path deep = w.tmp.path() / std::string(200, 'a') / std::string(200, 'b');
    fs::create_directories(deep);
    fs::copy_file(sharedAncillaryDirectory() / "OrvAncillaryData", deep / "OrvAncillaryData");
    makeCrossingMidnight(w.level0, 10);
    RunOptions o = w.options({w.level0.string()});
    o.env["ORV_DATA"] = deep.string();
    const RunResult r = run(GetParam()->path, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, countMessage(10));
    expectDailyFiles(*GetParam(), w.base, splitLevel0(readFile(w.level0)).blocks);
}

// --- A read error in the middle of the file -------------------------------

// The blocks read before the failure are filed, then the run fails.
TEST_P(SliceProgram, ReadErrorFilesWhatWasReadThenFails) {
    const struct {
        std::size_t blocksBefore, extraBytes;
    } cases[] = {
        {1500, 100}, // inside a chunk and a group
        {1024, 0},   // at a chunk boundary: the next read fails at once
        {1000, 0},   // after whole groups: nothing left to hand over, no count
    };
    for (const auto c : cases) {
        SCOPED_TRACE("after " + std::to_string(c.blocksBefore) + " blocks and " + std::to_string(c.extraBytes));
        Workspace w(*GetParam());
        makeCrossingMidnight(w.level0, 2000);
        const Level0File l0 = splitLevel0(readFile(w.level0));
        RunOptions o = w.options({w.level0.string()});
        // The read shim compares this text with the resolved path of the open descriptor, so it
        // must be free of symbolic links to match.
        o.failReadPath = w.level0;
        // Blocks are 854 bytes. In the first case reading fails 100 bytes into block 1500, counted
        // from 0, and that part must not be filed.
        o.failReadAt = static_cast<long long>(l0.header.size() + c.blocksBefore * 854 + c.extraBytes);
        const RunResult r = run(GetParam()->path, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.blocksBefore % 1000 != 0 ? countMessage(c.blocksBefore) : "");
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(w.level0.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::strerror(EIO)), std::string::npos) << r.err;
        // Midnight lies at block 1000 of the 2000, so the last case expects a file for the first
        // day only, and the other two expect both days.
        expectDailyFiles(*GetParam(), w.base,
                         std::vector<Bytes>(l0.blocks.begin(),
                                            l0.blocks.begin() + static_cast<std::ptrdiff_t>(c.blocksBefore)));
    }
}

TEST_P(SliceProgram, ReadErrorInTheHeaderFilesNothing) {
    // The very first read, a point within the first 40 bytes, and one past them but a byte before
    // the end of the fixed 46-byte part.
    for (const long long at : {0LL, 20LL, 45LL}) {
        SCOPED_TRACE("failing at byte " + std::to_string(at));
        Workspace w(*GetParam());
        makeCrossingMidnight(w.level0, 10);
        RunOptions o = w.options({w.level0.string()});
        o.failReadPath = w.level0;
        o.failReadAt = at;
        const RunResult r = run(GetParam()->path, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(std::strerror(EIO)), std::string::npos) << r.err;
        EXPECT_TRUE(filesBelow(w.base).empty());
    }
}

// Runs each SliceProgram test once for every entry of kPrograms.
INSTANTIATE_TEST_SUITE_P(Programs, SliceProgram, ::testing::ValuesIn(kPrograms), programName);

} // namespace
