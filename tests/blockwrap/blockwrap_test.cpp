// End-to-end runs of blockwrap on Level-0 streams from orv_sample. The
// output is compared byte for byte with GSE records built here from the
// blocks of the stream, with the clock table loaded into this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "drivers_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvtest;

// Input and surroundings of one run. tmp must stay declared before level0, since members are
// initialised in declaration order and level0 takes its path from tmp. Nothing creates the file
// here: each test writes level0 before it runs the program.
struct Workspace {
    TempDir tmp;
    fs::path level0 = tmp.path() / "level0.dat";

    // Settings of a normal run. Tests that need another input, environment or output take this
    // value and change just that part.
    RunOptions options() const {
        RunOptions o;
        o.env = {{"ORV_DATA", sharedAncillaryDirectory().string()}};
        o.stdinFile = level0;
        return o;
    }
    RunResult wrap() const { return run(ORV_BLOCKWRAP, options()); }
};

// Works out the clock reading of each block from bytes 6 to 9, most significant byte first: 01 C9
// C3 80 gives 30000000. The bytes are widened to unsigned before the shift, as a first byte of
// 0x80 or more would otherwise reach the sign bit of an int. No blocks give an empty stream, which
// the tests with no records rely on.
Bytes expectedStream(const std::vector<Bytes> &blocks) {
    Bytes stream;
    for (const Bytes &block : blocks) {
        const std::uint32_t clock = (std::uint32_t{block[6]} << 24) | (std::uint32_t{block[7]} << 16) |
                                    (std::uint32_t{block[8]} << 8) | block[9];
        const Bytes record = expectedGseRecord(block, stampOfClock(clock));
        stream.insert(stream.end(), record.begin(), record.end());
    }
    return stream;
}

Bytes asBytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

