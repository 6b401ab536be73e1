// The orv_gsedump tool: GSE records on standard input, their dumps on
// standard output, with the tool's own DDD header and header aggregation
// printers in their places.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "record_fixture.hpp"

namespace {

using namespace std::string_literals;

// The whole dump of orv_test::BlockwrapRecord().
const std::string kRecordDump =
    orv_test::kSyncText +
    "DDD HEADER - 1998 Year     74 Day of Year     4529678 Time of Day (12:34:56.78)\n"
    "0 Byte 0 Bits 6-0     0 Byte 1 Bits 7-4     0 Byte 1 Bits 3-1\n"
    "0 Byte 2 Bits 6-0     0 Byte 3 Bits 7-4     0 Byte 3 Bits 3-1\n"
    "92 Byte 4     0 Byte 5 Bits 7-1     0 Byte 5 Bit 0     0 Bytes 6-7     0 Bytes 8-9\n"
    "0 Byte 10 Bits 7-2     0 Byte 15     0 Byte 18\n"
    "\n" +
    orv_test::kZeroSfduLabelText +
    "\n"
    "HEADER AGGREGATION - 0 Type Attribute     0 Length Attribute\n"
    "PRIMARY CHDO - 0 Type Attribute     0 Length Attribute     0 Byte 8     0 Byte 9\n"
    "SECONDARY CHDO - 0 Type Attribute     0 Length Attribute\n"
    "14683 Days Since 1958     45296789 Milliseconds of Day (12:34:56.789)\n"
    "00005c00 Bytes 16-19     0 Bytes 20-21     0 Bytes 30-33     00000000 Bytes 34-37"
    "     0 Bytes 38-39\n"
    "000000000000 Bytes 40-45     0 Bytes 46-49     0000 Bytes 50-51     0 Bytes 52-55\n"
    "0 Bytes 56-59     0 Bytes 60-63     00000000 Bytes 66-69     0 Bytes 70-71"
    "     0000 Bytes 72-73\n"
    "\n" +
    orv_test::kBlockwrapChdoText + orv_test::kZeroTrailerText;

// The outcome of one run. The tests check all three parts, so stray text on standard error is
// caught even when the dump is right.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Each test gets its own directory, in which the tool's three standard streams are ordinary files.
class GseDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv_gsedump_test.XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the pattern holds the real name only
        // after this call, and dir_ must be set from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        for (const char *name : {"/in", "/out", "/err"})
            std::remove((dir_ + name).c_str());
        // rmdir removes only an empty directory, so the three stream files have to go first.
        rmdir(dir_.c_str());
    }

    // Runs the tool on the given input bytes.
    ToolRun Dump(const std::string &input, const std::string &arguments)
    {
        // The temporary stream is destroyed at the end of this statement. That flushes and closes
        // the file before the shell opens it as input.
        std::ofstream(dir_ + "/in", std::ios::binary) << input;
        const std::string emulator = ORV_GSEDUMP_EMULATOR;
        // The emulator prefix and the arguments are left unquoted on purpose of splitting: the
        // shell turns "1 2" into two arguments and an empty string into none. Paths are quoted so
        // that they stay one word each.
        const std::string command = (emulator.empty() ? "" : emulator + " ") +
                                    Quoted(ORV_GSEDUMP) + " " + arguments + " < " +
                                    Quoted(dir_ + "/in") + " > " + Quoted(dir_ + "/out") + " 2> " +
                                    Quoted(dir_ + "/err");
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not an exit code. The value -1 stands for a shell
        // that did not exit normally and cannot be confused with a real exit status, which is
        // never negative.
        ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("/out"), Read("/err")};
        return run;
    }

private:
    // text as one word of the shell, whatever characters it holds.
    static std::string Quoted(const std::string &text)
    {
        std::string word = "'";
        for (const char c : text) {
            // A single quote cannot be escaped inside single quotes, so it closes the word, adds
            // an escaped quote and opens the word again: a'b becomes 'a'\''b'.
            word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return word + "'";
    }

    // Must run after the command has ended. A file that cannot be opened gives an empty string.
    std::string Read(const char *name)
    {
        std::ifstream in(dir_ + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string dir_;
};

// Joins identical whole records with nothing between them. The explicit size in append keeps the
// zero bytes that a C string copy would stop at.
std::string Records(int count)
{
    const orv_test::Record record = orv_test::BlockwrapRecord();
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(reinterpret_cast<const char *>(record.data()), record.size());
    return bytes;
}

TEST_F(GseDump, DumpsEveryRecordByDefault)
{
    const ToolRun run = Dump(Records(3), "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kRecordDump + kRecordDump + kRecordDump);
}

// A count above the number of records is no error: 5 with three records dumps three and exits with
// 0. A count of 0 is valid too and prints nothing.
TEST_F(GseDump, CountLimitsTheRecordsDumped)
{
    const struct {
        const char *argument;
        int records;
    } cases[] = {{"1", 1}, {"2", 2}, {"0", 0}, {"5", 3}};
    for (const auto &c : cases) {
        const ToolRun run = Dump(Records(3), c.argument);
        EXPECT_EQ(run.status, 0) << c.argument;
        EXPECT_EQ(run.err, "") << c.argument;
        std::string expected;
        for (int i = 0; i < c.records; ++i)
            expected += kRecordDump;
        EXPECT_EQ(run.out, expected) << c.argument;
    }
}

TEST_F(GseDump, EmptyInputDumpsNothing)
{
    const ToolRun run = Dump("", "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// The whole record ahead of the fragment must still be printed, and only the 100 leftover bytes
// turn the exit status to 1.
TEST_F(GseDump, PartialRecordAtEndIsReported)
{
    const ToolRun run = Dump(Records(1) + std::string(100, '\0'), "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kRecordDump);
    EXPECT_EQ(run.err, "orv_gsedump: standard input ends with a partial record of 100 bytes\n");
}

// Standard input holds a good record in each case, so the empty output shows that the argument is
// rejected before anything is dumped. The 23-digit number exceeds the range of a 64-bit integer
// and must be refused, not wrapped or clamped.
TEST_F(GseDump, BadArgumentsAreRejected)
{
    const struct {
        const char *arguments;
        const char *message;
    } cases[] = {
        {"x", "orv_gsedump: invalid record count: x\n"},
        {"-1", "orv_gsedump: invalid record count: -1\n"},
        {"3x", "orv_gsedump: invalid record count: 3x\n"},
        {"99999999999999999999999", "orv_gsedump: invalid record count: 99999999999999999999999\n"},
        {"1 2", "usage: orv_gsedump [COUNT]\n"},
    };
    for (const auto &c : cases) {
        const ToolRun run = Dump(Records(1), c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_EQ(run.err, c.message) << c.arguments;
    }
}

// Two records wait on standard input. The exact match with the usage text proves that neither is
// printed.
TEST_F(GseDump, HelpPrintsTheUsageAndNoRecord)
{
    const ToolRun run = Dump(Records(2), "--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "usage: orv_gsedump [COUNT]\n"
              "       orv_gsedump --help\n"
              "\n"
              "Reads 1122-byte GSE records from standard input, as blockwrap writes them,\n"
              "and prints each with DumpOrvBlock. With COUNT, prints only the first COUNT\n"
              "records and reads the rest of the input without printing it.\n"
              "\n"
              "Exit status: 0 when every record read was whole, 1 on a read or write\n"
              "failure or a partial record at the end of the input, 2 on a bad argument.\n");
}

} // namespace
