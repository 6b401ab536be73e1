// The daily subset file store's common ground: the layout of a daily file,
// the checked file operations through which the store ends the run on any
// failure, and the buffered record writer.
//
// A daily file is a 32-byte SubsetFileHeader followed by whole records
// exactly as they lie in memory; it holds no count, so a file of size s
// holds (s - 32) / record size records. The only record field the store
// reads is seconds, the unsigned 32-bit word at offset 4, compared unsigned.
//
// Like the store, this header is included by exactly one source file for
// each build; its contents have internal linkage, so each build has its own
// buffers.
#ifndef ORV_LEVEL1_STORE_IO_HPP
#define ORV_LEVEL1_STORE_IO_HPP

#include "store.h"

#include "file_io.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::store {
namespace {

constexpr std::size_t kHeaderSize = sizeof(SubsetFileHeader);
constexpr std::size_t kSecondsOffset = 4;
// Room for a daily file path (at most 255 characters) and the longest
// side-file ending, so side-file names always fit.
constexpr std::size_t kSidePathSize = SUBSET_PATH_SIZE + 16;
// Size aimed at for each chunk read from a daily file and for each write
// of appended or rewritten records; the buffers hold a whole number of
// records.
constexpr std::size_t kTransferSize = 64 * 1024;

std::uint32_t secondsAt(const unsigned char *record)
{
    std::uint32_t seconds;
    std::memcpy(&seconds, record + kSecondsOffset, sizeof seconds);
    return seconds;
}

// Ends the run with a one-line message naming the failed step, the file
// and the system's reason: "<what> <path><after>: <reason>".
[[noreturn]] void failOn(const char *what, const char *path, const char *after = "")
{
    const int error = errno;
    std::fprintf(stderr, "%s %s%s: %s\n\nExiting.\n\n", what, path, after,
                 std::strerror(error));
    std::exit(1);
}

// Reads exactly count bytes at offset with one positioned read, leaving the
// file position alone, or ends the run as readFromFile does.
void readAt(int descriptor, void *buffer, std::size_t count, std::uint64_t offset)
{
    orv::level1::requireWholeRead(count,
                                  pread(descriptor, buffer, count, static_cast<off_t>(offset)));
}

void seekTo(int descriptor, off_t offset, int whence, const char *path)
{
    if (lseek(descriptor, offset, whence) < 0) {
        failOn("Unable to seek in file", path);
    }
}

struct stat statusOf(int descriptor, const char *path)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        failOn("Unable to get the size of file", path);
    }
    return status;
}

off_t sizeOf(int descriptor, const char *path)
{
    return statusOf(descriptor, path).st_size;
}

void cutTo(int descriptor, off_t length, const char *path)
{
    if (ftruncate(descriptor, length) != 0) {
        failOn("Unable to cut back file", path);
    }
}

void closeFile(int descriptor, const char *path)
{
    if (close(descriptor) != 0) {
        failOn("Unable to close file", path);
    }
}

// What a name reaches, compared with a file the store holds open; Unknown
// when the look failed for another reason than "no such file" (errno
// tells which).
enum class AtName { HeldFile, OtherFile, Nothing, Unknown };

// Looks at path (without following a link there), gives what it saw in
// seen when asked, and tells whether it reaches the file whose status is
// held. The caller holds that file open until it has done what the look
// decides, so the file cannot have given its inode number to another
// (sameFile).
AtName whatStandsAt(const char *path, const struct stat &held, struct stat *seen = nullptr)
{
    struct stat status;
    if (lstat(path, &status) == 0) {
        if (seen != nullptr) {
            *seen = status;
        }
        return orv::level1::sameFile(status, held) ? AtName::HeldFile : AtName::OtherFile;
    }
    return errno == ENOENT ? AtName::Nothing : AtName::Unknown;
}

// Ends the run after a store name was found to reach another file than
// the one the store opened there, or none.
[[noreturn]] void failReplaced(const char *path)
{
    std::fprintf(stderr, "File %s was replaced or removed during the run\n\nExiting.\n\n", path);
    std::exit(1);
}

