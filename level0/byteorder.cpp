// Host byte-order probe for the decoders of big-endian fields.
#include <stdint.h>
#include <string.h>

#include "orv/level0.h"

int byteorder(int32_t *msb0, int32_t *msb1, int32_t *msb2, int32_t *msb3)
{
    const uint32_t one = 1;
    unsigned char bytes[4];
    memcpy(bytes, &one, sizeof bytes);

    if (bytes[3] != 0) {
        // The least significant byte lies last: big-endian.
        *msb0 = 0;
        *msb1 = 1;
        *msb2 = 2;
        *msb3 = 3;
        return 0;
    }
    // Every other host is taken as little-endian.
    *msb0 = 3;
    *msb1 = 2;
    *msb2 = 1;
    *msb3 = 0;
    return 1;
}
