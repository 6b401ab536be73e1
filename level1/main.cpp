// Driver of pimslice and kvelslice: one Level-0 file in, one Level-1 subset
// record of the instrument for every whole block, filed into daily files.
//
// The same source builds both programs; ORV_SLICE_KVEL selects the Kvel
// record, builder and store, otherwise the program is built for Pim.
//
// A run loads the ancillary tables, skips the file's leading header, reads
// the blocks 64 at a time, wraps each block in one reused GSE record that
// FillOrvHeader stamps, has the builder make one subset of it and hands the
// subsets to the store in groups of at most 1000, each ended by a record of
// time zero.
//
// A subset whose seconds are 0 (a block whose clock converts to a time at or
// before the start of the time scale) cannot be filed, since a record of
// time zero ends a group at the store. Such a subset is left out of its
// group and the run goes on; at the end the run says on standard error how
// many blocks were left out.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "orv/level0.h"
#include "orv/time_tagging.h"
#include "store.h"

#include "level0_stream.hpp"

namespace {

#if defined(ORV_SLICE_KVEL)
struct Instrument {
    using Subset = L1KvelSubset;
    static constexpr const char *program = "kvelslice";
    static void build(const unsigned char *record, Subset *subset) { BuildL1KvelSubset(record, subset); }
    static void file(const Subset *group) { putKvelSubsetGroup(group); }
};
#else
struct Instrument {
    using Subset = L1PimSubset;
    static constexpr const char *program = "pimslice";
    static void build(const unsigned char *record, Subset *subset) { BuildL1PimSubset(record, subset); }
    static void file(const Subset *group) { putPimSubsetGroup(group); }
};
#endif

using Subset = Instrument::Subset;
constexpr const char *kProgram = Instrument::program;

// Fixed buffers of the run: the chunk of 64 blocks (which first takes the
// rest of the file header), the one GSE record every block passes through,
// and the group of subsets with room for its terminating record.
unsigned char chunk[LEVEL0_CHUNK_SIZE];
GseRecord record;
Subset group[SUBSET_GROUP_SIZE];

// The Level-0 file, open for reading; closed when the run returns.
class InputFile {
public:
    explicit InputFile(const char *path) : fd_(open(path, O_RDONLY)) {}
    ~InputFile() {
        if (fd_ >= 0) close(fd_);
    }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Ends a group: the store reads up to the first record whose seconds are 0.
void terminateGroupAt(int32_t index) {
    group[index].scClock = 0;
    group[index].seconds = 0;
    group[index].microseconds = 0;
}

// Says how many blocks were left out because their time was 0, if any were.
void reportNotFiled(uint64_t notFiled) {
    if (notFiled == 0) return;
    std::fflush(stdout); // the count message, if any, comes first
    std::fprintf(stderr, "%s: %llu blocks with time 0 not filed\n", kProgram,
                 static_cast<unsigned long long>(notFiled));
}

int readFailed(const char *path, int error) {
    std::fprintf(stderr, "%s: read error in Level-0 file %s: %s\n", kProgram, path, std::strerror(error));
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "%s: no Level-0 file named (usage: %s LEVEL0_FILE)\n", kProgram, kProgram);
        return 1;
    }
    const char *level0Path = argv[1];

    if (!orv::level0::loadAncillaryTables(kProgram)) return 1;

    InputFile input(level0Path);
    if (!input.isOpen()) {
        std::fprintf(stderr, "%s: cannot open Level-0 file %s: %s\n", kProgram, level0Path, std::strerror(errno));
        return 1;
    }

    // The leading header: 40 bytes that hold the option and the count, then
    // 6 + 2n (option 2) or 6 + 4n (option 3) bytes that are skipped. A file
    // that ends inside the header simply yields no block.
    using orv::level0::HeaderSkip;
    const HeaderSkip header = orv::level0::skipHeader(input.fd(), chunk);
    switch (header.outcome) {
    case HeaderSkip::Outcome::ReadFailed:
        return readFailed(level0Path, header.error);
    case HeaderSkip::Outcome::ShortProbe:
        std::fprintf(stderr, "%s: Level-0 file %s is shorter than its %d-byte header probe (%zu bytes)\n", kProgram,
                     level0Path, LEVEL0_HEADER_PROBE_SIZE, header.probed);
        return 1;
    case HeaderSkip::Outcome::InvalidOption:
        std::printf("%s - Selected option is not valid: %d\n", kProgram, static_cast<int>(header.option));
        return 0;
    case HeaderSkip::Outcome::Skipped:
        break;
    }

    // Bytes of the record that neither the block nor FillOrvHeader write stay
    // zero for the whole run.
    std::memset(&record, 0, sizeof record);
    auto *const recordBytes = reinterpret_cast<unsigned char *>(&record);
    terminateGroupAt(SUBSET_GROUP_RECORDS);
    int32_t groupIndex = 0;
    uint32_t built = 0;     // every subset built, also those left out
    uint64_t notFiled = 0;  // subsets left out because their seconds are 0

    int readError = 0;
    for (;;) {
        // A trailing part of a block is ignored.
        const size_t blocks = orv::level0::readChunk(input.fd(), chunk, readError);
        for (size_t b = 0; b < blocks; ++b) {
            std::memcpy(record.block, chunk + b * LEVEL0_BLOCK_SIZE, LEVEL0_BLOCK_SIZE);
            FillOrvHeader(recordBytes);
            Instrument::build(recordBytes, &group[groupIndex]);
            ++built;
            if (group[groupIndex].seconds == 0) {
                // Would end the group at the store: the slot is taken by the
                // next subset, or by the terminator.
                ++notFiled;
                continue;
            }
            if (++groupIndex == SUBSET_GROUP_RECORDS) {
                Instrument::file(group);
                groupIndex = 0;
            }
        }
        if (blocks < LEVEL0_BLOCKS_PER_CHUNK) break; // end of file, or a failed read
    }

    // The count follows a partial last group: one that holds fewer than 1000
    // filed subsets. It counts every subset built, those left out included.
    if (groupIndex > 0) {
        terminateGroupAt(groupIndex);
        Instrument::file(group);
        // The count is printed as a signed 32-bit value.
        std::printf("Number of subsets written: %d\n", static_cast<int32_t>(built));
    }
    reportNotFiled(notFiled);
    // The blocks read before a failed read are filed; the run still fails.
    if (readError != 0) {
        std::fflush(stdout);
        return readFailed(level0Path, readError);
    }
    return 0;
}
