// Checks shared by the Level-1 file helpers and the daily file store, so
// both report a short read, and a file that cannot be opened or created, in
// the same words, and open and create their files alike.
//
// A store file is opened and created without following a symbolic link at
// its own name, so nothing is ever written through a link that stands
// where a daily file, ".overlap" or "-tmp" belongs. Links in the directories
// above it (the base, month and day directories) are followed like any
// path: a month directory that is a link to another disk is filed into as
// if it stood below the base directory.
#ifndef ORV_LEVEL1_FILE_IO_HPP
#define ORV_LEVEL1_FILE_IO_HPP

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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

// What opened at a store file's name when it is not a regular file.
constexpr const char *kNotRegularFile = "Not a regular file";

// Ends the run with status 1 after a store file could not be opened or
// created: the reason on a line of perror's form, then "Unable to <step>
// file <path>".
[[noreturn]] inline void failToOpenOrCreate(const char *step, const char *path,
                                            const char *reason)
{
    std::fprintf(stderr, "openOrCreateFileToReadWrite\n\t: %s\nUnable to %s file %s\n\nExiting.\n\n",
                 reason, step, path);
    std::exit(1);
}

// Ends the run after a failed creation of path, with the system's reason
// for the failed call (errno).
[[noreturn]] inline void failToCreate(const char *path)
{
    failToOpenOrCreate("create", path, std::strerror(errno));
}

// How a store file is opened for reading and writing, waiting wherever a
// plain open for reading and writing waits (for a lease that another
// process holds on the file to be handed back, say):
// - O_NOFOLLOW: a symbolic link at the file's own name is never followed;
//   the open fails with "Too many levels of symbolic links";
// - O_NOCTTY: a terminal that stands at the name never becomes the run's
//   controlling terminal;
// - O_CLOEXEC: no program the run starts inherits the descriptor.
constexpr int kReadWriteFlags = O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// Whether two statuses are of the same file: the same device and inode
// number. An inode number is the file's own only while the file exists, so
// a status taken of a name is compared only with the status of a file the
// store still holds open: once the last descriptor of a file with no name
// left is closed, the file system may give its number to the next file
// created.
inline bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the store file at path for reading and writing as it is, and gives
// its descriptor and status; -1 when no file stands there ("no such file").
// Any other failure of the open ends the run as failToCreate does, with
// the system's reason ("Is a directory", "No such device or address" for a
// socket, "Too many levels of symbolic links" for a link): anything that
// stands at path may hold records, and must never be taken for a new file.
// What opens but is not a regular file (a FIFO, a device) is refused as
// such, before anything is read from it or written to it.
inline int openExistingToReadWrite(const char *path, struct stat &status)
{
    const int descriptor = open(path, kReadWriteFlags);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return -1;
        }
        failToCreate(path);
    }
    if (fstat(descriptor, &status) != 0) {
        failToCreate(path);
    }
    if (!S_ISREG(status.st_mode)) {
        failToOpenOrCreate("create", path, kNotRegularFile);
    }
    return descriptor;
}

// Creates a new file at path, exclusively (nothing that stands there is
// ever emptied or written over) with mode 0666 as the file-creation mask
// lets it, and opens it for reading and writing: created write-only, then
// reopened by its name, which the file's mode must allow. Gives the
// descriptor of the very file that the create made, still empty; when the
// name reaches another file by the time it is reopened, or the file is no
// longer empty, the run ends with "File exists", and nothing is written.
// The creating descriptor stays open until the reopened file has been
// compared with it, so no other file can have taken its inode number.
inline int createNewToReadWrite(const char *path)
{
    const int created = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (created < 0) {
        failToCreate(path);
    }
    struct stat made;
    if (fstat(created, &made) != 0) {
        failToCreate(path);
    }

    const int descriptor = open(path, kReadWriteFlags);
    struct stat status;
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        failToOpenOrCreate("open", path, std::strerror(errno));
    }
    if (!sameFile(status, made) || status.st_size != 0) {
        failToOpenOrCreate("create", path, std::strerror(EEXIST));
    }
    // Nothing was written through the creating descriptor, so its close
    // loses nothing, whatever it reports.
    close(created);
    return descriptor;
}

}  // namespace orv::level1

#endif
