// Opens a file for reading and writing, creating it when it does not exist.
#include "store.h"

#include "file_io.hpp"

extern "C" int openOrCreateFileToReadWrite(const char *path)
{
    // An existing file is opened as it is: never created, never truncated.
    // Only where the open saw no file is one created.
    struct stat status;
    const int descriptor = orv::level1::openExistingToReadWrite(path, status);
    return descriptor >= 0 ? descriptor : orv::level1::createNewToReadWrite(path);
}
