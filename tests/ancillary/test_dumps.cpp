// Text dumps of the ancillary tables: standard output and the three data
// files, compared with literal text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ancil_tables.hpp"
#include "orv/ancil_subs.h"

namespace fs = std::filesystem;

namespace {

// Runs `body` with standard output sent to a file and returns what it wrote.
template <typename Body>
std::string captureStdout(Body body) {
    // The process ID keeps test processes running at the same time from sharing a capture file.
    const fs::path file = fs::temp_directory_path() / ("orv_dump_" + std::to_string(getpid()));
    // Text already buffered must go out before the switch, or it would end up in the capture.
    std::fflush(stdout);
    // Descriptor 1 itself is redirected, so output is caught however the body writes it. The
    // duplicate is the only way back to the real standard output.
    const int saved = dup(1);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    body();
    // Flushing must come before the descriptor is restored; otherwise buffered output of the body
    // would go to the real standard output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(file);
    return text.str();
}

// A missing file and an empty one both give an empty string, so a test that cares about the
// difference must check for existence itself.
std::string readFile(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Installs tables for one test, and a fresh current directory for the data
// files; both go away afterwards.
class DumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process ID and test name together give each test its own directory, so data files of one
        // test cannot be taken for those of another.
        dir_ = fs::temp_directory_path() / ("orv_dumps_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The old directory is restored before the temporary one is deleted, so the process is
        // never left in a removed directory.
        fs::current_path(old_);
        fs::remove_all(dir_);
        // The globals point into the fixture's vectors, which are destroyed after this call, so
        // they are cleared here.
        orv::ancil::ao = nullptr;
        orv::ancil::num_rec_aosr = 0;
        orv::ancil::cc = nullptr;
        orv::ancil::num_rec_ccr = 0;
    }
    // The fixture owns the records because the global is a bare pointer into them. A second call
    // in the same test replaces the table, and the pointer and count are set anew.
    void useCcr(std::vector<ccr_entry> records) {
        ccr_ = std::move(records);
        orv::ancil::cc = ccr_.data();
        orv::ancil::num_rec_ccr = static_cast<int32_t>(ccr_.size());
    }
    void useAosr(std::vector<attorb_entry> records) {
        aosr_ = std::move(records);
        orv::ancil::ao = aosr_.data();
        orv::ancil::num_rec_aosr = static_cast<int32_t>(aosr_.size());
    }
    fs::path dir_, old_;
    std::vector<ccr_entry> ccr_;
    std::vector<attorb_entry> aosr_;
};

ccr_entry ccr(uint32_t start, uint32_t end, double slope, double offset, uint8_t cdh, uint16_t year,
              uint16_t doy) {
    ccr_entry r{};
    r.start = start, r.end = end, r.slope = slope, r.offset = offset;
    r.cdh = cdh, r.year = year, r.doy = doy;
    return r;
}

// The clock value is above 2^31, so printing it as signed would show a negative number. UT_time is
// filled to its last character, so a dump must limit the length it prints.
attorb_entry aosr(int32_t yeardoy, int32_t millisecond) {
    attorb_entry r{};
    r.sctime = 4000000000u;
    r.istp_time[0] = yeardoy;
    r.istp_time[1] = millisecond;
    std::memcpy(r.UT_time, "1998074123456", 13);  // 13 characters, no zero
    r.state = 3;
    r.pos_GSE[0] = 1.5, r.pos_GSE[1] = -2.25, r.pos_GSE[2] = 123456.0;
    return r;
}

TEST_F(DumpTest, ClockCorrelationRecordsOnStandardOutput) {
    useCcr({ccr(1000, 2000, 1.0, 10.0, 1, 1997, 237), ccr(3000000000u, 4000000000u, 0.5, -5.25, 2, 1998, 45)});
    EXPECT_EQ(captureStdout(dump_ascii_ccr),
              "\nstart = 1000\nend = 2000\nslope = 1.000000e+00\noffset = 10.000000\n"
              "cdh = 1\nyear = 1997\ndoy = 237\n\n"
              "\nstart = 3000000000\nend = 4000000000\nslope = 5.000000e-01\noffset = -5.250000\n"
              "cdh = 2\nyear = 1998\ndoy = 45\n\n");
}

TEST_F(DumpTest, AttitudeOrbitRecordOnStandardOutput) {
    attorb_entry r = aosr(1998074, 45296789);
    // Every printed vector (1, -2.5, 0); the ones not printed hold other values.
    for (double *v : {r.att_J2GCI, r.att_RTN, r.att_GSE, r.att_GSM, r.att_HSEb, r.att_HS, r.spin_J2GCI,
                      r.spin_RTN, r.spin_GSE, r.pos_J2GCI, r.pos_GSE, r.pos_GSM, r.pos_HSEb, r.pos_HS,
                      r.vel_J2GCI, r.vel_GSE, r.vel_GSM, r.vel_HSEb, r.vel_HS}) {
        v[0] = 1.0, v[1] = -2.5, v[2] = 0.0;
    }
    // The nines mark the vectors that the dump leaves out; if one were printed, its values would
    // break the comparison.
    for (double *v : {r.att_HSEa, r.spin_GSM, r.spin_HSEb, r.spin_HSEa, r.spin_HS, r.pos_HSEa, r.vel_HSEa})
        v[0] = v[1] = v[2] = 9.0;
    useAosr({r});
    const std::string values = "      1.0000000000e+00      -2.5000000000e+00       0.0000000000e+00\n";
    std::string want = "\ntime = 4000000000\nISTP time = 1998074, 45296789\nUT_time = 1998074123456\nstatus = 3\n";
    for (const char *label : {"attJ   = ", "attRTN = ", "attGSE = ", "attGSM = ", "attHSEb = ", "attHS = ",
                              "spinJ  = ", "spinRTN= ", "spinGSE= ", "posJ   = ", "posGSE = ", "posGSM = ",
                              "posHSEb = ", "posHS = ", "velJ   = ", "velGSE = ", "velGSM = ",
                              "velHSEb = ", "velHS = "})
        want += label + values;
    want += "\n";
    EXPECT_EQ(captureStdout(dump_ascii_aosr), want);
}

TEST_F(DumpTest, GseFileWithDecimalDays) {
    // Days count on from the start of 1997, so day 1 of 1998 is 365 + 1 = 366. The fourth record
    // shows single precision: 10666666 ms is 0.1234568 day, but floats near 700 are 1/16384 apart
    // and the nearest is 700.1234741, printed as 700.12347. The last record is one millisecond
    // short of midnight and rounds up to 238.
    useAosr({aosr(1997001, 0), aosr(1998001, 0), aosr(1997365, 43200000), aosr(1998335, 10666666),
             aosr(1997237, 86399999)});
    dump_GSE_aosr();
    const std::string pos = "   1.5000000000e+00  -2.2500000000e+00   1.2345600000e+05 ";
    EXPECT_EQ(readFile("gse_new.dat"),
              " 1997001        0" + pos + "   1.00000 \n"
              " 1998001        0" + pos + " 366.00000 \n"
              " 1997365 43200000" + pos + " 365.50000 \n"
              " 1998335 10666666" + pos + " 700.12347 \n"
              " 1997237 86399999" + pos + " 238.00000 \n");
}

TEST_F(DumpTest, TimingFile) {
    // The decimal year is year + doy / 365 even in a leap year, so day 366 of 1996 gives
    // 1997.0027. The last column is the range start converted by its own fit: 2000 x 1.5 - 20.5 +
    // 52069705 = 52072684.5.
    useCcr({ccr(1000, 2000, 1.0, 10.0, 1, 1996, 366), ccr(2000, 3000, 1.5, -20.5, 2, 1998, 45)});
    dump_timing_ccr();
    EXPECT_EQ(readFile("so_new.dat"),
              " 1  1996  366    1.0000000e+00   10.000  1997.0027   0.000000000e+00      1000      2000 "
              "52070715.000000000 \n"
              " 2  1998   45    1.5000000e+00  -20.500  1998.1233   5.000000000e-01      2000      3000 "
              "52072684.500000000 \n");
}

TEST_F(DumpTest, ClockFileAroundRangeEnds) {
    // Two ranges meeting at 2000 with slope 1, then a range that ends at 0,
    // whose neighbours wrap around the 32-bit clock.
    useCcr({ccr(1000, 2000, 1.0, 10.0, 1, 1997, 237), ccr(2000, 3000, 1.0, 10.0, 1, 1997, 238),
            ccr(3000, 0, 2.0, 0.0, 1, 1997, 239)});
    // Each line compares the conversions one count below and one above a range's end. For record 1
    // they are 6002 and 3009 plus the epoch constant, so the last column is 2993 - 2 = 2991. An
    // end of 0 is printed as 4294967296, one more than its wrapped lower neighbour.
    dump_SCClock();
    // Record 0: 1999 and 2001 both by a slope-1 fit: span 2, less 2 is 0.
    // Record 1: 2999 by record 1's fit, 3001 past every end: last record's fit.
    // Record 2: 4294967295 past every end (the last record's fit); 1 below
    // the first range, so seconds since the clock's epoch.
    const double b1 = 3001.0 * 2.0 + 52069705.0, a1 = 2999.0 + 10.0 + 52069705.0;
    const double b2 = 1.0 + 52069705.0, a2 = 4294967295.0 * 2.0 + 52069705.0;
    char want[512];
    std::snprintf(want, sizeof want,
                  "         2000.0000     52071715.000000000  0.000000000 \n"
                  "         3000.0000 %22.9f %12.9f \n"
                  "   4294967296.0000 %22.9f %12.9f \n",
                  b1 - 1.0, (b1 - a1) - 2.0, b2 - 1.0, (b2 - a2) - 2.0);
    EXPECT_EQ(readFile("Clock_new.dat"), want);
}

// Three records are dumped in total, but only the last call's single line may remain, so the file
// is truncated at each dump and not appended to.
TEST_F(DumpTest, FileDumpRewritesItsFile) {
    useCcr({ccr(1000, 2000, 1.0, 10.0, 1, 1996, 366), ccr(2000, 3000, 1.0, 10.0, 1, 1996, 366)});
    dump_timing_ccr();
    useCcr({ccr(5, 6, 1.0, 0.0, 1, 1998, 45)});
    dump_timing_ccr();
    const std::string text = readFile("so_new.dat");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.substr(0, 11), " 1  1998   ");
}

