// Start-up and reading of a Level-0 file or stream: loading the ancillary
// tables, whole reads from a descriptor, the leading header, and the chunks
// of blocks. Shared by the program drivers; each driver keeps its own
// messages and statuses.
#ifndef ORV_LEVEL0_LEVEL0_STREAM_HPP
#define ORV_LEVEL0_LEVEL0_STREAM_HPP

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "orv/ancil_subs.h"
#include "orv/level0.h"

namespace orv::level0 {

// Loads the ancillary tables from "OrvAncillaryData" in the directory named
// by ORV_DATA. When ORV_DATA is not set, says so on standard error under the
// program's name and returns false; otherwise returns only once both tables
// are loaded, as init_ORVancillary ends the process when one is not.
inline bool loadAncillaryTables(const char *program) {
    const char *dataDirectory = std::getenv("ORV_DATA");
    if (dataDirectory == nullptr) {
        std::fprintf(stderr, "%s: the environment variable ORV_DATA is not set\n", program);
        return false;
    }
    const std::string ancillaryPath = std::string(dataDirectory) + "/OrvAncillaryData";
    init_ORVancillary(ancillaryPath.c_str());
    return true;
}

// Reads until `size` bytes are in or the input ends; a pipe may deliver them
// in small pieces. A failed read stops early too and leaves its errno in
// `error` (0 when nothing failed).
inline std::size_t readFull(int fd, unsigned char *buffer, std::size_t size, int &error) {
    std::size_t got = 0;
    error = 0;
    while (got < size) {
        const ssize_t n = read(fd, buffer + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    return got;
}

// What reading the leading header came to.
struct HeaderSkip {
    enum class Outcome {
        Skipped,        // the header is read (an input that ends inside it just ends early)
        ReadFailed,     // a read failed: `error` holds its errno
        ShortProbe,     // the input ended within the probe: `probed` bytes came
        InvalidOption,  // the option byte is neither 2 nor 3: `option` holds it
    };
    Outcome outcome;
    int error;
    std::size_t probed;
    unsigned option;
};

// Reads the leading header into `buffer`: first the 40-byte probe that holds
// the option (byte 38) and the count n (byte 39), then the rest of 6 + 2n
// bytes (option 2) or 6 + 4n bytes (option 3), which is skipped. Both parts
// are read from the start of `buffer`, so it needs room for the larger: at
// most 6 + 4 * 255 = 1026 bytes. Nothing past the header is read.
inline HeaderSkip skipHeader(int fd, unsigned char *buffer) {
    int error = 0;
    const std::size_t probed = readFull(fd, buffer, LEVEL0_HEADER_PROBE_SIZE, error);
    if (error != 0) return {HeaderSkip::Outcome::ReadFailed, error, probed, 0};
    if (probed < LEVEL0_HEADER_PROBE_SIZE) return {HeaderSkip::Outcome::ShortProbe, 0, probed, 0};
    const unsigned option = buffer[LEVEL0_HEADER_OPTION_OFFSET];
    const unsigned count = buffer[LEVEL0_HEADER_COUNT_OFFSET];
    if (option != 2 && option != 3) return {HeaderSkip::Outcome::InvalidOption, 0, probed, option};
    const std::size_t rest = 6 + (option == 2 ? 2u : 4u) * count;
    readFull(fd, buffer, rest, error);
    if (error != 0) return {HeaderSkip::Outcome::ReadFailed, error, probed, option};
    return {HeaderSkip::Outcome::Skipped, 0, probed, option};
}

// Reads the next chunk of up to 64 blocks into `chunk` (LEVEL0_CHUNK_SIZE
// bytes) and returns the number of whole blocks in it; a trailing part of a
// block is left out. Fewer than 64 means the input ended or a read failed
// (`error` non-zero).
inline std::size_t readChunk(int fd, unsigned char *chunk, int &error) {
    return readFull(fd, chunk, LEVEL0_CHUNK_SIZE, error) / LEVEL0_BLOCK_SIZE;
}

} // namespace orv::level0

#endif
