// Entering a day of the daily subset file store.
//
// Runs that file into one day take turns: a visit takes an exclusive
// advisory lock (flock) on the day directory before it opens the daily
// file and reads its last record, and keeps it until the file is left,
// after the rewrite's rename and the directory flush, or after the close.
// A run waits for the lock; it never fails for it. Runs on different days
// lock different directories and go on side by side. The lock lives on
// the directory's descriptor, which also serves to flush the directory, so
// no file is added to the archive for it.
//
// A day whose last visit did not finish is rewritten by its next visit,
// whatever that visit brings. Before a visit first appends a record out of
// order, it creates "<daily file>-tmp" and flushes it and the directory;
// the rewrite on leaving empties, fills and renames that file. So a
// "-tmp" found on entering the day means that the visit that made it did
// not get through its rewrite, and the new visit rewrites the file when it
// leaves it.
#ifndef ORV_LEVEL1_STORE_DAY_HPP
#define ORV_LEVEL1_STORE_DAY_HPP

#include "store_io.hpp"

#include <sys/file.h>

namespace orv::store {
namespace {

// The locked day directory of the visit in progress.
class DayDirectory {
public:
    // Locks the directory that holds filePath, waiting while another run
    // holds it.
    void lock(const char *filePath)
    {
        std::snprintf(path_.data(), path_.size(), "%s", filePath);
        char *lastSlash = std::strrchr(path_.data(), '/');
        if (lastSlash == nullptr) {
            std::snprintf(path_.data(), path_.size(), ".");
        } else if (lastSlash == path_.data()) {
            lastSlash[1] = '\0';  // the file lies in the root directory
        } else {
            *lastSlash = '\0';
        }
        descriptor_ = open(path_.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor_ < 0) {
            failOn("Unable to open directory", path_.data());
        }
        while (flock(descriptor_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                failOn("Unable to lock directory", path_.data());
            }
        }
    }

    // Flushes the directory, so a file created or renamed in it survives a
    // power loss.
    void flush() const { flushToDisk(descriptor_, "Unable to flush directory", path_.data()); }

    // Releases the lock by closing the directory.
    void unlock()
    {
        if (descriptor_ >= 0) {
            closeFile(descriptor_, path_.data());
            descriptor_ = -1;
        }
    }

private:
    int descriptor_ = -1;
    std::array<char, kSidePathSize> path_{};
};

// Whether anything stands at path, a symbolic link included (dangling or
// not); a failure to tell ends the run.
bool fileExists(const char *path)
{
    struct stat status;
    if (lstat(path, &status) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        failOn("Unable to look for file", path);
    }
    return false;
}

// Creates the mark of a rewrite due, the empty "-tmp" beside a daily file,
// as a file of the store's own, and flushes it and the directory to disk,
// so it is there however the run ends. It is made only when nothing stood
// at "-tmp" as the visit entered the day.
void markRewriteDue(const char *tmpPath, const DayDirectory &directory)
{
    flushAndClose(openOwnFile(tmpPath), tmpPath);
    directory.flush();
}

// Prepares an existing daily file, opened at its start, for appending, and
// gives its size, at which it is left positioned. Bytes after the last
// whole record (a write cut short) are cut off, so appended records stay
// aligned. A file without any whole record (its header alone, or less) is
// emptied and given a fresh header; it then takes its next record like a
// new file. status is the file's status as it was opened.
template <std::size_t RecordSize>
std::uint64_t enterExistingFile(int descriptor, const char *path, const struct stat &status,
                                std::uint32_t dataTypeId)
{
    using L = Layout<RecordSize>;
    const std::uint64_t records = L::wholeRecordsIn(status.st_size);
    if (records == 0) {
        cutTo(descriptor, 0, path);
        Buffers<RecordSize>::writeHeader(descriptor, dataTypeId);
        return kHeaderSize;
    }
    const std::uint64_t wholeSize = L::offsetOf(records);
    if (static_cast<std::uint64_t>(status.st_size) != wholeSize) {
        cutTo(descriptor, static_cast<off_t>(wholeSize), path);
    }
    seekTo(descriptor, static_cast<off_t>(wholeSize), SEEK_SET, path);
    return wholeSize;
}

}  // namespace
}  // namespace orv::store

#endif
