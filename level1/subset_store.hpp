// Daily subset file store, shared by the Pim and Kvel builds.
//
// Records are filed into one file for each UTC day (see
// determineDataFilePathAndCreateDirsAsNeeded for the path), and the store
// keeps every file sorted by seconds with at most one record to a second.
// A visit of a daily file lasts from the record that enters its day to the
// next record that enters a day, or to the end of the group:
//
// - Entering the day (store_day.hpp) locks the day directory, so runs that
//   file into one day take turns, opens the file and cuts it back to whole
//   records. Only where the open saw no file is one created, exclusively,
//   and a header goes only into the file that create made, still empty,
//   or into a file at the daily name that holds no whole record (a few
//   stray bytes, or a header alone), which is emptied first: it holds no
//   record to lose. No store file is opened through a symbolic link at its
//   name, what opens but is not a regular file is refused, and any other
//   failure to open an existing one ends the run with the system's reason,
//   so nothing is written over its records (file_io.hpp). A "-tmp"
//   beside the file (anything at that name, a link included), the mark of
//   a rewrite that a visit did not get through, asks for a rewrite on
//   leaving.
// - Appending: a record whose seconds are not later than those of the
//   file's last record marks the file for a rewrite when the store leaves
//   it. The last record of a file that already holds records is read once,
//   on entering the file; from then on the last record is the one the
//   store appended last, whose seconds it keeps in memory (no other run
//   writes the file while this one holds the lock). Before the first such
//   record is appended, the mark of the rewrite due is made. A record that
//   is an exact copy of the one the file keeps for its second is dropped
//   without a rewrite (store_append.hpp), unless the file's header is not
//   the one a rewrite would write; what a visit that only read the file
//   learned of it serves the next visits of the run (store_memory.hpp).
//   Appended records are gathered and written one buffer of about 64 KiB
//   at a time.
// - Leaving: the day lock keeps other runs of the store out, not other
//   processes. Before the store closes a daily file it visited, closes
//   ".overlap", or renames "-tmp" over the daily file, it checks that each
//   name still reaches the file it opened there, while it still holds that
//   file open (a rewrite closes the daily file and "-tmp" only after the
//   rename); when another process has put a file at the name, or removed
//   it, the run ends with status 1, nothing is renamed, and "-tmp" stays
//   where a rewrite was due.
// - Rewriting (store_rewrite.hpp) sorts the file, sets records aside in
//   "<file>.overlap" and renames the new content over the file. "-tmp" is
//   always a regular file of the store's own: what the store sees to be
//   anything else at that name, a link above all, is removed, never
//   written through; a "-tmp" that cannot be opened for another reason
//   ends the run and stays, marking the rewrite still due.
//
// Every failure prints a message on standard error and ends the run with
// status 1.
//
// This header is included by exactly one source file for each build; its
// contents have internal linkage, so each build has its own module state.
#ifndef ORV_LEVEL1_SUBSET_STORE_HPP
#define ORV_LEVEL1_SUBSET_STORE_HPP

#include "store.h"
#include "orv/orv_time.h"

#include "store_append.hpp"
#include "store_day.hpp"
#include "store_io.hpp"
#include "store_memory.hpp"
#include "store_rewrite.hpp"

namespace orv::store {
namespace {

constexpr char kFileTypeSuffix[] = "sub";
constexpr std::uint32_t kSecondsPerDayLessOne = 86399;

// The store of one build. Build gives the record type, the instrument
// letter and the data type id written in the file header.
template <class Build>
class SubsetStore {
public:
    static constexpr std::size_t kRecordSize = sizeof(typename Build::Record);
    using L = Layout<kRecordSize>;
    using B = Buffers<kRecordSize>;
    using Memory = FileMemory<kRecordSize>;

