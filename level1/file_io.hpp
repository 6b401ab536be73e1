// Checks shared by the Level-1 file helpers and the daily file store, so
// both report a short read, and a file that cannot be created, in the same
// words.
#ifndef ORV_LEVEL1_FILE_IO_HPP
#define ORV_LEVEL1_FILE_IO_HPP

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

namespace orv::level1 {

// Ends the run with status 1 unless a read of count bytes returned count;
// got is the read call's result, -1 for a failed call.
inline void requireWholeRead(std::size_t count, ssize_t got)
{
    if (got < 0 || static_cast<std::size_t>(got) != count) {
        // A failed call (-1) prints as 4294967295, the unsigned form of -1.
        std::fprintf(stderr, "Read error: Tried reading %u bytes, read %u\n\nExiting.\n\n",
                     static_cast<unsigned>(count), static_cast<unsigned>(got));
        std::exit(1);
    }
}

// Ends the run with status 1 after a failed creation of path: the system's
// reason for the failed call (errno) through perror, then the message.
[[noreturn]] inline void failToCreate(const char *path)
{
    std::perror("openOrCreateFileToReadWrite\n\t");
    std::fprintf(stderr, "Unable to create file %s\n\nExiting.\n\n", path);
    std::exit(1);
}

}  // namespace orv::level1

#endif
