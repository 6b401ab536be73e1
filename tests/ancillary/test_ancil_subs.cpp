// The ancillary tables: the clock conversion on small tables in memory, the
// loader on real files (failures in a child process, with their exact
// standard error and exit status 255), and the files of the sample tool.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anc_fixture.hpp"
#include "ancil_tables.hpp"
#include "orv/ancil_subs.h"

using anc_test::FileContents;
using anc_test::ChildResult;
using anc_test::good_contents;
using anc_test::hdp_output;
using anc_test::load_in_child;
using anc_test::sample_aosr;
using anc_test::sample_ccr;
using anc_test::shell_word;
using anc_test::TempDir;
using anc_test::without_hdf_stack;
using anc_test::write_ancillary;

namespace {

// Puts a clock-correlation table in place for the scope of a test.
class ScopedCcrTable {
public:
    // Points the global table at this object's own vector and remembers the previous pointer and
    // count. An empty vector is installed as a null pointer with count 0, the state the conversion
    // reports as no table loaded.
    explicit ScopedCcrTable(std::vector<ccr_entry> table)
        : table_(std::move(table)), saved_(orv::ancil::cc), saved_count_(orv::ancil::num_rec_ccr) {
        orv::ancil::cc = table_.empty() ? nullptr : table_.data();
        orv::ancil::num_rec_ccr = static_cast<int32_t>(table_.size());
    }
    // Runs before table_ is destroyed, so the globals are back on the old table by the time the
    // vector's storage is freed.
    ~ScopedCcrTable() {
        orv::ancil::cc = saved_;
        orv::ancil::num_rec_ccr = saved_count_;
    }

private:
    std::vector<ccr_entry> table_;
    ccr_entry *saved_;
    int32_t saved_count_;
};

// Leaves cdh, year and doy at zero; the conversion tests set only the limits and the linear fit.
ccr_entry fit(uint32_t start, uint32_t end, double slope, double offset) {
    ccr_entry c{};
    c.start = start;
    c.end = end;
    c.slope = slope;
    c.offset = offset;
    return c;
}

// ---------------------------------------------------------------------------
// Clock conversion
// ---------------------------------------------------------------------------

TEST(ClockConversion, TwoRangeTable) {
    // Each range includes its start but not its end. 1999.5 uses the first fit, while 2000 already
    // uses the second: 2000 x 2 - 5 + 52069705 = 52073700. The gap up to 3000 takes the following
    // range's fit, and readings from 4000 on keep the last one. Below the first start only the
    // epoch constant is added, and -1 comes back as -1.
    ScopedCcrTable table({fit(1000, 2000, 1.0, 10.0), fit(3000, 4000, 2.0, -5.0)});
    const struct {
        double reading, epoch;
    } rows[] = {
        {-1.0, -1.0},          {0.0, 52069705.0},     {999.0, 52070704.0},
        {1000.0, 52070715.0},  {1999.5, 52071714.5},  {2000.0, 52073700.0},
        {2500.0, 52074700.0},  {3999.0, 52077698.0},  {4000.0, 52077700.0},
        {10000.0, 52089700.0},
    };
    // Exact comparison works because the readings, slopes and sums are multiples of 0.5 far below
    // 2^53, which a double holds without rounding.
    for (const auto &row : rows)
        EXPECT_EQ(row.epoch, SCclock_to_ORVepoch(row.reading)) << "reading " << row.reading;
}

TEST(ClockConversion, RangeLimitsCompareUnsigned) {
    // Ranges above 2^31 must not look negative: a signed compare would take
    // the reading as past the first end or before no start.
    ScopedCcrTable table({fit(2147483648u, 3000000000u, 1.0, 100.0),
                          fit(3000000000u, 4294967295u, 0.5, 1500000100.0)});
    // This reading lies 648 below the first start, so no fit applies and the offset of 100 must
    // not appear in the result.
    EXPECT_EQ(2147483000.0 + 52069705.0, SCclock_to_ORVepoch(2147483000.0));
    EXPECT_EQ(2147483648.0 + 100.0 + 52069705.0, SCclock_to_ORVepoch(2147483648.0));
    EXPECT_EQ(2999999999.0 + 100.0 + 52069705.0, SCclock_to_ORVepoch(2999999999.0));
    // The two fits meet here: 3000000000 + 100 and 3000000000 x 0.5 + 1500000100 both give
    // 3000000100.
    EXPECT_EQ(3000000000.0 * 0.5 + 1500000100.0 + 52069705.0, SCclock_to_ORVepoch(3000000000.0));
    // The largest 32-bit reading equals the last end, which is exclusive, so it is past every
    // range and takes the last record's fit.
    EXPECT_EQ(4294967295.0 * 0.5 + 1500000100.0 + 52069705.0, SCclock_to_ORVepoch(4294967295.0));
}

// The slope of 3 and offset of 7 would change both results if the reverse conversion looked at the
// table; it only subtracts 52069705.
TEST(ClockConversion, EpochToClockIgnoresTheTable) {
    ScopedCcrTable table({fit(0, 10, 3.0, 7.0)});
    EXPECT_EQ(0.0, ORVepoch_to_SCclock(52069705.0));
    EXPECT_EQ(100.5, ORVepoch_to_SCclock(52069805.5));
}

TEST(ClockConversionDeathTest, BeforeALoadStops) {
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
    // Status 255 is what the parent sees of an exit code of -1, since only the low eight bits are
    // passed on.
    ScopedCcrTable none({});
    EXPECT_EXIT(SCclock_to_ORVepoch(5.0), testing::ExitedWithCode(255),
                "^SCclock_to_ORVepoch: no clock-correlation table loaded "
                "\\(init_ORVancillary not called or not completed\\)\n$");
}

// ---------------------------------------------------------------------------
// Loader
// ---------------------------------------------------------------------------

TEST(Loader, FailuresEndTheProcessWithTheirMessage) {
    TempDir dir;
    const std::string not_hdf = dir.file("not_hdf");
    std::ofstream(not_hdf) << "plain text, not an HDF4 file\n";

    // good_contents takes the number of attitude/orbit records, then of clock records. Clearing a
    // flag leaves the whole object out, whereas a count of zero alone keeps an empty Vdata. The
    // loader ends with the same message for both, but only a missing Vdata adds the VSfind line.
    FileContents no_aosr = good_contents(0, 2);
    no_aosr.aosr = false;
    FileContents empty_aosr = good_contents(0, 2);
    FileContents no_ccr = good_contents(2, 0);
    no_ccr.ccr = false;
    FileContents empty_ccr = good_contents(2, 0);
    FileContents no_dataset = good_contents(2, 2);
    no_dataset.dataset = false;
    ASSERT_TRUE(write_ancillary(dir.file("no_aosr"), no_aosr));
    ASSERT_TRUE(write_ancillary(dir.file("empty_aosr"), empty_aosr));
    ASSERT_TRUE(write_ancillary(dir.file("no_ccr"), no_ccr));
    ASSERT_TRUE(write_ancillary(dir.file("empty_ccr"), empty_ccr));
    ASSERT_TRUE(write_ancillary(dir.file("no_dataset"), no_dataset));

    const std::string missing = dir.file("missing");
    // These two lines are expected whenever the matrix dataset is missing. They do not stop the
    // opening by themselves: with records present, the failure comes later, when read_aosr needs
    // pri2bdy. The file without attitude/orbit data gives them too, ahead of its VSfind line.
    const std::string no_sds =
        "\nERROR in  hdf_aosr -> init_acc_aosr -> SDnametoindex: Couldn't find attorb_entry_pri2bdy\n"
        "\nERROR in  hdf_aosr -> init_acc_aosr -> SDselect: Couldn't select sds_index1\n";
    struct Case {
        std::string path;
        bool null_path;
        std::string expected;  // standard error without HDF4's error stack
    };
    // In the first row the path is only a placeholder, because null_path makes the loop pass a
    // null pointer. The other rows follow the order in which loading can fail, from opening the
    // file to reading the records.
    const Case cases[] = {
        {"", true, "init_ORVancillary: pass me a filename parameter!\n"},
        {missing, false, "Hopen: could not open ancil hdf file " + missing + "\n"},
        {not_hdf, false, "Hopen: could not open ancil hdf file " + not_hdf + "\n"},
        {dir.file("no_aosr"), false,
         no_sds + "\nERROR in  hdf_aosr -> init_acc_aosr -> VSfind: Found no vdata of specified type.\n"
                  "init_ORVancillary: no aosr data!\n"},
        {dir.file("empty_aosr"), false, "init_ORVancillary: no aosr data!\n"},
        {dir.file("no_ccr"), false,
         "\nERROR in  hdf_ccr -> init_acc_ccr -> VSfind: Found no vdata of specified type.\n"
         "init_ORVancillary: no ccr data!\n"},
        {dir.file("empty_ccr"), false, "init_ORVancillary: no ccr data!\n"},
        {dir.file("no_dataset"), false,
         no_sds + "\nERROR in  hdf_aosr -> read_aosr -> SDreaddata: Couldn't read pri2bdy\n"
                  "init_ORVancillary: aosr table read failed!\n"},
    };
    for (const Case &c : cases) {
        // A failed load ends its process, so each case gets a child. HDF4's own error stack is cut
        // from the captured text before the comparison, leaving the messages of the loader and
        // record modules.
        const ChildResult r = load_in_child(c.null_path ? nullptr : c.path.c_str());
        EXPECT_EQ(255, r.status) << c.path;
        EXPECT_EQ(c.expected, without_hdf_stack(r.stderr_text)) << c.path;
    }
}

// Records compared field by field (a table's padding bytes are not fields).
bool same_fields(const attorb_entry &a, const attorb_entry &b) {
    // Packing drops the padding, so the byte comparison sees fields only. The matrix is compared
    // separately because the packed record does not hold it; it is stored in its own dataset.
    // Comparing bytes also tells 0.0 from -0.0.
    unsigned char pa[AOSR_PACKED_SIZE], pb[AOSR_PACKED_SIZE];
    pack_aosr(pa, &a);
    pack_aosr(pb, &b);
    return std::memcmp(pa, pb, sizeof pa) == 0 &&
           std::memcmp(a.pri2bdy, b.pri2bdy, sizeof a.pri2bdy) == 0;
}

bool same_fields(const ccr_entry &a, const ccr_entry &b) {
    return a.start == b.start && a.end == b.end && a.slope == b.slope && a.offset == b.offset &&
           a.cdh == b.cdh && a.year == b.year && a.doy == b.doy;
}

// Loads a good file, compares the tables with what was written and calls
// the loader twice more; the result names the first check that failed.
int load_and_check(const std::string &path, const FileContents &contents) {
    // Runs in a death-test child, where a failed expectation would not be counted by the parent.
    // The number of the failed check therefore becomes the exit code, and 0 means that all of them
    // passed.
    if (init_ORVancillary(path.c_str()) != 0) return 1;
    if (orv::ancil::num_rec_aosr != 3 || orv::ancil::num_rec_ccr != 4) return 2;
    for (int n = 0; n < 3; ++n)
        if (!same_fields(contents.aosr_records[n], orv::ancil::ao[n])) return 3;
    for (int n = 0; n < 4; ++n)
        if (!same_fields(contents.ccr_records[n], orv::ancil::cc[n])) return 4;
    // sample_ccr(0) starts at 2147483000: a reading there takes its fit.
    if (SCclock_to_ORVepoch(2147483000.0) != 2147483000.0 + 52069705.0) return 5;
    // Keeping the pointer shows that later calls neither replace the table nor allocate it again.
    const attorb_entry *table = orv::ancil::ao;
    // Once the tables are loaded, a null path and a nonexistent one both return 0, so the loader
    // must test for an earlier load before it looks at its argument.
    if (init_ORVancillary(nullptr) != 0 || init_ORVancillary("/no/such/file") != 0) return 6;
    if (table != orv::ancil::ao || orv::ancil::num_rec_aosr != 3) return 7;
    return 0;
}

// Loading happens in the child only, so the parent's global tables stay as they were for the tests
// that follow.
TEST(LoaderDeathTest, LoadsTheTablesOnceOnly) {
    TempDir dir;
    const FileContents contents = good_contents(3, 4);
    ASSERT_TRUE(write_ancillary(dir.file("anc"), contents));
    // Exit code 0: every check passed; the two later calls print the notice.
    EXPECT_EXIT(std::exit(load_and_check(dir.file("anc"), contents)), testing::ExitedWithCode(0),
                "^init_ORVancillary: please call me just once\\.\\.\\.continuing\n"
                "init_ORVancillary: please call me just once\\.\\.\\.continuing\n$");
}

// ---------------------------------------------------------------------------
// Sample-data tool
// ---------------------------------------------------------------------------

// The sample tool's command line with ARGUMENTS, whose paths the caller
// quotes with shell_word.
std::string tool_command(const std::string &arguments) {
    // The arguments reach the shell as they stand, which lets callers append redirections such as
    // "> file". A path with spaces or quotes must therefore be quoted first.
    return shell_word(ORV_SAMPLE_TOOL) + " " + arguments;
}

// A file that cannot be opened yields an empty vector, so callers check the size before indexing.
std::vector<unsigned char> slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SampleTool, AncillaryFileLoadsWithContinuousClockRanges) {
    TempDir dir;
    const std::string make = tool_command("ancillary " + shell_word(dir.path().string()) + " --seed 7");
    ASSERT_EQ(0, std::system(make.c_str()));
    const std::string path = dir.file("OrvAncillaryData");
    // The child load shows that the loader accepts the file silently. The record modules then read
    // it again in this process, without filling the global tables.
    const ChildResult loaded = load_in_child(path.c_str());
    EXPECT_EQ(0, loaded.status);
    EXPECT_EQ("", loaded.stderr_text);

    const int32 file = Hopen(path.c_str(), DFACC_READ, 0);
    Vinitialize(file);
    const int32 sd = SDstart(path.c_str(), DFACC_READ);
    const int32 n_aosr = init_acc_aosr(file, sd, "r");
    const int32 n_ccr = init_acc_ccr(file, sd, "r");
    ASSERT_GE(n_aosr, 3);
    ASSERT_GE(n_ccr, 3);
    std::vector<ccr_entry> ranges(static_cast<size_t>(n_ccr));
    for (int32 j = 0; j < n_ccr; ++j) ASSERT_EQ(0, read_ccr(&ranges[j], j));
    for (int32 i = 0; i < n_aosr; ++i) {
        attorb_entry e{};
        ASSERT_EQ(0, read_aosr(&e, i));
        for (const double *v : {e.att_J2GCI, e.att_RTN, e.att_GSE, e.att_GSM, e.att_HSEb,
                                e.att_HSEa, e.att_HS})
            EXPECT_NEAR(1.0, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1e-12);
    }
    // Access to the Vdatas and the dataset has to end before the SD and V interfaces are shut
    // down, and the file itself is closed last.
    close_rd_aosr();
    close_rd_ccr();
    SDend(sd);
    Vfinish(file);
    Hclose(file);

    // Together with the equal end and start of neighbours checked below, these limits mean that
    // the ranges cover the 32-bit clock without gap or overlap.
    EXPECT_EQ(0u, ranges.front().start);
    EXPECT_EQ(4294967295u, ranges.back().end);
    for (size_t j = 0; j < ranges.size(); ++j) {
        EXPECT_NEAR(1.0, ranges[j].slope, 1e-3);
        EXPECT_LT(ranges[j].start, ranges[j].end);
        if (j + 1 == ranges.size()) break;
        EXPECT_EQ(ranges[j].end, ranges[j + 1].start);
        // The shared limit is converted by both fits, and the results may differ by at most a
        // millisecond. A larger step would make converted time jump at the boundary.
        const double x = ranges[j].end;
        EXPECT_NEAR(x * ranges[j].slope + ranges[j].offset,
                    x * ranges[j + 1].slope + ranges[j + 1].offset, 1e-3)
            << "ranges " << j << " and " << j + 1 << " meet";
    }

    // The same seed gives the same records and matrices (the files differ
    // only in the path that HDF4 stores in them).
    TempDir again;
    const std::string make_again =
        tool_command("ancillary " + shell_word(again.path().string()) + " --seed 7");
    ASSERT_EQ(0, std::system(make_again.c_str()));
    for (const char *dump : {"dumpvd -d", "dumpsds -d"}) {
        const std::string first = hdp_output(dump, path);
        // Guards the comparison below, which two failed or empty dumps would otherwise pass.
        EXPECT_GT(first.size(), 100u);
        EXPECT_EQ(first, hdp_output(dump, again.file("OrvAncillaryData")));
    }
}

