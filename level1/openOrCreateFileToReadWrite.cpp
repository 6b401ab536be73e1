// Opens a file for reading and writing, creating it when it cannot be opened.
#include "store.h"

#include "file_io.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" int openOrCreateFileToReadWrite(const char *path)
{
    // An existing file is opened as it is: never created, never truncated.
    int descriptor = open(path, O_RDWR);
    if (descriptor >= 0) {
        return descriptor;
    }

    const int created = creat(path, 0666);
    if (created < 0) {
        orv::level1::failToCreate(path);
    }
    // creat gives a write-only descriptor; reopen for reading and writing.
    close(created);

    descriptor = open(path, O_RDWR);
    if (descriptor < 0) {
        std::perror("openOrCreateFileToReadWrite\n\t");
        std::fprintf(stderr, "Unable to open file %s\n\nExiting.\n\n", path);
        std::exit(1);
    }
    return descriptor;
}
