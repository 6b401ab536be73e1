// blockwrap: a filter that turns a Level-0 stream on standard input into a
// stream of 1122-byte GSE records on standard output, one record for every
// whole block, in input order.
//
// After loading the ancillary tables it skips the stream's leading header,
// then reads the blocks 64 at a time; block j of a chunk goes to offset 134
// of record j, FillOrvHeader stamps the record, and the chunk's records leave
// in one write. The records are cleared once, so every byte that neither the
// block nor FillOrvHeader writes stays zero for the whole run.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "orv/level0.h"
#include "orv/time_tagging.h"

#include "level0_stream.hpp"

namespace {

// Fixed buffers of the run: the chunk of 64 blocks as read (which first takes
// the rest of the stream header) and the 64 records written from it.
unsigned char chunk[LEVEL0_CHUNK_SIZE];
GseRecord records[LEVEL0_BLOCKS_PER_CHUNK];

// Writes all `size` bytes; returns 0, or the errno of the write that failed
// (EIO for a write that took nothing).
int writeFull(int fd, const unsigned char *buffer, size_t size) {
    size_t put = 0;
    while (put < size) {
        const ssize_t n = write(fd, buffer + put, size - put);
        if (n > 0) {
            put += static_cast<size_t>(n);
        } else if (n == 0) {
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int readFailed(int error) {
    std::fprintf(stderr, "blockwrap: read error on standard input: %s\n", std::strerror(error));
    return 1;
}

} // namespace

int main() {
    if (!orv::level0::loadAncillaryTables("blockwrap")) return 1;

    // The leading header: 40 bytes that hold the option and the count, then
    // 6 + 2n (option 2) or 6 + 4n (option 3) bytes that are skipped. An input
    // that ends inside the header simply yields no record.
    using orv::level0::HeaderSkip;
    const HeaderSkip header = orv::level0::skipHeader(STDIN_FILENO, chunk);
    switch (header.outcome) {
    case HeaderSkip::Outcome::ReadFailed:
        return readFailed(header.error);
    case HeaderSkip::Outcome::ShortProbe:
        std::fprintf(stderr, "blockwrap: standard input is shorter than the %d-byte header probe (%zu bytes)\n",
                     LEVEL0_HEADER_PROBE_SIZE, header.probed);
        return 1;
    case HeaderSkip::Outcome::InvalidOption:
        std::printf("blockwrap - Selected option is not valid: %d\n", static_cast<int>(header.option));
        return 0;
    case HeaderSkip::Outcome::Skipped:
        break;
    }

    std::memset(records, 0, sizeof records);
    const auto *const out = reinterpret_cast<const unsigned char *>(records);

    int error = 0;
    for (;;) {
        // A trailing part of a block is dropped.
        const size_t blocks = orv::level0::readChunk(STDIN_FILENO, chunk, error);
        for (size_t j = 0; j < blocks; ++j) {
            std::memcpy(records[j].block, chunk + j * LEVEL0_BLOCK_SIZE, LEVEL0_BLOCK_SIZE);
            FillOrvHeader(reinterpret_cast<unsigned char *>(&records[j]));
        }
        if (blocks > 0) {
            const int writeError = writeFull(STDOUT_FILENO, out, blocks * GSE_RECORD_SIZE);
            if (writeError != 0) {
                std::fprintf(stderr, "blockwrap: write error on standard output: %s\n", std::strerror(writeError));
                return 1;
            }
        }
        if (blocks < LEVEL0_BLOCKS_PER_CHUNK) break; // end of input, or a failed read
    }
    // The whole blocks read before a failed read have been written.
    if (error != 0) return readFailed(error);
    return 0;
}
