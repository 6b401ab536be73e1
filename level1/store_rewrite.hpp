// Rewriting a daily file of the subset store.
//
// The rewrite sorts the records by seconds, then by their place in the
// file, keeps the first record of each second, drops exact copies of it
// and appends the other records of that second to "<file>.overlap", after
// its last whole record. The
// new content is built in "<file>-tmp", flushed to disk and renamed over
// the daily file, and the day directory is flushed, so the daily file
// holds either its old or its new content, also after a crash.
//
// "-tmp" is always a file of the store's own (openOwnFile): a link found
// there is removed, never written through, and a "-tmp" that cannot be
// opened for another reason ends the run and stays. ".overlap" is closed,
// and "-tmp" renamed over the daily file, only while each name still
// reaches the file the rewrite opened there (requireStillAt), compared
// while the rewrite still holds that file open: the daily file and "-tmp"
// are closed only after the rename. A file that another process put at one
// of the three names meanwhile is neither renamed nor written over, short
// of a replacement in the instant between the look at a name and the act
// it guards: the rename follows the look at the daily name directly, and
// the look at "-tmp" with one call (the look at the daily name) in
// between.
//
// A rewrite that fails before the checks that precede its rename leaves
// "-tmp" empty, however much of the day it held: it then stays only as the
// mark of the rewrite still due. The store ends a run on a failure through
// exit, from its own code and from the file helpers alike, so an exit
// handler empties it, through the rewrite's own descriptor of "-tmp". The
// handler acts only for the rewrite that owns "-tmp": in the process and
// the thread that started it, and only until those checks. An exit from a
// child made with fork, or from another thread, leaves "-tmp" alone, so it
// can never empty the file that the rewrite is about to rename over the
// daily file. A failed rename leaves "-tmp" holding the whole sorted day
// beside the daily file, which keeps its records. A daily name found
// replaced before the rename leaves "-tmp" holding the day as the rewrite
// read it, and a "-tmp" found replaced keeps what was put there. A failure
// after the rename (the flush of the day directory, a close) ends the run
// with status 1 and leaves the sorted day in place. A run killed by a
// signal runs no handler: its "-tmp" keeps what it held. Either way "-tmp"
// marks the rewrite still due, and the next visit of the day empties it
// before use and rewrites the day.
//
// The file is read in large chunks and "-tmp" and ".overlap" are written
// in large writes, so the rewrite's memory is the sort table plus the
// store's fixed buffers.
#ifndef ORV_LEVEL1_STORE_REWRITE_HPP
#define ORV_LEVEL1_STORE_REWRITE_HPP

#include "store_day.hpp"
#include "store_io.hpp"

#include <algorithm>
#include <pthread.h>

namespace orv::store {
namespace {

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

template <std::size_t RecordSize>
class Rewriter {
public:
    using L = Layout<RecordSize>;
    using B = Buffers<RecordSize>;