// Ends the run with status 1 unless path still names the file of status
// held, a file that the store opened there and still holds open. The day
// lock keeps other runs of the store out, not other processes: one that
// renames a file over a store name (a restore, say), or removes it, leaves
// what the store wrote through its descriptor where no name reaches it,
// and a rename of the store's own would put it over what that process put
// there. The caller takes held with fstat beforehand, so that the act the
// check guards can follow the look at the name directly.
void requireStillAt(const char *path, const struct stat &held)
{
    switch (whatStandsAt(path, held)) {
    case AtName::HeldFile:
        return;
    case AtName::Unknown:
        failOn("Unable to look for file", path);
    case AtName::OtherFile:
    case AtName::Nothing:
        failReplaced(path);
    }
}

// Flushes a file or directory to disk; a failure is never retried.
void flushToDisk(int descriptor, const char *what, const char *path)
{
    if (fsync(descriptor) != 0) {
        failOn(what, path, " to disk");
    }
}

void flushAndClose(int descriptor, const char *path)
{
    flushToDisk(descriptor, "Unable to flush file", path);
    closeFile(descriptor, path);
}

// Opens path for reading and writing as a file of the store's own: a
// regular file that path reaches and no other name does. Used for "-tmp",
// whose content the store alone decides. What the store has seen at path
// to be other than that (a symbolic link, a file with a second hard link,
// anything that is not a regular file) is removed, and a new file is
// created in its place, exclusively and without following links, so
// nothing outside the day directory is ever written through it.
//
// What opened is compared with what the name reaches while its descriptor
// is still open: it is the store's own only if the name still reaches it,
// and is removed only then; what could not be opened is removed as lstat
// saw it. Either way the call that removes it directly follows the look at
// the name. When the name reaches nothing by then (another process removed
// what stood there), the new file is created all the same; when it
// reaches another file, the run ends as requireStillAt does. Any other
// failure, to open what stands there or to tell what it is, ends the run
// with the message of a store file that can be neither opened nor created
// and leaves it in place: a "-tmp" found on entering a day marks a rewrite
// still due, and must stay until that rewrite is done.
int openOwnFile(const char *path)
{
    const auto isOwn = [](const struct stat &status) {
        return S_ISREG(status.st_mode) && status.st_nlink == 1;
    };
    // Removes what was seen at path; what is gone already is no obstacle.
    // What cannot be removed ends the run with the removal's reason.
    const auto removeSeen = [path] {
        if (unlink(path) != 0 && errno != ENOENT) {
            orv::level1::failToCreate(path);
        }
    };
    const int descriptor = open(path, orv::level1::kReadWriteFlags);
    if (descriptor >= 0) {
        struct stat held;
        if (fstat(descriptor, &held) != 0) {
            orv::level1::failToCreate(path);
        }
        struct stat seen;
        switch (whatStandsAt(path, held, &seen)) {
        case AtName::HeldFile:
            if (isOwn(seen)) {
                return descriptor;
            }
            removeSeen();
            break;
        case AtName::OtherFile:
            failReplaced(path);
        case AtName::Nothing:
            break;
        case AtName::Unknown:
            orv::level1::failToCreate(path);
        }
        close(descriptor);  // nothing was written through it
    } else if (errno != ENOENT) {
        const int error = errno;
        struct stat seen;
        if (lstat(path, &seen) == 0) {
            if (isOwn(seen)) {
                errno = error;
                orv::level1::failToCreate(path);
            }
            removeSeen();
        } else if (errno != ENOENT) {
            errno = error;
            orv::level1::failToCreate(path);
        }
    }
    return orv::level1::createNewToReadWrite(path);
}

// What is known of a daily file: its first records stand in strictly
// increasing seconds, the last of them being lastSeconds; with
// headerChecked, its header is the one the store writes. position is where
// a visit's search for re-filed records stood when it left the file.
struct VerifiedPrefix {
    std::uint64_t records = 0;
    std::uint32_t lastSeconds = 0;
    std::uint64_t position = 0;
    bool headerChecked = false;
};

