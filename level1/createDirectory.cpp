// Creates one directory; a directory that cannot be made ends the run. A
// directory that another run made after the caller found it missing counts
// as made: two runs filing into one base directory may both find a month
// or day directory missing and both try to make it.
#include "store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/types.h>

extern "C" void createDirectory(const char *path)
{
    // Mode 0777 as the file-creation mask lets it; missing parents are not made.
    if (mkdir(path, 0777) != 0) {
        const int error = errno;  // the message below must not change what perror reports
        if (error == EEXIST && directoryExists(path) != 0) {
            return;
        }
        std::fprintf(stderr, "Unable to create directory %s\n\nExiting.\n\n", path);
        errno = error;
        std::perror("error");
        std::exit(1);
    }
}
