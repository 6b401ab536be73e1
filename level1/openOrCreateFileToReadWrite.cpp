// Opens a file for reading and writing, creating it when it does not exist.
#include "store.h"

#include "file_io.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" int openOrCreateFileToReadWrite(const char *path)
{
    // An existing file is opened as it is: never created, never truncated.
    // Only a missing file is created.
    int descriptor = orv::level1::openExistingToReadWrite(path);
    if (descriptor >= 0) {
        return descriptor;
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

    descriptor = open(path, orv::level1::kReadWriteFlags);
    if (descriptor < 0) {
        std::perror("openOrCreateFileToReadWrite\n\t");
        std::fprintf(stderr, "Unable to open file %s\n\nExiting.\n\n", path);
        std::exit(1);
    }
    return descriptor;
}
