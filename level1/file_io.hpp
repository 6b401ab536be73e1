// Checks shared by the Level-1 file helpers and the daily file store, so
// both report a short read, and a file that cannot be opened or created, in
// the same words, and open their files alike.
#ifndef ORV_LEVEL1_FILE_IO_HPP
#define ORV_LEVEL1_FILE_IO_HPP

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

// How a store file is opened for reading and writing: never through a
// symbolic link at its name, so nothing outside the day directory is ever
// written through one.
constexpr int kReadWriteFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;

// Opens the store file at path for reading and writing as it is; -1 when
// no file stands there. Any other failure to open it (a symbolic link, no
// write permission, an I/O error, no descriptor left) ends the run as
// failToCreate does: the file may exist, and must never be taken for a new
// one.
inline int openExistingToReadWrite(const char *path)
{
    const int descriptor = open(path, kReadWriteFlags);
    if (descriptor < 0 && errno != ENOENT) {
        failToCreate(path);
    }
    return descriptor;
}

}  // namespace orv::level1

#endif
