// Support for the end-to-end tests of pimslice, kvelslice and blockwrap:
// running the real programs, temporary directories, sample files from
// orv_sample, and records and subsets built here, independently of the
// programs, from the blocks that a Level-0 file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvtest {

using Bytes = std::vector<std::uint8_t>;

// A directory below the system's temporary directory, removed with its
// content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

Bytes readFile(const std::filesystem::path &path);
void writeFile(const std::filesystem::path &path, const Bytes &bytes);

struct RunOptions {
    std::vector<std::string> args;                              // argv[1...]
    std::map<std::string, std::optional<std::string>> env;      // set, or unset when empty
    std::optional<std::filesystem::path> stdinFile;             // else /dev/null, or the bytes below
    std::optional<Bytes> stdinBytes;                            // fed through a pipe
    std::size_t pieceSize = 65536;                              // size of each write into that pipe
    int stdinFd = -1;                                           // an open descriptor handed over as is
    std::optional<std::filesystem::path> stdoutFile;            // else captured
    std::optional<std::filesystem::path> failReadPath;          // preload the read-failure shim on this file
    long long failReadAt = 0;                                   // ... failing reads from this offset on
};

struct RunResult {
    int status = -1; // exit status, or -1 when the program was killed
    int signal = 0;
    std::string out; // captured standard output
    std::string err; // standard error
};

RunResult run(const std::string &program, const RunOptions &options);

// orv_sample: the ancillary file of the given directory, or a Level-0 file.
void makeAncillary(const std::filesystem::path &directory);
void makeLevel0(const std::filesystem::path &file, const std::vector<std::string> &options);

// The ancillary directory that every test of this process uses, its clock
// table loaded into this process (the loader runs once per process).
const std::filesystem::path &sharedAncillaryDirectory();
// Makes `directory`, which holds an "OrvAncillaryData" file, the shared
// ancillary directory in place of one from orv_sample. Call it before
// anything that uses the shared directory or the clock table.
void useAncillaryDirectory(const std::filesystem::path &directory);

// Clock reading whose epoch seconds are the smallest at or after `target`.
std::uint32_t clockAtOrAfter(double target);
// Epoch seconds of the first UTC midnight after the given epoch seconds.
std::uint32_t nextMidnight(std::uint32_t seconds);

// A Level-0 file split into its header and its whole blocks.
struct Level0File {
    Bytes header;
    std::vector<Bytes> blocks;
};
Level0File splitLevel0(const Bytes &file);

// Epoch seconds and microseconds of a clock reading, as the clock table
// gives them, cut (never rounded) to the microsecond.
struct Stamp {
    std::uint32_t seconds;
    std::uint32_t microseconds;
};
Stamp stampOfClock(std::uint32_t clock);

// Broken-down UTC date and time of epoch seconds (the leap second at the
// end of 1997-06-30 reads as 23:59:59 of that day).
struct Utc {
    int year, month, day, hour, minute, second, dayOfYear;
};
Utc utcOf(std::uint32_t seconds);

// The GSE record for a block whose clock gives the stamp.
Bytes expectedGseRecord(const Bytes &block, Stamp stamp);

// The subsets that pimslice and kvelslice make of a block.
Bytes expectedPimSubset(const Bytes &block);
Bytes expectedKvelSubset(const Bytes &block);

std::uint32_t secondsOfSubset(const Bytes &subset);

// Every regular file below a directory, as paths relative to it.
std::vector<std::string> filesBelow(const std::filesystem::path &directory);

} // namespace orvtest
