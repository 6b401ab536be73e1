// Appending to a daily file of the subset store, and recognising records
// filed again.
//
// A record whose seconds are not later than those of the file's last
// record asks for a rewrite, which would sort the file and keep the first
// record of each second. When the record is an exact copy of the record
// that the file keeps for its second, that rewrite would drop it and leave
// everything else as it is, provided the rest of the file already stands
// in strictly increasing seconds. Such a record is dropped at once instead
// of appended, and the file is not rewritten for it: this is what makes
// filing a Level-0 file again cheap. A record that changes the file (a new
// second before the last, a differing record for a kept second) still asks
// for the rewrite, and from then on every record is appended as before.
//
// The record that the file keeps for a second is known only where the
// records before it were seen to stand in strictly increasing seconds. A
// forward cursor walks the file in chunks of about 64 KiB, comparing each
// incoming record with the file's record of its second, and extends that
// verified prefix as it goes; records this visit appends extend it too.
// When a visit dropped a copy and asked for no rewrite, the rest of the
// file is verified on leaving, and its header is compared with the one the
// store writes; if the file is not strictly increasing, or its header
// differs, the file is rewritten after all, as the record appended would
// have made it.
// A record whose seconds lie before where the cursor stands sets it back,
// by a binary search, once a visit; after that, as records in shuffled
// order bring them, such a record asks for the rewrite.
//
// Each group of a run is a fresh visit, so the store remembers, for every
// daily file it left, how far it was verified and where the cursor stood
// (store_memory.hpp). A visit that finds the file as it was left resumes
// there; any change made meanwhile that the memory detects, by another run
// or by hand, starts it afresh from the first record.
#ifndef ORV_LEVEL1_STORE_APPEND_HPP
#define ORV_LEVEL1_STORE_APPEND_HPP

#include "store_io.hpp"

#include <algorithm>

namespace orv::store {
namespace {

// Appends records to the daily file of a visit, one buffer at a time, and
// answers whether an incoming record is a copy of the one the file keeps
// for its second.
template <std::size_t RecordSize>
class Appender {
public:
    using L = Layout<RecordSize>;

    Appender(unsigned char *output, unsigned char *chunk) : writer_(output), chunk_(chunk) {}

    // Starts a visit of a file of records whole records, of which what
    // prefix says is known.
    void start(int descriptor, std::uint64_t records, const VerifiedPrefix &prefix)
    {
        descriptor_ = descriptor;
        total_ = records;
        prefix_ = prefix;
        broken_ = false;
        searchedBack_ = false;
        chunkFirst_ = 0;
        chunkCount_ = 0;
    }

    void put(const unsigned char *record)
    {
        const std::uint32_t seconds = secondsAt(record);
        if (!broken_ && prefix_.records == total_) {
            if (total_ == 0 || seconds > prefix_.lastSeconds) {
                prefix_.records = total_ + 1;
                prefix_.lastSeconds = seconds;
            } else {
                broken_ = true;
            }
        }
        writer_.put(descriptor_, record);
        ++total_;
    }

    // Writes out the records not yet written.
    void flush() { writer_.flush(descriptor_); }

    // Whether record, whose seconds are not later than the file's last,
    // is an exact copy of the record that the file keeps for its second.
    bool isKeptCopy(const unsigned char *record)
    {
        const std::uint32_t seconds = secondsAt(record);
        for (;;) {
            const unsigned char *current = verifiedRecordAt(prefix_.position);
            if (current == nullptr) {
                return false;
            }
            const std::uint32_t currentSeconds = secondsAt(current);
            if (seconds == currentSeconds) {
                return std::memcmp(record, current, RecordSize) == 0;
            }
            if (seconds > currentSeconds) {
                ++prefix_.position;
            } else if (prefix_.position > 0 && !searchedBack_) {
                // Behind the cursor, as at the start of a visit that files
                // earlier records than the last visit did: once a visit,
                // the cursor is set back by a search of the verified
                // records before it.
                searchedBack_ = true;
                prefix_.position = firstNotBefore(seconds, prefix_.position);
            } else {
                return false;  // a second the file lacks, or one behind the cursor
            }
        }
    }

    // Whether all of the file's records stand in strictly increasing
    // seconds; writes out the records not yet written.
    bool wholeFileIncreasing()
    {
        flush();
        for (std::uint64_t index = prefix_.records; index < total_; ++index) {
            if (verifiedRecordAt(index) == nullptr) {
                return false;
            }
        }
        return true;
    }

    // Whether the file's header is the one the store writes: read once,
    // after the records not yet written, and known from then on with what
    // the visit learned of the file.
    bool hasOwnHeader(std::uint32_t dataTypeId)
    {
        if (!prefix_.headerChecked) {
            flush();
            prefix_.headerChecked = Buffers<RecordSize>::hasOwnHeader(descriptor_, dataTypeId);
        }
        return prefix_.headerChecked;
    }

    // What the visit learned of the file.
    const VerifiedPrefix &prefix() const { return prefix_; }

private:
    // The first of the verified records before end whose seconds are not
    // before seconds, found by a binary search that reads their seconds
    // alone (after the records waiting to be written, as every read).
    std::uint64_t firstNotBefore(std::uint32_t seconds, std::uint64_t end)
    {
        flush();
        std::uint64_t low = 0;
        while (low < end) {
            const std::uint64_t middle = low + (end - low) / 2;
            std::uint32_t middleSeconds;
            readAt(descriptor_, &middleSeconds, sizeof middleSeconds,
                   L::offsetOf(middle) + kSecondsOffset);
            if (middleSeconds < seconds) {
                low = middle + 1;
            } else {
                end = middle;
            }
        }
        return low;
    }

    // Record index, read through the chunk, if it lies in the verified
    // prefix or extends it by one; else nullptr. Records still waiting to
    // be written are written before any read, since a failed read ends the
    // run: every record handed to the store before it is then in its file.
    const unsigned char *verifiedRecordAt(std::uint64_t index)
    {
        if (index >= total_ || index > prefix_.records || (index == prefix_.records && broken_)) {
            return nullptr;
        }
        if (index < chunkFirst_ || index - chunkFirst_ >= chunkCount_) {
            flush();
            chunkFirst_ = index;
            chunkCount_ = std::min<std::uint64_t>(L::kChunkRecords, total_ - index);
            readAt(descriptor_, chunk_, chunkCount_ * RecordSize, L::offsetOf(index));
        }
        const unsigned char *record = chunk_ + (index - chunkFirst_) * RecordSize;
        if (index == prefix_.records) {
            const std::uint32_t seconds = secondsAt(record);
            if (index > 0 && seconds <= prefix_.lastSeconds) {
                broken_ = true;
                return nullptr;
            }
            prefix_.records = index + 1;
            prefix_.lastSeconds = seconds;
        }
        return record;
    }

    int descriptor_ = -1;
    RecordWriter<RecordSize> writer_;
    // Records in the file, those waiting in writer_ included.
    std::uint64_t total_ = 0;
    VerifiedPrefix prefix_;
    // Set when the record right after the verified prefix is not later
    // than the prefix's last.
    bool broken_ = false;
    // Set once the visit has set the cursor back.
    bool searchedBack_ = false;
    unsigned char *chunk_;
    std::uint64_t chunkFirst_ = 0;
    std::uint64_t chunkCount_ = 0;
};

}  // namespace
}  // namespace orv::store

#endif
