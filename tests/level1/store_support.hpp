// Shared helpers of the daily subset store tests: temporary directory trees,
// records built byte by byte, expected file images, and a runner that calls
// a piece of code in a child process and collects its exit status and
// standard error.
#ifndef ORV_TESTS_STORE_SUPPORT_HPP
#define ORV_TESTS_STORE_SUPPORT_HPP

#include "store.h"

#include "archive_parent.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace storetest {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A fresh directory below the tests' archive parent (TMPDIR, default
// /tmp, where the path rule takes archives below it; see
// archive_parent.hpp), removed with everything in it at the end of the
// test. It is open to every user so that a child that gives up root can
// still reach it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = orvtest::archiveParent() + "/orv-store-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

inline Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline ino_t inodeOf(const std::string &path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return 0;
    }
    return status.st_ino;
}

// Every file and directory below root, as paths relative to it, sorted.
inline std::vector<std::string> treeOf(const std::string &root)
{
    std::vector<std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        entries.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Epoch seconds (since 1996-01-01 00:00:00 UTC, the leap second at the end
// of 1997-06-30 counted) of a UTC date and time, worked out from the
// civil calendar here rather than through the library.
inline std::uint32_t epochSeconds(int year, unsigned month, unsigned day, int hour = 0,
                                  int minute = 0, int second = 0)
{
    using namespace std::chrono;
    const auto days = sys_days{std::chrono::year{year} / month / day} -
                      sys_days{std::chrono::year{1996} / 1 / 1};
    std::int64_t value = std::int64_t{days.count()} * 86400 + hour * 3600 + minute * 60 + second;
    const auto afterLeap = sys_days{std::chrono::year{1997} / 7 / 1} - sys_days{std::chrono::year{1996} / 1 / 1};
    if (value >= std::int64_t{afterLeap.count()} * 86400) {
        value += 1;
    }
    return static_cast<std::uint32_t>(value);
}

// A record of the given size whose bytes all derive from tag, with seconds
// at offset 4 in host byte order.
inline Bytes recordBytes(std::size_t size, std::uint32_t seconds, unsigned tag)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(tag * 37u + i * 11u + 5u);
    }
    std::memcpy(bytes.data() + 4, &seconds, sizeof seconds);
    return bytes;
}

// The 32-byte daily file header: 0x00010203 and the data type id in host
// byte order, then 24 zero bytes.
inline Bytes headerBytes(std::uint32_t dataTypeId)
{
    Bytes bytes(32, 0);
    const std::uint32_t mark = 0x00010203u;
    std::memcpy(bytes.data(), &mark, 4);
    std::memcpy(bytes.data() + 4, &dataTypeId, 4);
    return bytes;
}

inline Bytes concat(const std::vector<Bytes> &parts)
{
    Bytes all;
    for (const auto &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct ChildResult {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string err;  // everything the child wrote on standard error
};

// Runs body in a child process with standard error captured; the child ends
// with status 0 when body returns. With dropRoot, a child running as root
// first becomes the unprivileged user, so that file permissions apply.
inline ChildResult runInChild(const std::function<void()> &body, bool dropRoot = false)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        std::perror("pipe");
        std::abort();
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[1]);
        if (dropRoot && geteuid() == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(99);
            }
        }
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    close(pipeEnds[1]);
    ChildResult result;
    char chunk[512];
    ssize_t got;
    while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
        result.err.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    if (WIFEXITED(waitStatus)) {
        result.status = WEXITSTATUS(waitStatus);
    }
    return result;
}

// Runs each body in a child process of its own with standard error
// captured, all at once: every child waits at a gate until all of them are
// forked, then runs its body. Gives the results in the order of bodies.
inline std::vector<ChildResult> runTogether(const std::vector<std::function<void()>> &bodies)
{
    int gate[2];
    if (pipe(gate) != 0) {
        std::perror("pipe");
        std::abort();
    }
    std::fflush(nullptr);
    std::vector<pid_t> pids;
    std::vector<int> errEnds;
    for (const auto &body : bodies) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            std::perror("pipe");
            std::abort();
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            close(pipeEnds[0]);
            dup2(pipeEnds[1], STDERR_FILENO);
            close(pipeEnds[1]);
            char ignored;
            while (read(gate[0], &ignored, 1) > 0) {
            }
            close(gate[0]);
            body();
            std::fflush(nullptr);
            _exit(0);
        }
        close(pipeEnds[1]);
        pids.push_back(pid);
        errEnds.push_back(pipeEnds[0]);
    }
    close(gate[0]);
    close(gate[1]);  // opens the gate
    std::vector<ChildResult> results(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        char chunk[512];
        ssize_t got;
        while ((got = read(errEnds[i], chunk, sizeof chunk)) > 0) {
            results[i].err.append(chunk, static_cast<std::size_t>(got));
        }
        close(errEnds[i]);
        int waitStatus = 0;
        waitpid(pids[i], &waitStatus, 0);
        if (WIFEXITED(waitStatus)) {
            results[i].status = WEXITSTATUS(waitStatus);
        }
    }
    return results;
}

