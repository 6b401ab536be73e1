/*
 * Runs programs as child processes with chosen arguments, environment and input, and computes the
 * bytes expected of them straight from raw blocks. A run captures output in a temporary directory
 * and returns it with the exit status or signal. Sample files come from such runs too. Clock
 * conversions depend on a process-wide table, so the functions that convert first go through
 * sharedAncillaryDirectory, which loads it on first use. The expected subsets combine that
 * conversion with per-format tables of block offsets.
 */
#include "drivers_support.hpp"

#include "archive_parent.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orv/ancil_subs.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace orvtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = archiveParent() + "/orv-drivers-XXXXXX";
    // mkdtemp replaces the six X characters inside the string, so afterwards pattern holds the
    // real directory name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Bytes readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

std::string slurp(const fs::path &path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The environment of the child: this process's, with the overrides applied.
std::vector<std::string> childEnvironment(const RunOptions &options) {
    // The map holds one value per name, so an override replaces the inherited entry instead of
    // adding a duplicate.
    std::map<std::string, std::string> vars;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto &[name, value] : options.env) {
        if (value) {
            vars[name] = *value;
        } else {
            // An empty optional removes the variable, whereas an empty string would leave it set
            // with no value.
            vars.erase(name);
        }
    }
    // Applied after the overrides, so these settings win over the caller's. canonical throws when
    // the file does not exist, so it must be created before the run.
    if (options.failReadPath) {
        vars["LD_PRELOAD"] = ORV_FAIL_READ_SHIM;
        vars["ORV_TEST_FAIL_READ_PATH"] = fs::canonical(*options.failReadPath).string();
        vars["ORV_TEST_FAIL_READ_AT"] = std::to_string(options.failReadAt);
        // A sanitizer runtime must otherwise come first among the libraries.
        std::string asan = vars.count("ASAN_OPTIONS") ? vars["ASAN_OPTIONS"] + ":" : "";
        // Appended after a colon to keep the options already given: "a=1" becomes
        // "a=1:verify_asan_link_order=0".
        vars["ASAN_OPTIONS"] = asan + "verify_asan_link_order=0";
    }
    std::vector<std::string> env;
    for (const auto &[name, value] : vars) env.push_back(name + "=" + value);
    return env;
}

} // namespace

// Prepares files, arguments and environment, forks, feeds the child's input if bytes were given,
// then waits and reads the captures back. Both outputs go to files rather than pipes, so a child
// that prints a lot cannot block while this process is still feeding it.
RunResult run(const std::string &program, const RunOptions &options) {
    TempDir capture;
    const fs::path outPath = options.stdoutFile.value_or(capture.path() / "stdout");
    const fs::path errPath = capture.path() / "stderr";

    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), options.args.begin(), options.args.end());
    // These pointers refer into argvStrings, which must not change or go away before execve. The
    // list ends with a null pointer, as execve requires; envp follows the same rules.
    std::vector<char *> argv;
    for (auto &a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Built before the fork, because allocating memory between fork and exec can deadlock if
    // another thread held the allocator's lock.
    std::vector<std::string> envStrings = childEnvironment(options);
    std::vector<char *> envp;
    for (auto &e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int feed[2] = {-1, -1};
    if (options.stdinBytes && pipe(feed) != 0) throw std::runtime_error("pipe failed");
    const std::string inPath = options.stdinFile ? options.stdinFile->string() : "/dev/null";

    // A child that stops reading must not take this process down.
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // An ignored signal stays ignored across execve, so the default is restored for the
        // program under test.
        std::signal(SIGPIPE, SIG_DFL);
        int in = -1;
        if (options.stdinBytes) {
            // If the child kept its own copy of the write end, it would never see end of file on
            // the pipe.
            close(feed[1]);
            in = feed[0];
        } else if (options.stdinFd >= 0) {
            in = options.stdinFd;
        } else {
            in = open(inPath.c_str(), O_RDONLY);
        }
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Setup failures show up as status 120 and a failed execve as 121. _exit skips static
        // destructors, which in the child would delete the shared ancillary directory that the
        // parent still uses.
        if (in < 0 || out < 0 || err < 0) _exit(120);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(121);
    }
    if (options.stdinBytes) {
        // With the parent's read end closed, a write after the child has gone fails with EPIPE
        // instead of filling the pipe and blocking.
        close(feed[0]);
        const Bytes &bytes = *options.stdinBytes;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = std::min(options.pieceSize, bytes.size() - at);
            const ssize_t n = write(feed[1], bytes.data() + at, piece);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // the child has gone
            // A write may take fewer bytes than asked, so the position advances by what was really
            // written.
            at += static_cast<std::size_t>(n);
        }
        // Closing the write end is what tells the child that its input is complete; it must come
        // before waitpid, or a child reading to the end would wait forever.
        close(feed[1]);
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult result;
    // After a signal, status keeps its initial -1, so a test for status 0 fails in that case too.
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.signal = WTERMSIG(wstatus);
    }
    // With a caller's stdoutFile, out stays empty and the caller reads the file.
    if (!options.stdoutFile) result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