// Each shifted byte is widened to unsigned first; shifting a promoted signed int by 24 would
// overflow for a first byte of 0x80 or more.
uint32_t be32(const unsigned char *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

TEST(SampleTool, Level0FileLayout) {
    TempDir dir;
    struct Case {
        int option, count;
        size_t header;
    };
    // After 46 fixed bytes the header holds count entries, of 2 bytes for options 2 and 7 and of 4
    // bytes for option 3: 5 x 2 = 10, 5 x 4 = 20 and 3 x 2 = 6.
    for (const Case &c : {Case{2, 5, 46 + 10}, Case{3, 5, 46 + 20}, Case{7, 3, 46 + 6}}) {
        const std::string path = dir.file("l0_" + std::to_string(c.option));
        const std::string args = "level0 " + shell_word(path) + " --blocks 40 --option " +
                                 std::to_string(c.option) + " --count " + std::to_string(c.count) +
                                 " --clock-start 4294967290 --clock-step 3 --partial 100 --seed 3";
        ASSERT_EQ(0, std::system(tool_command(args).c_str()));
        const std::vector<unsigned char> bytes = slurp(path);
        // For option 2 this is 56 + 34160 + 100 = 34316 bytes. The check is an ASSERT because the
        // loop below indexes the blocks without further bounds checks.
        ASSERT_EQ(c.header + 40 * 854 + 100, bytes.size()) << c.option;
        EXPECT_EQ(c.option, bytes[38]);
        EXPECT_EQ(c.count, bytes[39]);
        for (unsigned i = 0; i < 40; ++i) {
            const unsigned char *b = bytes.data() + c.header + 854 * i;
            EXPECT_EQ(0x08, b[0] & 0xF8) << "version 0, type 0, secondary header flag 1";
            EXPECT_EQ(0xC0, b[2] & 0xC0) << "grouping flags 3";
            EXPECT_EQ(i % 16384, ((b[2] & 0x3Fu) << 8) | b[3]);
            // The CCSDS length field counts the bytes after the 6-byte primary header, less one:
            // 854 - 6 - 1 = 847.
            EXPECT_EQ(847u, (unsigned{b[4]} << 8) | b[5]);
            // The start value makes the clock wrap early: blocks 0 and 1 carry 4294967290 and
            // 4294967293, and block 2 carries 0.
            EXPECT_EQ(static_cast<uint32_t>(4294967290u + 3u * i), be32(b + 6)) << i;
            EXPECT_EQ(i % 16, b[10] >> 4u) << "format ID";
            EXPECT_EQ(i % 16, b[11] & 0x0Fu) << "minor frame count";
            // The major count goes up once every 16 minor frames, so block 39 has minor count 7
            // and major count 2.
            EXPECT_EQ((i / 16) % 8, (b[11] >> 4u) & 0x07u) << "major frame count";
            // The 11-bit APID spans the low three bits of byte 0 and all of byte 1. It is compared
            // with block 0 rather than with a fixed number.
            EXPECT_EQ((bytes[c.header] & 0x07u), b[0] & 0x07u) << "one APID throughout";
            EXPECT_EQ(bytes[c.header + 1], b[1]);
        }
    }

    // Standard output, the same bytes for the same seed, others for another.
    const std::string base = "level0 - --blocks 3 --seed ";
    const std::string to_file = dir.file("stdout");
    ASSERT_EQ(0, std::system(tool_command(base + "9 > " + shell_word(to_file)).c_str()));
    ASSERT_EQ(0, std::system(tool_command(base + "9 > " + shell_word(to_file + "2")).c_str()));
    ASSERT_EQ(0, std::system(tool_command(base + "10 > " + shell_word(to_file + "3")).c_str()));
    // Without --partial the output ends on a whole block: 46 + 8 + 2562 = 2616 bytes. The exact
    // size also shows that no other text is mixed into standard output.
    EXPECT_EQ(46u + 8u + 3u * 854u, slurp(to_file).size());
    EXPECT_EQ(slurp(to_file), slurp(to_file + "2"));
    EXPECT_NE(slurp(to_file), slurp(to_file + "3"));
}

TEST(SampleTool, UsageErrors) {
    // The cases are no command, a missing --blocks, an option without its value, an unknown
    // option, an unknown command, an option of the other command and a negative count.
    for (const char *args : {"", "level0 x", "level0 x --blocks", "level0 x --blocks 2 --bogus 1",
                             "frob x", "ancillary x --blocks 2", "level0 x --blocks -3"}) {
        const int status = std::system((tool_command(args) + " 2>/dev/null").c_str());
        // system returns a wait status, whose exit code has a meaning only if the shell ended
        // normally.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(2, WEXITSTATUS(status)) << args;
    }
}

}  // namespace
