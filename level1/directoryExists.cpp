// Tells whether a path can be opened as a directory.
#include "store.h"

#include <dirent.h>

extern "C" int directoryExists(const char *path)
{
    DIR *directory = opendir(path);
    if (directory == nullptr) {
        return 0;
    }
    closedir(directory);
    return 1;
}
