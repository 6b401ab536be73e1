// Daily subset file store, shared by the Pim and Kvel builds.
//
// Records are filed into one file for each UTC day (see
// determineDataFilePathAndCreateDirsAsNeeded for the path). A daily file is
// a 32-byte SubsetFileHeader followed by whole records exactly as they lie
// in memory; it holds no count, so a file of size s holds
// (s - 32) / record size records. The store keeps every file sorted by
// seconds with at most one record to a second:
//
// - A record whose seconds are not later than those of the file's last
//   record marks the file for a rewrite when the store leaves it. The last
//   record of a file that already holds records is read once, when the
//   store enters the file; from then on the last record is the one the
//   store appended last, whose seconds it keeps in memory (nothing else
//   writes the file while the store has it open).
// - The rewrite sorts the records by seconds, then by their place in the
//   file, keeps the first record of each second, drops exact copies of it
//   and appends the other records of that second to "<file>.overlap".
//   The new content is built in "<file>-tmp", flushed to disk and renamed
//   over the daily file, and the day directory is flushed, so the daily
//   file holds either its old or its new content, also after a crash.
//
// The only record field the store reads is seconds, the unsigned 32-bit
// word at offset 4, compared unsigned. Every failure prints a message on
// standard error and ends the run with status 1.
//
// System calls are kept few with fixed buffers of about 64 KiB: the
// records appended during one visit of a file are gathered and written one
// buffer at a time, and a rewrite reads the file in large chunks and
// writes "-tmp" and ".overlap" in large writes, so its memory is the sort
// table plus these fixed buffers.
//
// This header is included by exactly one source file for each build; its
// contents have internal linkage, so each build has its own module state.
#ifndef ORV_LEVEL1_SUBSET_STORE_HPP
#define ORV_LEVEL1_SUBSET_STORE_HPP

#include "orv/level1.h"
#include "orv/orv_time.h"

#include "file_io.hpp"

#include <algorithm>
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

constexpr char kFileTypeSuffix[] = "sub";
constexpr std::size_t kHeaderSize = sizeof(SubsetFileHeader);
constexpr std::size_t kSecondsOffset = 4;
constexpr std::uint32_t kSecondsPerDayLessOne = 86399;
// Room for a daily file path (at most 255 characters) and the longest
// side-file ending, so side-file names always fit.
constexpr std::size_t kSidePathSize = SUBSET_PATH_SIZE + 16;
// Size aimed at for each chunk read from a daily file and for each write
// of a rewrite's output; the buffers hold a whole number of records.
constexpr std::size_t kTransferSize = 64 * 1024;
// How far ahead in sorted order a rewrite looks for the record that
// follows one in the file, to decide whether reading a whole chunk pays.
constexpr std::uint32_t kLookAhead = 4;

// One entry of a rewrite's sort table.
struct SortTracker {
    std::uint32_t seconds;
    std::uint32_t recordIndex;
};

// qsort comparison: ascending seconds (unsigned), then ascending place in
// the file, so the record that stood first in the file is the one kept.
int sortTrackers(const void *a, const void *b)
{
    const auto *left = static_cast<const SortTracker *>(a);
    const auto *right = static_cast<const SortTracker *>(b);
    if (left->seconds != right->seconds) {
        return left->seconds > right->seconds ? 1 : -1;
    }
    if (left->recordIndex != right->recordIndex) {
        return left->recordIndex > right->recordIndex ? 1 : -1;
    }
    return 0;
}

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

off_t sizeOf(int descriptor, const char *path)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        failOn("Unable to get the size of file", path);
    }
    return status.st_size;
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

// Flushes a file to disk and closes it; a failure is never retried.
void flushAndClose(int descriptor, const char *path)
{
    if (fsync(descriptor) != 0) {
        failOn("Unable to flush file", path, " to disk");
    }
    closeFile(descriptor, path);
}

