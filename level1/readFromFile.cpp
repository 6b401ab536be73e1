// Reads exactly count bytes with one read call, or ends the run.
#include "store.h"

#include "file_io.hpp"

#include <unistd.h>

extern "C" void readFromFile(int descriptor, void *buffer, uint32_t count)
{
    orv::level1::requireWholeRead(count, read(descriptor, buffer, count));
}