    // Rewrites the daily file sorted, with one record to a second, closes
    // descriptor and puts the new content in the file's place. directory is
    // the locked day directory.
    static void reorderFile(int descriptor, const char *path, std::uint32_t dataTypeId,
                            const DayDirectory &directory)
    {
        std::free(pSortTracker);
        pSortTracker = nullptr;

        // The visit that asks for the rewrite cut the file to whole records
        // and appended to it, so the file holds at least one record.
        const std::uint64_t count = L::wholeRecordsIn(sizeOf(descriptor, path));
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
        Window lastChunk{B::readChunks[0].data()};
        for (std::uint32_t first = 0; first < records; first += lastChunk.count) {
            lastChunk.first = first;
            lastChunk.count = std::min(L::kChunkRecords, records - first);
            readAt(descriptor, lastChunk.bytes, std::size_t{lastChunk.count} * RecordSize,
                   L::offsetOf(first));
            for (std::uint32_t i = 0; i < lastChunk.count; ++i) {
                pSortTracker[first + i] =
                    SortTracker{secondsAt(lastChunk.bytes + std::size_t{i} * RecordSize), first + i};
            }
        }
        std::qsort(pSortTracker, records, sizeof(SortTracker), sortTrackers);

        std::array<char, kSidePathSize> tmpPath;
        std::array<char, kSidePathSize> overlapPath;
        std::snprintf(tmpPath.data(), tmpPath.size(), "%s-tmp", path);
        std::snprintf(overlapPath.data(), overlapPath.size(), "%s.overlap", path);

        // A "-tmp" left by an interrupted run is emptied before use.
        const int tmpDescriptor = openOwnFile(tmpPath.data());
        holdUnfinished(tmpDescriptor, tmpPath.data());
        cutTo(tmpDescriptor, 0, tmpPath.data());
        B::writeHeader(tmpDescriptor, dataTypeId);

        SortedReader reader(descriptor, pSortTracker, records, lastChunk);
        RecordWriter<RecordSize> tmpWriter(B::output.data());
        RecordWriter<RecordSize> overlapWriter(B::overlap.data());
        std::array<unsigned char, RecordSize> keptRecord;
        int overlapDescriptor = -1;
        for (std::uint32_t k = 0; k < records; ++k) {
            const unsigned char *current = reader.fetch(k);

            if (k == 0 || secondsAt(current) != secondsAt(keptRecord.data())) {
                tmpWriter.put(tmpDescriptor, current);
                std::memcpy(keptRecord.data(), current, RecordSize);
            } else if (std::memcmp(current, keptRecord.data(), RecordSize) != 0) {
                if (overlapDescriptor < 0) {
                    overlapDescriptor = openOverlap(overlapPath.data());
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
        // takes the old file's place. ".overlap" is closed only while its
        // name still reaches it.
        flushToDisk(tmpDescriptor, "Unable to flush file", tmpPath.data());
        if (overlapDescriptor >= 0) {
            flushToDisk(overlapDescriptor, "Unable to flush file", overlapPath.data());
            requireStillAt(overlapPath.data(), statusOf(overlapDescriptor, overlapPath.data()));
            closeFile(overlapDescriptor, overlapPath.data());
        }

        // From here on the exit handler leaves "-tmp" alone: once renamed,
        // its descriptor is the daily file's.
        unfinished = Unfinished{};

        // The rename goes ahead only while "-tmp" is still the file this
        // rewrite filled and the daily name still the file it read, both
        // still open here, so neither can have given its inode number to
        // a file put at its name; else the run ends, "-tmp" marking the
        // rewrite still due, and nothing another process put at either
        // name is renamed or written over. Both statuses are taken first,
        // so that the rename follows the look at the daily name directly,
        // and the look at "-tmp" with one call in between. rename replaces
        // the daily file atomically; when it fails, the daily file keeps
        // its records and "-tmp" its sorted content.
        const struct stat sorted = statusOf(tmpDescriptor, tmpPath.data());
        const struct stat daily = statusOf(descriptor, path);
        requireStillAt(tmpPath.data(), sorted);
        requireStillAt(path, daily);
        if (std::rename(tmpPath.data(), path) != 0) {
            std::fprintf(stderr, "Couldn't rename %s to %s.\n\nExiting.\n\n", tmpPath.data(),
                         path);
            std::exit(1);
        }

        // The sorted day is in place, and stays so whatever fails now; a
        // failure still ends the run with status 1. The descriptor of
        // "-tmp" is now the daily file's.
        directory.flush();
        closeFile(descriptor, path);
        closeFile(tmpDescriptor, path);
    }

private:
    // The sort table of the last rewrite, kept until the next one.
    static inline SortTracker *pSortTracker = nullptr;
    // The "-tmp" of the rewrite in progress, from its opening until the
    // checks before its rename, and who owns it; descriptor -1 otherwise.
    struct Unfinished {
        int descriptor = -1;
        pid_t process = 0;
        pthread_t thread{};
        std::array<char, kSidePathSize> path{};
    };
    static inline Unfinished unfinished{};

    // Opens or creates ".overlap" for appending. Bytes after its last whole
    // record, left by a write cut short, are cut off first, so the records
    // appended stay aligned.
    static int openOverlap(const char *path)
    {
        const int descriptor = openOrCreateFileToReadWrite(path);
        const off_t size = sizeOf(descriptor, path);
        const off_t whole = size - size % static_cast<off_t>(RecordSize);
        if (whole != size) {
            cutTo(descriptor, whole, path);
        }
        seekTo(descriptor, whole, SEEK_SET, path);
        return descriptor;
    }

    static void holdUnfinished(int tmpDescriptor, const char *tmpPath)
    {
        static const bool registered = std::atexit(emptyUnfinished) == 0;
        if (!registered) {
            std::fprintf(stderr, "Unable to register the clean-up of file %s\n\nExiting.\n\n", tmpPath);
            std::exit(1);
        }
        unfinished.descriptor = tmpDescriptor;
        unfinished.process = getpid();
        unfinished.thread = pthread_self();
        std::snprintf(unfinished.path.data(), unfinished.path.size(), "%s", tmpPath);
    }

    // Run at exit: empties the "-tmp" of a rewrite that ends the run
    // before its rename, when the exit comes from the rewrite's own process
    // and thread. The run already ends with status 1.
    static void emptyUnfinished()
    {
        if (unfinished.descriptor < 0 || unfinished.process != getpid() ||
            !pthread_equal(unfinished.thread, pthread_self())) {
            return;
        }
        if (ftruncate(unfinished.descriptor, 0) != 0) {
            const int error = errno;
            std::fprintf(stderr, "Unable to cut back file %s: %s\n\nExiting.\n\n",
                         unfinished.path.data(), std::strerror(error));
        }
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
              windows_{primed, Window{B::readChunks[1].data()}}
        {
        }

        // The record at sorted place k; valid until the next call.
        const unsigned char *fetch(std::uint32_t k)
        {
            const std::uint32_t index = table_[k].recordIndex;
            for (Window &window : windows_) {
                if (window.holds(index)) {
                    window.lastUse = k;
                    return window.bytes + std::size_t{index - window.first} * RecordSize;
                }
            }
            if (successorFollows(k, index)) {
                Window &window = windowFor(index);
                window.first = index;
                window.count = std::min(L::kChunkRecords, records_ - index);
                window.lastUse = k;
                readAt(descriptor_, window.bytes, std::size_t{window.count} * RecordSize,
                       L::offsetOf(index));
                return window.bytes;
            }
            readAt(descriptor_, B::dataBuffer.data(), RecordSize, L::offsetOf(index));
            return B::dataBuffer.data();
        }

    private:
        bool successorFollows(std::uint32_t k, std::uint32_t index) const
        {
            const std::uint64_t end =
                std::min<std::uint64_t>(std::uint64_t{k} + 1 + kLookAhead, records_);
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
};

}  // namespace
}  // namespace orv::store

#endif
