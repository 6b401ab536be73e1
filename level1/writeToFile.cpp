// Writes exactly count bytes with one write call, or ends the run.
#include "store.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" void writeToFile(int descriptor, const void *buffer, uint32_t count)
{
    const ssize_t put = write(descriptor, buffer, count);
    if (put < 0 || static_cast<std::size_t>(put) != count) {
        // A failed call (-1) prints as 4294967295, the unsigned form of -1.
        std::fprintf(stderr, "Write error: Tried writing %u bytes, wrote %u\n\nExiting.\n\n",
                     static_cast<unsigned>(count), static_cast<unsigned>(put));
        std::exit(1);
    }
}