// What filing a run of groups into one day's file gives by the store's
// rules, worked out with a stable sort: a group that brings a record not
// later than the file's last one leaves the file sorted by seconds, records
// of one second in file order, the first of them kept, exact copies of it
// dropped and the others set aside in order.
class OneDayModel {
public:
    OneDayModel() = default;
    // A day whose file already holds records, in file order.
    explicit OneDayModel(std::vector<Bytes> records) : records_(std::move(records)) {}

    void file(const std::vector<Bytes> &group)
    {
        bool unsorted = false;
        for (const Bytes &record : group) {
            unsorted = unsorted || (!records_.empty() && secondsOf(record) <= secondsOf(records_.back()));
            records_.push_back(record);
        }
        if (!unsorted) {
            return;
        }
        std::stable_sort(records_.begin(), records_.end(),
                         [](const Bytes &a, const Bytes &b) { return secondsOf(a) < secondsOf(b); });
        std::vector<Bytes> kept;
        for (const Bytes &record : records_) {
            if (kept.empty() || secondsOf(record) != secondsOf(kept.back())) {
                kept.push_back(record);
            } else if (record != kept.back()) {
                overlap_.insert(overlap_.end(), record.begin(), record.end());
            }
        }
        records_ = kept;
    }
    const std::vector<Bytes> &records() const { return records_; }
    const Bytes &overlap() const { return overlap_; }

private:
    static std::uint32_t secondsOf(const Bytes &record)
    {
        std::uint32_t seconds;
        std::memcpy(&seconds, record.data() + 4, sizeof seconds);
        return seconds;
    }
    std::vector<Bytes> records_;
    Bytes overlap_;
};

// Midnight UTC of 1998-03-15 and 1998-03-16, the days most tests file into.
inline const std::uint32_t kMarch15 = epochSeconds(1998, 3, 15);
inline const std::uint32_t kMarch16 = epochSeconds(1998, 3, 16);

// The two builds of the store, as the tests see them.
struct PimBuild {
    using Record = L1PimSubset;
    static constexpr std::size_t size = 272;
    static constexpr std::uint32_t dataTypeId = 512;
    static constexpr const char *variable = "L1_PIM_DATA_BASE_DIRECTORY";
    static constexpr const char *baseDir = "archive/data/l1/pim";
    static constexpr const char *prefix = "l1.pim.";
    static void put(const Record *group) { putPimSubsetGroup(group); }
};

struct KvelBuild {
    using Record = L1KvelSubset;
    static constexpr std::size_t size = 80;
    static constexpr std::uint32_t dataTypeId = 256;
    static constexpr const char *variable = "L1_KVEL_DATA_BASE_DIRECTORY";
    static constexpr const char *baseDir = "archive/data/l1/kvel";
    static constexpr const char *prefix = "l1.kvel.";
    static void put(const Record *group) { putKvelSubsetGroup(group); }
};

// Hands a list of record images to the build's store as one group, ended
// by a record whose seconds are 0.
template <class Build>
void putGroup(const std::vector<Bytes> &records)
{
    std::vector<typename Build::Record> group(records.size() + 1);
    std::memset(group.data(), 0, group.size() * sizeof(typename Build::Record));
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::memcpy(&group[i], records[i].data(), Build::size);
    }
    Build::put(group.data());
}

// Fixture of the store tests of one build: a base directory below a fresh
// temporary directory, named by the build's variable, and the records,
// file images and daily file paths the tests compare with.
template <class Build>
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = tmp_ / Build::baseDir;
        fs::create_directories(base_);
        setenv(Build::variable, base_.c_str(), 1);
    }

    static Bytes rec(std::uint32_t seconds, unsigned tag) { return recordBytes(Build::size, seconds, tag); }
    static Bytes header() { return headerBytes(Build::dataTypeId); }
    static Bytes image(const std::vector<Bytes> &records)
    {
        std::vector<Bytes> parts{header()};
        parts.insert(parts.end(), records.begin(), records.end());
        return concat(parts);
    }
    static void put(const std::vector<Bytes> &records) { putGroup<Build>(records); }

    // count records one second apart from first, tagged from tag.
    static std::vector<Bytes> run(std::uint32_t first, std::size_t count, unsigned tag = 0)
    {
        std::vector<Bytes> records;
        for (std::size_t i = 0; i < count; ++i) {
            records.push_back(rec(first + static_cast<std::uint32_t>(i), tag + static_cast<unsigned>(i)));
        }
        return records;
    }

    // Path of the daily file of a date below the base directory.
    std::string dailyFile(int year, unsigned month, unsigned day) const
    {
        char names[64];
        std::snprintf(names, sizeof names, "%04d.%02u/%04d.%02u.%02u/", year, month, year, month, day);
        char file[64];
        std::snprintf(file, sizeof file, "%04d.%02u.%02u.sub", year, month, day);
        return base_ + "/" + names + Build::prefix + file;
    }
    // Path of the daily file of a day of March 1998.
    std::string dailyFile(unsigned day) const { return dailyFile(1998, 3, day); }

    TempDir tmp_;
    std::string base_;
};

}  // namespace storetest

#endif