TEST_F(DumpTest, EmptyTablesWriteNothingButStillCreateFiles) {
    // No table is installed here, so the pointers are null and the counts 0; the dumps must not
    // touch a record.
    EXPECT_EQ(captureStdout(dump_ascii_ccr), "");
    EXPECT_EQ(captureStdout(dump_ascii_aosr), "");
    dump_GSE_aosr();
    dump_timing_ccr();
    dump_SCClock();
    for (const char *name : {"gse_new.dat", "so_new.dat", "Clock_new.dat"}) {
        ASSERT_TRUE(fs::exists(name)) << name;
        EXPECT_EQ(fs::file_size(name), 0u) << name;
    }
}

TEST_F(DumpTest, UnopenableFileEndsWithStatusOne) {
    // Only the clock table is set. dump_GSE_aosr has no records and still has to end with status
    // 1, so it opens its file whatever the count.
    useCcr({ccr(1000, 2000, 1.0, 10.0, 1, 1996, 366)});
    // A directory in the file's place cannot be opened for writing, even by root.
    for (const char *name : {"gse_new.dat", "so_new.dat", "Clock_new.dat"}) fs::create_directory(name);
    // Each dump exits in a child process, which inherits the current directory and so meets the
    // blocking directories.
    EXPECT_EXIT(dump_GSE_aosr(), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(dump_timing_ccr(), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(dump_SCClock(), ::testing::ExitedWithCode(1), "");
    // The line goes to standard output and names the file.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // let the death test see standard output
            dump_SCClock();
        },
        ::testing::ExitedWithCode(1), "Clock_new\\.dat");
}

}  // namespace