void makeAncillary(const fs::path &directory) {
    RunOptions o;
    o.args = {"ancillary", directory.string()};
    RunResult r = run(ORV_SAMPLE, o);
    if (r.status != 0) throw std::runtime_error("orv_sample ancillary failed: " + r.err);
}

void makeLevel0(const fs::path &file, const std::vector<std::string> &options) {
    RunOptions o;
    o.args = {"level0", file.string()};
    o.args.insert(o.args.end(), options.begin(), options.end());
    RunResult r = run(ORV_SAMPLE, o);
    if (r.status != 0) throw std::runtime_error("orv_sample level0 failed: " + r.err);
}

namespace {
// The function-local static exists from the first call on, whatever the order in which other
// static objects are initialised.
std::optional<fs::path> &chosenAncillaryDirectory() {
    static std::optional<fs::path> chosen;
    return chosen;
}

struct SharedAncillary {
    // Must stay declared before path, whose initialiser reads dir.path(); members are initialised
    // in declaration order.
    TempDir dir;
    fs::path path;
    SharedAncillary() : path(chosenAncillaryDirectory().value_or(dir.path())) {
        // Sample data is generated only when no directory was chosen; the chosen one is used as it
        // stands.
        if (!chosenAncillaryDirectory()) makeAncillary(dir.path());
        init_ORVancillary((path / "OrvAncillaryData").c_str());
    }
};
} // namespace

const fs::path &sharedAncillaryDirectory() {
    // Built on the first call and kept until the process exits. Its constructor is the one reader
    // of the chosen directory, so a later choice has no effect.
    static SharedAncillary shared;
    return shared.path;
}

void useAncillaryDirectory(const fs::path &directory) { chosenAncillaryDirectory() = directory; }

std::uint32_t clockAtOrAfter(double target) {
    sharedAncillaryDirectory();
    // The clock fits are increasing and meet, so the conversion is monotonic.
    std::uint64_t low = 0, high = 0xFFFFFFFFu;
    // Binary search: the answer stays within low to high, and 32 halvings narrow the full range to
    // one value. If no reading reaches the target, the result is 0xFFFFFFFF.
    while (low < high) {
        // The 64-bit type keeps the sum from wrapping, since two 32-bit readings can add up to
        // more than 32 bits hold.
        const std::uint64_t mid = (low + high) / 2;
        if (SCclock_to_ORVepoch(static_cast<double>(mid)) >= target) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return static_cast<std::uint32_t>(low);
}

Level0File splitLevel0(const Bytes &file) {
    if (file.size() < 40) throw std::runtime_error("Level-0 file shorter than 40 bytes");
    const std::size_t n = file[39];
    // Byte 39 counts entries of 2 bytes when byte 38 is 2, else of 4 bytes: with 3 entries the
    // header is 52 or 58 bytes long.
    const std::size_t headerSize = file[38] == 2 ? 46 + 2 * n : 46 + 4 * n;
    Level0File split;
    split.header.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(headerSize, file.size())));
    // A last piece shorter than 854 bytes is dropped, and a file cut off inside its header gives
    // no blocks.
    for (std::size_t at = headerSize; at + 854 <= file.size(); at += 854) {
        split.blocks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                                  file.begin() + static_cast<std::ptrdiff_t>(at + 854));
    }
    return split;
}