// Flushes the directory that holds path, so a rename in it survives a
// power loss.
void flushDirectoryOf(const char *path)
{
    std::array<char, kSidePathSize> directory;
    std::snprintf(directory.data(), directory.size(), "%s", path);
    char *lastSlash = std::strrchr(directory.data(), '/');
    if (lastSlash == nullptr) {
        std::snprintf(directory.data(), directory.size(), ".");
    } else if (lastSlash == directory.data()) {
        lastSlash[1] = '\0';  // the file lies in the root directory
    } else {
        *lastSlash = '\0';
    }
    const int descriptor = open(directory.data(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) {
        failOn("Unable to open directory", directory.data());
    }
    if (fsync(descriptor) != 0) {
        failOn("Unable to flush directory", directory.data(), " to disk");
    }
    closeFile(descriptor, directory.data());
}

// The store of one build. Build gives the record type, the instrument
// letter and the data type id written in the file header.
template <class Build>
class SubsetStore {
public:
    static constexpr std::size_t kRecordSize = sizeof(typename Build::Record);
    // Records in one chunk read from a daily file or one buffered write.
    static constexpr std::uint32_t kChunkRecords = kTransferSize / kRecordSize;
    static constexpr std::size_t kChunkSize = std::size_t{kChunkRecords} * kRecordSize;
    static_assert(kChunkRecords >= 1);

    // Files every record of the group up to the first whose seconds are 0.
    //
    // Appended records wait in appendBuffer and reach the file one full
    // buffer at a time, and when the store leaves the file: before its
    // rewrite reads it, or before it is closed. Every other failure of the
    // store comes after the pending records are written, since a file is
    // left before the next day is entered and its rewrite starts after the
    // write. So a failed or short write of the buffer is the only failure
    // that finds records unwritten; it leaves at most a partial record at
    // the file's end, as a short write of a single record would, and the
    // next visit cuts that off. Records of a group not yet written when the
    // process ends are lost exactly as they would be without the buffer:
    // they were never filed.
    static void putGroup(const typename Build::Record *group)
    {
        const auto *record = reinterpret_cast<const unsigned char *>(group);

        // The visit of one daily file: from the record that enters its day
        // to the next record that enters a day, or the end of the group.
        int fileDescriptor = -1;
        std::array<char, SUBSET_PATH_SIZE> filePath{};
        std::uint32_t dayStart = 0;
        std::uint32_t dayEnd = 0;
        bool needReorder = false;
        // The seconds of the file's last record, buffered records included;
        // 0 while the file holds no record. No record is filed with seconds
        // 0, so a file without records never asks for a rewrite.
        std::uint32_t lastSeconds = 0;
        RecordWriter appender(appendBuffer.data());

        for (; secondsAt(record) != 0; record += kRecordSize) {
            const std::uint32_t seconds = secondsAt(record);

            if (seconds < dayStart || seconds > dayEnd) {
                leaveFile(fileDescriptor, filePath.data(), needReorder, appender);
                needReorder = false;

                // Midnight of the record's day, leap seconds counted. The
                // window is one second short on a day that ends with a leap
                // second, so a record of the leap second enters its day
                // afresh each time.
                const std::int32_t day =
                    getDay1996FromSecondsSince1996(static_cast<std::int32_t>(seconds));
                dayStart = static_cast<std::uint32_t>(
                    getSecondsSince1996FromDate(getDateFromDay1996(day)));
                dayEnd = dayStart + kSecondsPerDayLessOne;

                determineDataFilePathAndCreateDirsAsNeeded(seconds, kFileTypeSuffix,
                                                           filePath.data(), Build::letter);
                fileDescriptor = open(filePath.data(), O_RDWR);
                lastSeconds = 0;
                if (fileDescriptor < 0) {
                    fileDescriptor = openOrCreateFileToReadWrite(filePath.data());
                    writeHeader(fileDescriptor, Build::dataTypeId);
                } else {
                    const std::uint64_t fileEnd = enterExistingFile(fileDescriptor, filePath.data());
                    if (fileEnd > kHeaderSize) {
                        readAt(fileDescriptor, dataBuffer.data(), kRecordSize, fileEnd - kRecordSize);
                        lastSeconds = secondsAt(dataBuffer.data());
                    }
                }
            }

            if (seconds <= lastSeconds) {
                needReorder = true;
            }
            appender.put(fileDescriptor, record);
            lastSeconds = seconds;
        }
        leaveFile(fileDescriptor, filePath.data(), needReorder, appender);
    }

private:
    // Module state, kept for the whole run.
    static inline std::array<unsigned char, kRecordSize> dataBuffer{};
    static inline SubsetFileHeader headerBuffer{};
    static inline SortTracker *pSortTracker = nullptr;
    // The rewrite's fixed buffers: two read-ahead chunks of the daily file
    // and the output of ".overlap".
    static inline std::array<std::array<unsigned char, kChunkSize>, 2> chunkBuffers{};
    static inline std::array<unsigned char, kChunkSize> overlapBuffer{};
    // The records appended during a visit that are not yet written. A
    // rewrite starts only once the visit's records are written, so it
    // gathers the output of "-tmp" here.
    static inline std::array<unsigned char, kChunkSize> appendBuffer{};

    // Writes the 32-byte header at the descriptor's position (offset 0 of a
    // file just created or emptied).
    static void writeHeader(int descriptor, std::uint32_t dataTypeId)
    {
        headerBuffer = SubsetFileHeader{};
        headerBuffer.byteOrderMark = SUBSET_BYTE_ORDER_MARK;
        headerBuffer.dataTypeId = dataTypeId;
        writeToFile(descriptor, &headerBuffer, kHeaderSize);
    }

    // Where record index starts; past the last record, where the file ends.
    static std::uint64_t offsetOf(std::uint64_t index)
    {
        return kHeaderSize + index * kRecordSize;
    }

    // The whole records in a file of size bytes; bytes after the last of
    // them belong to no record.
    static std::uint64_t wholeRecordsIn(off_t size)
    {
        const auto bytes = static_cast<std::uint64_t>(size);
        return bytes < kHeaderSize ? 0 : (bytes - kHeaderSize) / kRecordSize;
    }

    // Prepares an existing daily file, opened at its start, for appending,
    // and gives its size, at which it is left positioned. Bytes after the
    // last whole record (a write cut short) are cut off, so appended
    // records stay aligned. A file without any whole record (its header
    // alone, or less) is emptied and given a fresh header; it then takes
    // its next record like a new file.
    static std::uint64_t enterExistingFile(int descriptor, const char *path)
    {
        const off_t size = sizeOf(descriptor, path);
        const std::uint64_t records = wholeRecordsIn(size);
        if (records == 0) {
            cutTo(descriptor, 0, path);
            writeHeader(descriptor, Build::dataTypeId);
            return kHeaderSize;
        }
        const std::uint64_t wholeSize = offsetOf(records);
        if (static_cast<std::uint64_t>(size) != wholeSize) {
            cutTo(descriptor, static_cast<off_t>(wholeSize), path);
        }
        seekTo(descriptor, static_cast<off_t>(wholeSize), SEEK_SET, path);
        return wholeSize;
    }

    // One read-ahead chunk of the daily file during a rewrite.
    struct Window {
        unsigned char *bytes;
        std::uint32_t first = 0;    // index of the first record held
        std::uint32_t count = 0;    // records held; 0 when empty
        std::uint32_t lastUse = 0;  // sorted place of the last record served

        bool holds(std::uint32_t index) const { return index >= first && index - first < count; }
    };

    // Serves a rewrite the records of the daily file in sorted order. A
    // sorted file with records appended to it is walked in runs of
    // consecutive records, so a record whose successor in the file follows
    // it closely in sorted order is read with a whole chunk after it; any
    // other record is read alone. Two chunks are kept, so a walk along the
    // old records and one along the appended records do not evict each
    // other.
    class SortedReader {
    public:
        SortedReader(int descriptor, const SortTracker *table, std::uint32_t records,
                     const Window &primed)
            : descriptor_(descriptor), table_(table), records_(records),
              windows_{primed, Window{chunkBuffers[1].data()}}
        {
        }

        // The record at sorted place k; valid until the next call.
        const unsigned char *fetch(std::uint32_t k)
        {
            const std::uint32_t index = table_[k].recordIndex;
            for (Window &window : windows_) {
                if (window.holds(index)) {
                    window.lastUse = k;
                    return window.bytes + std::size_t{index - window.first} * kRecordSize;
                }
            }
            if (successorFollows(k, index)) {
                Window &window = windowFor(index);
                window.first = index;
                window.count = std::min(kChunkRecords, records_ - index);
                window.lastUse = k;
                readAt(descriptor_, window.bytes, std::size_t{window.count} * kRecordSize,
                       offsetOf(index));
                return window.bytes;
            }
            readAt(descriptor_, dataBuffer.data(), kRecordSize, offsetOf(index));
            return dataBuffer.data();
        }

    private:
        bool successorFollows(std::uint32_t k, std::uint32_t index) const
        {
            const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{k} + 1 + kLookAhead, records_);
            for (std::uint64_t next = std::uint64_t{k} + 1; next < end; ++next) {
                if (table_[next].recordIndex == index + 1) {
                    return true;
                }
            }
            return false;
        }

        // The window that ends where index begins carries its walk on;
        // otherwise an empty window, or the one used least recently.
        Window &windowFor(std::uint32_t index)
        {
            for (Window &window : windows_) {
                if (window.count > 0 && window.first + window.count == index) {
                    return window;
                }
            }
            for (Window &window : windows_) {
                if (window.count == 0) {
                    return window;
                }
            }
            return windows_[0].lastUse <= windows_[1].lastUse ? windows_[0] : windows_[1];
        }

        int descriptor_;
        const SortTracker *table_;
        std::uint32_t records_;
        std::array<Window, 2> windows_;
    };

    // Gathers records for one output file at a time and writes them in
    // large writes, each checked for a short write by writeToFile; flush
    // before the file is left.
    class RecordWriter {
    public:
        explicit RecordWriter(unsigned char *bytes) : bytes_(bytes) {}

        void put(int descriptor, const unsigned char *record)
        {
            std::memcpy(bytes_ + used_, record, kRecordSize);
            used_ += kRecordSize;
            if (used_ == kChunkSize) {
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

    private:
        unsigned char *bytes_;
        std::size_t used_ = 0;
    };

    // Writes out the visit's pending records, then rewrites the file when
    // the visit asked for it, otherwise closes it.
    static void leaveFile(int descriptor, const char *path, bool needReorder, RecordWriter &appender)
    {
        if (descriptor < 0) {
            return;
        }
        appender.flush(descriptor);
        if (needReorder) {
            reorderFile(descriptor, path);
        } else {
            closeFile(descriptor, path);
        }
    }

    // Rewrites the daily file sorted, with one record to a second, closes
    // descriptor and puts the new content in the file's place.
    static void reorderFile(int descriptor, const char *path)
    {
        std::free(pSortTracker);
        pSortTracker = nullptr;

        // The visit that asks for the rewrite cut the file to whole records
        // and appended to it, so the file holds at least two records.
        const std::uint64_t count = wholeRecordsIn(sizeOf(descriptor, path));
        if (count > UINT32_MAX ||
            (pSortTracker = static_cast<SortTracker *>(std::calloc(count, sizeof(SortTracker)))) ==
                nullptr) {
            std::fprintf(stderr,
                         "Unable to allocate the sort table of %llu records for %s\n\nExiting.\n\n",
                         static_cast<unsigned long long>(count), path);
            std::exit(1);
        }

        // The seconds of every record, read chunk by chunk; the last chunk
        // stays at hand for the second pass.
        const auto records = static_cast<std::uint32_t>(count);
        Window lastChunk{chunkBuffers[0].data()};
        for (std::uint32_t first = 0; first < records; first += lastChunk.count) {
            lastChunk.first = first;
            lastChunk.count = std::min(kChunkRecords, records - first);
            readAt(descriptor, lastChunk.bytes, std::size_t{lastChunk.count} * kRecordSize,
                   offsetOf(first));
            for (std::uint32_t i = 0; i < lastChunk.count; ++i) {
                pSortTracker[first + i] =
                    SortTracker{secondsAt(lastChunk.bytes + std::size_t{i} * kRecordSize), first + i};
            }
        }
        std::qsort(pSortTracker, records, sizeof(SortTracker), sortTrackers);

        std::array<char, kSidePathSize> tmpPath;
        std::array<char, kSidePathSize> overlapPath;
        std::snprintf(tmpPath.data(), tmpPath.size(), "%s-tmp", path);
        std::snprintf(overlapPath.data(), overlapPath.size(), "%s.overlap", path);

        // A "-tmp" left by an interrupted run is emptied before use.
        const int tmpDescriptor = openOrCreateFileToReadWrite(tmpPath.data());
        cutTo(tmpDescriptor, 0, tmpPath.data());
        writeHeader(tmpDescriptor, Build::dataTypeId);

        SortedReader reader(descriptor, pSortTracker, records, lastChunk);
        RecordWriter tmpWriter(appendBuffer.data());
        RecordWriter overlapWriter(overlapBuffer.data());
        std::array<unsigned char, kRecordSize> keptRecord;
        int overlapDescriptor = -1;
        for (std::uint32_t k = 0; k < records; ++k) {
            const unsigned char *current = reader.fetch(k);

            if (k == 0 || secondsAt(current) != secondsAt(keptRecord.data())) {
                tmpWriter.put(tmpDescriptor, current);
                std::memcpy(keptRecord.data(), current, kRecordSize);
            } else if (std::memcmp(current, keptRecord.data(), kRecordSize) != 0) {
                if (overlapDescriptor < 0) {
                    overlapDescriptor = openOrCreateFileToReadWrite(overlapPath.data());
                    seekTo(overlapDescriptor, 0, SEEK_END, overlapPath.data());
                }
                overlapWriter.put(overlapDescriptor, current);
            }
            // else: an exact copy of the kept record, dropped.
        }
        tmpWriter.flush(tmpDescriptor);
        if (overlapDescriptor >= 0) {
            overlapWriter.flush(overlapDescriptor);
        }

        // Everything the new daily file drops must be on disk before it
        // takes the old file's place.
        flushAndClose(tmpDescriptor, tmpPath.data());
        if (overlapDescriptor >= 0) {
            flushAndClose(overlapDescriptor, overlapPath.data());
        }
        closeFile(descriptor, path);

        // rename replaces the daily file atomically.
        if (std::rename(tmpPath.data(), path) != 0) {
            std::fprintf(stderr, "Couldn't rename %s to %s.\n\nExiting.\n\n", tmpPath.data(),
                         path);
            std::exit(1);
        }
        flushDirectoryOf(path);
    }
};

}  // namespace
}  // namespace orv::store

#endif
