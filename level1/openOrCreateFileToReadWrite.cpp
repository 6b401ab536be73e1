// Opens a file for reading and writing, creating it when it does not exist.
#include "store.h"

#include "file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A store file is never reached through a symbolic link at its name, so
// nothing outside the day directory is written through one.
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
}  // namespace

extern "C" int openOrCreateFileToReadWrite(const char *path)
{
    // An existing file is opened as it is: never created, never truncated.
    int descriptor = open(path, kOpenFlags);
    if (descriptor >= 0) {
        return descriptor;
    }
    // Only a missing file is created. Any other failure to open (a symbolic
    // link, no write permission, an I/O error, no descriptor left) ends the
    // run: the file may exist, and must not be taken for an empty one.
    if (errno != ENOENT) {
        orv::level1::failToCreate(path);
    }

    // Created exclusively, so a file that appeared meanwhile is never
    // emptied.
    const int created = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (created < 0) {
        orv::level1::failToCreate(path);
    }
    // The creating descriptor is write-only; reopen for reading and writing,
    // which the file's mode under the creation mask must allow.
    close(created);

    descriptor = open(path, kOpenFlags);
    if (descriptor < 0) {
        std::perror("openOrCreateFileToReadWrite\n\t");
        std::fprintf(stderr, "Unable to open file %s\n\nExiting.\n\n", path);
        std::exit(1);
    }
    return descriptor;
}