namespace {

std::uint32_t be32(const std::uint8_t *p) {
    // Widened before shifting, because a plain byte promotes to int and a shift by 24 could reach
    // the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// 1996-01-01 00:00:00 UTC in POSIX seconds, and the one leap second of the
// mission's time scale: epoch second 47260800 is 1997-06-30 23:59:60.
constexpr long long kPosixOf1996 = 820454400;
constexpr std::uint32_t kLeapSecond = 47260800;

// POSIX time has no leap seconds, so 47260799 and 47260800 both give 867715199, and 47260801 gives
// 867715200, the next midnight.
long long posixOf(std::uint32_t seconds) {
    return kPosixOf1996 + seconds - (seconds >= kLeapSecond ? 1 : 0);
}

} // namespace

Stamp stampOfClock(std::uint32_t clock) {
    sharedAncillaryDirectory();
    const double e = SCclock_to_ORVepoch(static_cast<double>(clock));
    const auto seconds = static_cast<std::uint32_t>(e);
    // The cast drops the fraction: 10.75 becomes 10 seconds and 750000 microseconds.
    const auto microseconds = static_cast<std::uint32_t>((e - static_cast<double>(seconds)) * 1000000.0);
    return {seconds, microseconds};
}

Utc utcOf(std::uint32_t seconds) {
    const std::time_t t = static_cast<std::time_t>(posixOf(seconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    // gmtime_r counts years from 1900 and months and days of the year from 0, hence the offsets;
    // seconds 0 gives 1996, month 1, dayOfYear 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_yday + 1};
}

std::uint32_t nextMidnight(std::uint32_t seconds) {
    const long long posix = posixOf(seconds);
    // Always moves forward, so a time exactly at midnight yields the following one: 0 gives 86400.
    // Midnights after the leap second get that second back, so 47260800 gives 47260801.
    const long long midnight = (posix / 86400 + 1) * 86400;
    return static_cast<std::uint32_t>(midnight - kPosixOf1996 + (midnight > posixOf(kLeapSecond) ? 1 : 0));
}

Bytes expectedGseRecord(const Bytes &block, Stamp stamp) {
    Bytes r(1122, 0);
    r[0] = 0xFE;
    r[1] = 0x6B;
    r[2] = 0x28;
    r[3] = 0x40;
    // An 854-byte block fills bytes 134 to 987; the 134 bytes after it stay zero.
    std::copy(block.begin(), block.end(), r.begin() + 134);
    const Utc u = utcOf(stamp.seconds);
    // Milliseconds since midnight: 01:02:03 with 456789 microseconds gives 3723456.
    const std::uint32_t ms =
        1000u * static_cast<std::uint32_t>(3600 * u.hour + 60 * u.minute + u.second) + stamp.microseconds / 1000;
    // Counts units of ten milliseconds. The largest value of a day, 8639999, fits the three bytes
    // written below.
    const std::uint32_t tenths = ms / 10;
    const auto doy = static_cast<std::uint32_t>(u.dayOfYear);
    const auto year = static_cast<std::uint32_t>(u.year);
    // 1996-01-01 is POSIX day 9496, which gives 13879, stored as 0x36 0x37.
    const auto days1958 = static_cast<std::uint32_t>(posixOf(stamp.seconds) / 86400 + 4383); // 1958-01-01 to 1970
    r[8] = 0x5C;
    // Day and year are packed as decimal digits, two to a byte: day 237 becomes 0x02 0x37 and year
    // 1997 becomes 0x19 0x97.
    r[14] = static_cast<std::uint8_t>(doy / 100);
    r[15] = static_cast<std::uint8_t>(((doy % 100) / 10) << 4 | doy % 10);
    r[16] = static_cast<std::uint8_t>(tenths >> 16);
    r[17] = static_cast<std::uint8_t>(tenths >> 8);
    r[18] = static_cast<std::uint8_t>(tenths);
    r[20] = static_cast<std::uint8_t>((year / 1000) << 4 | (year / 100) % 10);
    r[21] = static_cast<std::uint8_t>(((year / 10) % 10) << 4 | year % 10);
    r[62] = 0x5C;
    r[66] = static_cast<std::uint8_t>(days1958 >> 8);
    r[67] = static_cast<std::uint8_t>(days1958);
    r[68] = static_cast<std::uint8_t>(ms >> 24);
    r[69] = static_cast<std::uint8_t>(ms >> 16);
    r[70] = static_cast<std::uint8_t>(ms >> 8);
    r[71] = static_cast<std::uint8_t>(ms);
    return r;
}

namespace {

// One row of an instrument's frame-byte table: for a format (and, for
// format 1, a minor frame count; -1 for any) the block bytes that go to
// subset bytes 16 to 20 (-1 for a zero byte) and, for Pim, the block byte
// whose bit 6 is the flag (-1 for the constant 255).
struct FrameRow {
    int format;
    int minor;
    std::array<int, 5> bytes;
    int flagFrom;
};

// Marks an absent source in both bytes and flagFrom; 0 would not do, being a valid block offset.
constexpr int kZero = -1;

// For format 1 with minor 9, block bytes 31 and 32 go to subset bytes 18 and 19, and the flag is
// 255.
constexpr FrameRow kPimRows[] = {
    {1, 3, {26, kZero, kZero, kZero, kZero}, kZero},
    {1, 9, {kZero, kZero, 31, 32, kZero}, kZero},
    {1, 10, {kZero, 19, kZero, kZero, kZero}, 17},
    {2, -1, {520, 648, 642, 643, 785}, 646},
    {5, -1, {83, 211, 205, 206, 348}, 209},
    {7, -1, {83, 211, 205, 206, 348}, 209},
    {8, -1, {83, 211, 205, 206, 348}, 209},
    {6, -1, {80, 208, 202, 203, kZero}, 206},
    {9, -1, {822, kZero, kZero, kZero, kZero}, kZero},
};

// Laid out like the Pim table but with its own offsets; flagFrom is unused here, since the Kvel
// subset has no flag byte.
constexpr FrameRow kKvelRows[] = {
    {1, 3, {26, kZero, kZero, kZero, kZero}, kZero},
    {1, 9, {kZero, kZero, 29, 30, kZero}, kZero},
    {1, 10, {kZero, 18, kZero, kZero, kZero}, kZero},
    {2, -1, {520, 647, 640, 641, 784}, kZero},
    {5, -1, {83, 210, 203, 204, 347}, kZero},
    {7, -1, {83, 210, 203, 204, 347}, kZero},
    {8, -1, {83, 210, 203, 204, 347}, kZero},
    {6, -1, {80, 207, 200, 201, kZero}, kZero},
    {9, -1, {822, kZero, kZero, kZero, kZero}, kZero},
};

const FrameRow *findRow(const FrameRow *begin, const FrameRow *end, int format, int minor) {
    for (const FrameRow *row = begin; row != end; ++row) {
        if (row->format == format && (row->minor == -1 || row->minor == minor)) return row;
    }
    // Reached for formats without a row, such as 3 and 4, and for format 1 with an unlisted minor.
    // Callers then leave the frame bytes zero.
    return nullptr;
}

void put32(Bytes &subset, std::size_t at, std::uint32_t value) {
    std::memcpy(subset.data() + at, &value, 4); // host byte order, as the files hold them
}

// Bytes 0 to 20 of either subset; the Pim subset's flag byte aside.
Bytes subsetHead(const Bytes &block, std::size_t size, const FrameRow *row) {
    Bytes s(size, 0);
    // The clock is big-endian in block bytes 6 to 9 but is stored in host order in the subset.
    const std::uint32_t clock = be32(block.data() + 6);
    Stamp stamp = stampOfClock(clock);
    // Up to the launch day's midnight the stamp is the DDD header's time,
    // cut to hundredths of a second.
    constexpr std::uint32_t kLaunchDate = 52012801;
    // 987654 microseconds become 980000. The launch day's midnight itself is still cut.
    if (stamp.seconds <= kLaunchDate) stamp.microseconds = stamp.microseconds / 10000 * 10000;
    put32(s, 0, clock);
    put32(s, 4, stamp.seconds);
    put32(s, 8, stamp.microseconds);
    // The high half of byte 10 is the format. Byte 11 holds two fields, so 0x5A gives 5 and 10.
    s[12] = block[10] >> 4;
    s[13] = (block[11] >> 4) & 7;
    s[14] = block[11] & 15;
    if (row != nullptr) {
        for (std::size_t i = 0; i < 5; ++i) {
            if (row->bytes[i] != kZero) s[16 + i] = block[static_cast<std::size_t>(row->bytes[i])];
        }
    }
    return s;
}

} // namespace

Bytes expectedPimSubset(const Bytes &block) {
    const int format = block[10] >> 4, minor = block[11] & 15;
    const FrameRow *row = findRow(std::begin(kPimRows), std::end(kPimRows), format, minor);
    Bytes s = subsetHead(block, 272, row);
    // Gives 0 or 1 from bit 6, so 255 cannot be mistaken for a real flag.
    s[21] = (row != nullptr && row->flagFrom != kZero) ? (block[static_cast<std::size_t>(row->flagFrom)] >> 6) & 1 : 255;
    // Copies 249 bytes to 22 to 270, leaving byte 271 zero. Formats 3 and 4 get this data although
    // they have no frame row.
    if (format >= 1 && format <= 4) std::copy(block.begin() + 152, block.begin() + 401, s.begin() + 22);
    return s;
}

Bytes expectedKvelSubset(const Bytes &block) {
    const int format = block[10] >> 4, minor = block[11] & 15;
    const FrameRow *row = findRow(std::begin(kKvelRows), std::end(kKvelRows), format, minor);
    Bytes s = subsetHead(block, 80, row);
    // With no flag byte the data starts at 21: 58 bytes fill 21 to 78, and byte 79 stays zero.
    if (format >= 1 && format <= 4) std::copy(block.begin() + 94, block.begin() + 152, s.begin() + 21);
    return s;
}

std::uint32_t secondsOfSubset(const Bytes &subset) {
    std::uint32_t seconds;
    // Reads back, in host order, the seconds that subsetHead stored at byte 4.
    std::memcpy(&seconds, subset.data() + 4, 4);
    return seconds;
}

std::vector<std::string> filesBelow(const fs::path &directory) {
    std::vector<std::string> files;
    // The iterator would throw on a missing directory; a program that filed nothing may leave
    // none.
    if (!fs::exists(directory)) return files;
    for (const auto &entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), directory).string());
    }
    // Directory iteration has no defined order, so sorting makes results comparable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace orvtest