    // Files every record of the group up to the first whose seconds are 0.
    //
    // Appended records wait in the output buffer and reach the file one
    // full buffer at a time, and before every other step of the store that
    // can end the run: before the mark of a rewrite due is made, before any
    // read of the file, and when the store leaves the file (before its
    // rewrite reads it, or before it is closed, and so before the next day
    // is entered). So a failed or short write of the buffer is the only
    // failure that finds records unwritten: the records of that write; it
    // leaves at most a partial record at the file's end, as a short write
    // of a single record would, and the next visit cuts that off. A run
    // killed by a signal loses the records still in the buffer, as it
    // loses the rest of its group.
    static void putGroup(const typename Build::Record *group)
    {
        const auto *record = reinterpret_cast<const unsigned char *>(group);

        Visit visit;
        std::uint32_t dayStart = 0;
        std::uint32_t dayEnd = 0;

        for (; secondsAt(record) != 0; record += kRecordSize) {
            const std::uint32_t seconds = secondsAt(record);

            if (seconds < dayStart || seconds > dayEnd) {
                visit.leave();

                // Midnight of the record's day, leap seconds counted. The
                // window is one second short on a day that ends with a leap
                // second, so a record of the leap second enters its day
                // afresh each time.
                const std::int32_t day =
                    getDay1996FromSecondsSince1996(static_cast<std::int32_t>(seconds));
                dayStart = static_cast<std::uint32_t>(
                    getSecondsSince1996FromDate(getDateFromDay1996(day)));
                dayEnd = dayStart + kSecondsPerDayLessOne;

                visit.enter(seconds);
            }
            visit.append(record);
        }
        visit.leave();
    }

private:
    // The visit of one daily file.
    class Visit {
    public:
        // Enters the daily file of the day of seconds: locks its directory,
        // then opens it (creating it with its header when it is new) and
        // learns the seconds of its last record.
        void enter(std::uint32_t seconds)
        {
            determineDataFilePathAndCreateDirsAsNeeded(seconds, kFileTypeSuffix, path_.data(),
                                                       Build::letter);
            directory_.lock(path_.data());
            std::snprintf(tmpPath_.data(), tmpPath_.size(), "%s-tmp", path_.data());
            needReorder_ = fileExists(tmpPath_.data());
            lastSeconds_ = 0;
            droppedCopy_ = false;
            const timespec began = visitBegins();
            // Only a file that the visit's own exclusive create made is
            // new, and takes a header: taking a file that stands at the
            // name for a new one would write over its records.
            struct stat status;
            descriptor_ = orv::level1::openExistingToReadWrite(path_.data(), status);
            if (descriptor_ < 0) {
                descriptor_ = orv::level1::createNewToReadWrite(path_.data());
                B::writeHeader(descriptor_, Build::dataTypeId);
                // Written by this visit, so never remembered as found.
                entered_ = Sighting{};
                VerifiedPrefix fresh;
                fresh.headerChecked = true;
                appender_.start(descriptor_, 0, fresh);
                return;
            }
            entered_ = Sighting{identityOf(status), began};
            const std::uint64_t fileEnd = enterExistingFile<kRecordSize>(
                descriptor_, path_.data(), status, Build::dataTypeId);
            // A file cut back on entering is not as any visit left it.
            const bool cutBack = static_cast<std::uint64_t>(status.st_size) != fileEnd;
            appender_.start(descriptor_, L::wholeRecordsIn(static_cast<off_t>(fileEnd)),
                            cutBack ? VerifiedPrefix{} : Memory::recall(path_.data(), entered_));
            if (fileEnd > kHeaderSize) {
                readAt(descriptor_, B::dataBuffer.data(), kRecordSize, fileEnd - kRecordSize);
                lastSeconds_ = secondsAt(B::dataBuffer.data());
            }
        }

        void append(const unsigned char *record)
        {
            const std::uint32_t seconds = secondsAt(record);
            if (seconds <= lastSeconds_ && !needReorder_) {
                if (appender_.isKeptCopy(record)) {
                    droppedCopy_ = true;
                    return;
                }
                // Making the mark can end the run: the records gathered
                // so far reach the file first.
                appender_.flush();
                markRewriteDue(tmpPath_.data(), directory_);
                needReorder_ = true;
            }
            appender_.put(record);
            lastSeconds_ = seconds;
        }

        // Writes out the visit's pending records, then rewrites the file
        // when the visit asked for it, otherwise closes it, and releases
        // the day.
        void leave()
        {
            if (descriptor_ < 0) {
                return;
            }
            appender_.flush();
            // A dropped copy stands for a rewrite that would have changed
            // nothing only if the whole file is in strictly increasing
            // seconds and its header is the one a rewrite writes.
            if (droppedCopy_ && !needReorder_ &&
                !(appender_.wholeFileIncreasing() && appender_.hasOwnHeader(Build::dataTypeId))) {
                markRewriteDue(tmpPath_.data(), directory_);
                needReorder_ = true;
            }
            if (needReorder_) {
                Rewriter<kRecordSize>::reorderFile(descriptor_, path_.data(), Build::dataTypeId,
                                                   directory_);
                Memory::forget(path_.data());
            } else {
                // What the visit appended, and the records it dropped as
                // copies of the file's own, are in the archive only while
                // the daily name still reaches the file it opened, which
                // is compared while still open and closed right after.
                const struct stat leaving = statusOf(descriptor_, path_.data());
                Memory::remember(path_.data(), entered_, leaving, appender_.prefix());
                requireStillAt(path_.data(), leaving);
                closeFile(descriptor_, path_.data());
            }
            descriptor_ = -1;
            directory_.unlock();
        }

    private:
        int descriptor_ = -1;
        std::array<char, SUBSET_PATH_SIZE> path_{};
        std::array<char, kSidePathSize> tmpPath_{};
        DayDirectory directory_;
        // The file's identity as the visit found it, and when it began.
        Sighting entered_;
        // Set exactly while the file's "-tmp" marks a rewrite due.
        bool needReorder_ = false;
        // The seconds of the file's last record, buffered records included;
        // 0 while the file holds no record. No record is filed with seconds
        // 0, so a file without records never asks for a rewrite.
        std::uint32_t lastSeconds_ = 0;
        // Set when the visit dropped a record as a copy of a kept one.
        bool droppedCopy_ = false;
        Appender<kRecordSize> appender_{B::output.data(), B::readChunks[0].data()};
    };
};

}  // namespace
}  // namespace orv::store

#endif
