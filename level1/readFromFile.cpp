// Reads exactly count bytes with one read call, or ends the run.
#include "orv/level1.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" void readFromFile(int descriptor, void *buffer, uint32_t count)
{
    const ssize_t got = read(descriptor, buffer, count);
    if (got < 0 || static_cast<std::size_t>(got) != count) {
        // A failed call (-1) prints as 4294967295, the unsigned form of -1.
        std::fprintf(stderr, "Read error: Tried reading %u bytes, read %u\n\nExiting.\n\n",
                     static_cast<unsigned>(count), static_cast<unsigned>(got));
        std::exit(1);
    }
}