// Sizes and places of the records of one build.
template <std::size_t RecordSize>
struct Layout {
    static constexpr std::size_t kRecordSize = RecordSize;
    // Records in one chunk read from a daily file or one buffered write.
    static constexpr std::uint32_t kChunkRecords = kTransferSize / kRecordSize;
    static constexpr std::size_t kChunkSize = std::size_t{kChunkRecords} * kRecordSize;
    static_assert(kChunkRecords >= 1);

    // Where record index starts; past the last record, where the file ends.
    static std::uint64_t offsetOf(std::uint64_t index) { return kHeaderSize + index * kRecordSize; }

    // The whole records in a file of size bytes; bytes after the last of
    // them belong to no record.
    static std::uint64_t wholeRecordsIn(off_t size)
    {
        const auto bytes = static_cast<std::uint64_t>(size);
        return bytes < kHeaderSize ? 0 : (bytes - kHeaderSize) / kRecordSize;
    }
};

// The store's fixed buffers, kept for the whole run. A visit reads its
// daily file through readChunks[0]; a rewrite, which starts only once the
// visit is done with it, reads through both and writes "-tmp" from output
// and ".overlap" from overlap. The visit's appends wait in output, which
// is written out before the rewrite takes it over.
template <std::size_t RecordSize>
struct Buffers {
    using L = Layout<RecordSize>;
    static inline std::array<unsigned char, RecordSize> dataBuffer{};
    static inline SubsetFileHeader headerBuffer{};
    static inline std::array<std::array<unsigned char, L::kChunkSize>, 2> readChunks{};
    static inline std::array<unsigned char, L::kChunkSize> overlap{};
    static inline std::array<unsigned char, L::kChunkSize> output{};

    // Writes the 32-byte header at the descriptor's position (offset 0 of
    // a file just created or emptied).
    static void writeHeader(int descriptor, std::uint32_t dataTypeId)
    {
        headerBuffer = headerOf(dataTypeId);
        writeToFile(descriptor, &headerBuffer, kHeaderSize);
    }

    // Whether the file's first 32 bytes are the header writeHeader writes.
    static bool hasOwnHeader(int descriptor, std::uint32_t dataTypeId)
    {
        const SubsetFileHeader own = headerOf(dataTypeId);
        SubsetFileHeader found;
        readAt(descriptor, &found, kHeaderSize, 0);
        return std::memcmp(&found, &own, kHeaderSize) == 0;
    }

private:
    // The byte order mark and the data type id in this host's order, then
    // 24 zero bytes.
    static SubsetFileHeader headerOf(std::uint32_t dataTypeId)
    {
        SubsetFileHeader header{};
        header.byteOrderMark = SUBSET_BYTE_ORDER_MARK;
        header.dataTypeId = dataTypeId;
        return header;
    }
};

// Gathers records for one output file at a time and writes them in large
// writes, each checked for a short write by writeToFile; flush before the
// file is left.
template <std::size_t RecordSize>
class RecordWriter {
public:
    using L = Layout<RecordSize>;

    explicit RecordWriter(unsigned char *bytes) : bytes_(bytes) {}

    void put(int descriptor, const unsigned char *record)
    {
        std::memcpy(bytes_ + used_, record, RecordSize);
        used_ += RecordSize;
        if (used_ == L::kChunkSize) {
            flush(descriptor);
        }
    }

    void flush(int descriptor)
    {
        if (used_ > 0) {
            writeToFile(descriptor, bytes_, static_cast<std::uint32_t>(used_));
            used_ = 0;
        }
    }

    // Records put but not yet written.
    std::uint64_t pending() const { return used_ / RecordSize; }

private:
    unsigned char *bytes_;
    std::size_t used_ = 0;
};

}  // namespace
}  // namespace orv::store

#endif
