// What the daily subset file store remembers, for the rest of the run, of
// the daily files it has left: how far each was verified to stand in
// strictly increasing seconds, whether its header was seen to be the one
// the store writes, and where the search for re-filed records stood (see
// store_append.hpp), with the file's identity: device, inode, size, and
// modification and change times.
//
// Every daily file the run visits is remembered, by its path, whenever the
// memory can be trusted (below), so a run whose groups come back to a day
// after any number of other days resumes where it left that day; an entry
// is a few numbers and the path.
//
// A visit trusts a memory only when the file's identity is the one the
// memory holds. What that detects: any change that gives the file another
// inode (a rewrite, which renames a new file over it), another size, or
// another modification or change time. What it cannot detect on its own:
// a change in place at the same size whose times read the same as before,
// which happens when the change comes within one step of the file system's
// clock of the change before it. That step is a clock tick (a few
// milliseconds) on file systems with sub-second times and a whole second
// (two on some) on file systems that keep whole seconds, as ext4 with
// small inodes and many network file systems do.
//
// So a visit's memory is kept only when
// - the file's identity as the visit leaves it is its identity as the
//   visit found it on entering, before it read anything: nothing changed
//   the file while the visit read it, and the visit wrote nothing to it
//   (a visit that appends, cuts back or rewrites gives the file times
//   after the visit began, so such a visit is never remembered); and
// - the file's modification and change times are clearly older than the
//   moment the visit began: by more than 50 milliseconds, or by more than
//   2.05 seconds when either time has zero nanoseconds, which suggests
//   whole seconds. Any change after that moment, during the visit or
//   later, then gets later times, and the memory no longer matches.
// Otherwise the memory is dropped, and the next visit verifies that file
// afresh. A file that a run only reads, as a re-run does, settles once
// that margin has passed since its last change, and from then on every
// visit resumes where the last one left it, so re-runs stay linear. The
// rule assumes the file's times come from this host's clock, running
// forward: a clock set back, or a network file system whose server's clock
// lags behind this host's, can still hide a change made within one step of
// the one before it.
#ifndef ORV_LEVEL1_STORE_MEMORY_HPP
#define ORV_LEVEL1_STORE_MEMORY_HPP

#include "store_io.hpp"

#include <ctime>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>

namespace orv::store {
namespace {

// What tells that a file is still as the store left it: the file (its
// device and inode number, sameFile), its size, and its modification and
// change times, all as fstat gave them.
struct FileIdentity {
    struct stat status {};

    bool operator==(const FileIdentity &other) const
    {
        const struct stat &a = status;
        const struct stat &b = other.status;
        return orv::level1::sameFile(a, b) && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }
};

FileIdentity identityOf(const struct stat &status)
{
    return FileIdentity{status};
}

// How much older than the moment the visit began a file's times must be
// for its memory to be kept: a margin over the file system clock's tick
// and sub-second granularity, and whole seconds on top for times kept in
// whole seconds (two seconds, for file systems that keep even seconds).
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kClockMargin = 50'000'000;
constexpr std::int64_t kWholeSecondsMargin = 2 * kNanosecondsPerSecond + kClockMargin;

// Whether stamp lies at least margin nanoseconds before now.
bool clearlyBefore(const timespec &stamp, const timespec &now, std::int64_t margin)
{
    // Compared in whole seconds first, so that no difference can overflow.
    if (stamp.tv_sec > now.tv_sec) {
        return false;
    }
    if (stamp.tv_sec < now.tv_sec - 3) {
        return true;
    }
    const std::int64_t difference =
        (std::int64_t{now.tv_sec} - stamp.tv_sec) * kNanosecondsPerSecond +
        (std::int64_t{now.tv_nsec} - stamp.tv_nsec);
    return difference >= margin;
}

// The moment a visit begins, read before it opens its file.
timespec visitBegins()
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        now = timespec{};  // no clock: no time is clearly older, nothing is kept
    }
    return now;
}

// What a visit saw of its file as it entered it: the file's identity and
// the moment the visit began.
struct Sighting {
    FileIdentity identity;
    timespec began{};
};

// Whether any change of a file sighted so after the visit began must change
// its times.
bool settledBefore(const Sighting &sighting)
{
    const struct stat &status = sighting.identity.status;
    const bool wholeSeconds = status.st_mtim.tv_nsec == 0 || status.st_ctim.tv_nsec == 0;
    const std::int64_t margin = wholeSeconds ? kWholeSecondsMargin : kClockMargin;
    return clearlyBefore(status.st_mtim, sighting.began, margin) &&
           clearlyBefore(status.st_ctim, sighting.began, margin);
}

template <std::size_t RecordSize>
class FileMemory {
public:
    // What was learned of the daily file at path, sighted so on entering,
    // if it is as the store left it; else nothing.
    static VerifiedPrefix recall(const char *path, const Sighting &entered)
    {
        const auto found = entries->find(std::string_view(path));
        if (found == entries->end() || !(found->second.identity == entered.identity)) {
            return VerifiedPrefix{};
        }
        return found->second.prefix;
    }

    // Remembers what a visit learned of the daily file at path, sighted so
    // on entering and of the given status as the visit leaves it, if the
    // memory can be trusted later; else forgets the file.
    static void remember(const char *path, const Sighting &entered, const struct stat &leaving,
                         const VerifiedPrefix &prefix)
    {
        if (!(identityOf(leaving) == entered.identity) || !settledBefore(entered)) {
            forget(path);
            return;
        }
        const auto found = entries->find(std::string_view(path));
        if (found != entries->end()) {
            found->second = Entry{entered.identity, prefix};
            return;
        }
        // The memory only saves reading; without room for it, the next
        // visit verifies the file afresh.
        try {
            entries->emplace(path, Entry{entered.identity, prefix});
        } catch (const std::bad_alloc &) {
        }
    }

    // Forgets the daily file at path, as a visit that wrote it leaves it.
    static void forget(const char *path)
    {
        const auto found = entries->find(std::string_view(path));
        if (found != entries->end()) {
            entries->erase(found);
        }
    }

private:
    struct Entry {
        FileIdentity identity;
        VerifiedPrefix prefix;
    };
    using Entries = std::map<std::string, Entry, std::less<>>;

    // Made once and never deleted, so a store still filing in one thread
    // while another calls exit, whose handlers destroy what has static
    // storage, finds the entries intact.
    static inline Entries *const entries = new Entries();
};

}  // namespace
}  // namespace orv::store

#endif