// True for exactly one line ended by its newline. The empty test comes first because back() on an
// empty string is undefined.
bool oneLine(const std::string &text) {
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

// Sample blocks: clock readings from 30000000 on, 7 ticks apart, whose times
// run over several minutes.
std::vector<std::string> sampleOptions(std::size_t n) {
    return {"--blocks", std::to_string(n), "--clock-start", "30000000", "--clock-step", "7"};
}

// The record builder of these tests against the record layout's own
// examples: sync pattern, the two 92s, BCD day of year and year, time of day
// in 10 ms units, days since 1958-01-01 and milliseconds of the day.
TEST(BlockwrapRecords, ExpectedRecordsMatchKnownTimes) {
    // A non-zero fill, so that a record whose block was left out or misplaced cannot pass the
    // comparison at offset 134.
    const Bytes block(854, 0xA5);
    // Seconds count from 1996-01-01 and include the leap second at the end of June 1997.
    // 1998-03-15 12:34:56 is 804 days and 45296 s, or 69510896, plus that one second. The last
    // case lies before it: 366 * 86400 - 1 = 31622399. Times of day are cut, not rounded:
    // 45296.789012 s gives 4529678 (45 1E 0E) in 10 ms units, and 23:59:59.999999 gives 8639999,
    // where rounding would reach the next day.
    const struct {
        Stamp stamp;
        std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> fields;
    } cases[] = {
        {{69510897, 789012}, // 1998-03-15 12:34:56.789012
         {{0, {0xFE, 0x6B, 0x28, 0x40}},
          {8, {0x5C}},
          {14, {0x00, 0x74}},
          {16, {0x45, 0x1E, 0x0E}},
          {20, {0x19, 0x98}},
          {62, {0x5C}},
          {66, {0x39, 0x5B}},
          {68, {0x02, 0xB3, 0x2C, 0x95}}}},
        {{0, 0}, {{14, {0x00, 0x01}}, {16, {0, 0, 0}}, {20, {0x19, 0x96}}, {66, {0x36, 0x37}}, {68, {0, 0, 0, 0}}}},
        {{31622399, 999999}, // 1996-12-31 23:59:59.999999
         {{14, {0x03, 0x66}}, {16, {0x83, 0xD5, 0xFF}}, {66, {0x37, 0xA4}}, {68, {0x05, 0x26, 0x5B, 0xFF}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stamp.seconds);
        const Bytes r = expectedGseRecord(block, c.stamp);
        // Has to stop the test on failure, because the slices and the block comparison below index
        // into the record without a check of their own.
        ASSERT_EQ(r.size(), 1122u);
        for (const auto &[offset, bytes] : c.fields) {
            EXPECT_EQ(Bytes(r.begin() + static_cast<std::ptrdiff_t>(offset),
                            r.begin() + static_cast<std::ptrdiff_t>(offset + bytes.size())),
                      bytes)
                << "offset " << offset;
        }
        // The block takes bytes 134 to 987 of the record.
        EXPECT_TRUE(std::equal(block.begin(), block.end(), r.begin() + 134));
    }
}

// Clock 0 is the clock's epoch, 1997-08-25 15:48:24 UTC: the first range
// of the sample clock table starts there with offset 0.
TEST(Blockwrap, ClockZeroGivesTheClockEpochInTheRecord) {
    Workspace w;
    makeLevel0(w.level0, {"--blocks", "1", "--clock-start", "0"});
    const RunResult r = w.wrap();
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 1122u);
    const Bytes out = asBytes(r.out);
    const Bytes block = splitLevel0(readFile(w.level0)).blocks.at(0);
    // Built by hand and not with expectedGseRecord, so this test does not depend on the builder.
    // Every byte outside the block and the listed fields must be zero.
    Bytes expected(1122, 0);
    std::copy(block.begin(), block.end(), expected.begin() + 134);
    // Worked from the epoch: 25 August is day 237 (02 37); 15:48:24 is 56904 s, so 5690400 units
    // of 10 ms (56 D4 20) and 56904000 ms (03 64 49 40); the day is 14481 days after 1958-01-01
    // (38 91).
    const std::pair<std::size_t, std::vector<std::uint8_t>> fields[] = {
        {0, {0xFE, 0x6B, 0x28, 0x40}}, {8, {0x5C}},  {14, {0x02, 0x37}},           {16, {0x56, 0xD4, 0x20}},
        {20, {0x19, 0x97}},           {62, {0x5C}}, {66, {0x38, 0x91}}, {68, {0x03, 0x64, 0x49, 0x40}},
    };
    for (const auto &[offset, bytes] : fields) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    EXPECT_EQ(out, expected);
}

class BlockwrapCounts : public ::testing::TestWithParam<std::size_t> {};

// Whole and partial chunks of 64; every record of every chunk is complete.
TEST_P(BlockwrapCounts, WritesOneRecordPerBlock) {
    Workspace w;
    makeLevel0(w.level0, sampleOptions(GetParam()));
    const Level0File l0 = splitLevel0(readFile(w.level0));
    // Makes sure the sample holds the blocks asked for; with too few, both sides of the last
    // comparison would shrink together and still agree.
    ASSERT_EQ(l0.blocks.size(), GetParam());
    const RunResult r = w.wrap();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(asBytes(r.out), expectedStream(l0.blocks));
}

// The counts sit around the chunk size: a header alone, a single block, one block short of a
// chunk, exactly one chunk, one block over, and two chunks with two blocks left.
INSTANTIATE_TEST_SUITE_P(Blocks, BlockwrapCounts, ::testing::Values(0u, 1u, 63u, 64u, 65u, 130u));

TEST(Blockwrap, HeaderLengthFollowsOptionAndCount) {
    const struct {
        int option, count;
    } cases[] = {{2, 0}, {3, 255}, {2, 255}, {3, 0}};
    for (const auto c : cases) {
        SCOPED_TRACE("option " + std::to_string(c.option) + " count " + std::to_string(c.count));
        Workspace w;
        std::vector<std::string> options = sampleOptions(70);
        options.insert(options.end(), {"--option", std::to_string(c.option), "--count", std::to_string(c.count)});
        makeLevel0(w.level0, options);
        const Level0File l0 = splitLevel0(readFile(w.level0));
        // Option 2 has 2 bytes for each count and option 3 has 4, after 46 fixed bytes: a count of
        // 255 gives 556 and 1066. A wrong length would shift every block that follows, so the
        // record comparison below checks the program's own reckoning.
        ASSERT_EQ(l0.header.size(), c.option == 2 ? 46u + 2u * c.count : 46u + 4u * c.count);
        const RunResult r = w.wrap();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(asBytes(r.out), expectedStream(l0.blocks));
    }
}

TEST(Blockwrap, TrailingPartOfABlockIsDropped) {
    // From a single byte to one byte less than a block of 854. The 65 blocks put the remainder
    // behind a chunk that is itself partial. Dropping it is no error: the status is 0 and nothing
    // is reported.
    for (const int partial : {1, 500, 853}) {
        SCOPED_TRACE("partial " + std::to_string(partial));
        Workspace w;
        std::vector<std::string> options = sampleOptions(65);
        options.insert(options.end(), {"--partial", std::to_string(partial)});
        makeLevel0(w.level0, options);
        const Level0File l0 = splitLevel0(readFile(w.level0));
        ASSERT_EQ(l0.blocks.size(), 65u);
        const RunResult r = w.wrap();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(asBytes(r.out), expectedStream(l0.blocks));
    }
}

// A pipe that delivers the stream in small pieces gives the same records.
TEST(Blockwrap, StreamThroughAPipeInSmallPieces) {
    Workspace w;
    std::vector<std::string> options = sampleOptions(130);
    options.insert(options.end(), {"--partial", "300"});
    makeLevel0(w.level0, options);
    const Bytes file = readFile(w.level0);
    const Bytes expected = expectedStream(splitLevel0(file).blocks);
    // Single bytes split every field. Pieces of 100 do not divide 854, so block boundaries fall at
    // changing places within a piece.
    for (const std::size_t piece : {1u, 100u}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        RunOptions o = w.options();
        o.stdinFile.reset();
        o.stdinBytes = file;
        o.pieceSize = piece;
        const RunResult r = run(ORV_BLOCKWRAP, o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(asBytes(r.out), expected);
    }
}

TEST(Blockwrap, InvalidOptionIsReportedAndNoRecordWritten) {
    for (const int option : {0, 1, 4, 255}) {
        SCOPED_TRACE("option " + std::to_string(option));
        Workspace w;
        makeLevel0(w.level0, {"--blocks", "10", "--option", std::to_string(option)});
        // The message goes to standard output, where records would otherwise go, and the status
        // stays 0, so a caller can tell this case only by the text.
        const RunResult r = w.wrap();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "blockwrap - Selected option is not valid: " + std::to_string(option) + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(Blockwrap, HeaderEndingEarlyYieldsNoRecord) {
    Workspace w;
    makeLevel0(w.level0, {"--blocks", "0", "--option", "3", "--count", "10"});
    Bytes file = readFile(w.level0);
    // Option 3 with count 10 needs 86 bytes of header. 40 bytes are just enough to pass the
    // start-up check, so the run ends quietly, whereas 39 bytes are a start-up failure.
    file.resize(40);
    writeFile(w.level0, file);
    const RunResult r = w.wrap();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// The loader fails before anything is read: the offset of the standard
// input that this process shares with the program stays at 0.
TEST(Blockwrap, LoaderFailureComesBeforeAnyInputIsRead) {
    Workspace w;
    TempDir noAncillary;
    // Option 7 is not valid either, so the empty output below also shows that the loader fails
    // before the option is judged.
    makeLevel0(w.level0, {"--blocks", "10", "--option", "7"});
    const int fd = open(w.level0.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    RunOptions o = w.options();
    o.stdinFile.reset();
    o.stdinFd = fd;
    o.env["ORV_DATA"] = noAncillary.path().string();
    const RunResult r = run(ORV_BLOCKWRAP, o);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Hopen: could not open ancil hdf file " + (noAncillary.path() / "OrvAncillaryData").string() +
                         "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // The descriptor given to the program shares its file offset with this one, so any byte it had
    // read would show here.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
    close(fd);
}

TEST(Blockwrap, StartUpFailuresEndWithOneLineAndStatus1) {
    Workspace w;
    makeLevel0(w.level0, {"--blocks", "3"});
    const fs::path shortInput = w.tmp.path() / "short.dat";
    Bytes probe(39, 0);
    probe[38] = 2; // an option in reach, but the header is one byte short
    writeFile(shortInput, probe);
    const fs::path emptyInput = w.tmp.path() / "empty.dat";
    writeFile(emptyInput, {});

    // These failures give status 1, unlike a failing ancillary loader, which gives 255. Empty
    // input is reported like input that is one byte too short: both messages name the 40 bytes
    // needed.
    const struct {
        const char *what;
        fs::path input;
        bool unsetData;
        const char *mentions;
    } cases[] = {
        {"ORV_DATA unset", w.level0, true, "ORV_DATA"},
        {"39 bytes", shortInput, false, "40"},
        {"no input", emptyInput, false, "40"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions o = w.options();
        o.stdinFile = c.input;
        if (c.unsetData) o.env["ORV_DATA"] = std::nullopt;
        const RunResult r = run(ORV_BLOCKWRAP, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(Blockwrap, AncillaryDirectoryOfAnyLength) {
    Workspace w;
    // Two components of 200 characters make a path of over 400 while each name stays below the
    // usual limit of 255 for one component.
    const fs::path deep = w.tmp.path() / std::string(200, 'a') / std::string(200, 'b');
    fs::create_directories(deep);
    fs::copy_file(sharedAncillaryDirectory() / "OrvAncillaryData", deep / "OrvAncillaryData");
    makeLevel0(w.level0, sampleOptions(5));
    RunOptions o = w.options();
    o.env["ORV_DATA"] = deep.string();
    const RunResult r = run(ORV_BLOCKWRAP, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(asBytes(r.out), expectedStream(splitLevel0(readFile(w.level0)).blocks));
}

TEST(Blockwrap, WriteFailureEndsTheRunWithStatus1) {
    Workspace w;
    makeLevel0(w.level0, sampleOptions(70));
    RunOptions o = w.options();
    // On Linux every write to this device fails with ENOSPC, whose text the error line must carry.
    o.stdoutFile = "/dev/full";
    const RunResult r = run(ORV_BLOCKWRAP, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
}

// A read error: the whole blocks read before it are written, then the run
// fails.
TEST(Blockwrap, ReadErrorWritesWhatWasReadThenFails) {
    const struct {
        std::size_t blocksBefore, extraBytes;
    } cases[] = {{100, 10}, {64, 0}, {0, 853}};
    // The error falls inside the second chunk, exactly between two chunks, and one byte before the
    // first block is whole. In the first case the 36 whole blocks of the unfinished chunk must
    // still come out, and in the last no record at all.
    for (const auto c : cases) {
        SCOPED_TRACE("after " + std::to_string(c.blocksBefore) + " blocks and " + std::to_string(c.extraBytes));
        Workspace w;
        makeLevel0(w.level0, sampleOptions(130));
        const Level0File l0 = splitLevel0(readFile(w.level0));
        RunOptions o = w.options();
        o.failReadPath = w.level0;
        // The failing position counts from the start of the file, so the header length is added to
        // the blocks and the extra bytes.
        o.failReadAt = static_cast<long long>(l0.header.size() + c.blocksBefore * 854 + c.extraBytes);
        const RunResult r = run(ORV_BLOCKWRAP, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(std::strerror(EIO)), std::string::npos) << r.err;
        EXPECT_EQ(asBytes(r.out),
                  expectedStream(std::vector<Bytes>(
                      l0.blocks.begin(), l0.blocks.begin() + static_cast<std::ptrdiff_t>(c.blocksBefore))));
    }
}

TEST(Blockwrap, ReadErrorInTheHeaderWritesNothing) {
    // Before the first byte, within the first 40 bytes, and after them but short of the smallest
    // header of 46. Unlike a header that merely ends early, a read error here gives status 1.
    for (const long long at : {0LL, 20LL, 45LL}) {
        SCOPED_TRACE("failing at byte " + std::to_string(at));
        Workspace w;
        makeLevel0(w.level0, sampleOptions(10));
        RunOptions o = w.options();
        o.failReadPath = w.level0;
        o.failReadAt = at;
        const RunResult r = run(ORV_BLOCKWRAP, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(std::strerror(EIO)), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
