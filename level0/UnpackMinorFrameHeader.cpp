// Decoder of the 2-byte minor frame header of a Level-0 block.
#include <stdint.h>

#include "big_endian_word.hpp"
#include "orv/level0.h"

// This decoder's own byte indices, filled on its first call.
static int32_t msb0, msb1, msb2, msb3;

void UnpackMinorFrameHeader(const unsigned char *minorFrameHeader, MinorFrameHeader *header)
{
    fillByteIndices(&msb0, &msb1, &msb2, &msb3);

    const uint32_t word = bigEndian16(minorFrameHeader, msb2, msb3);
    header->formatId = static_cast<uint8_t>((word >> 12) & 15u);
    header->sunSensorIdBits = static_cast<uint8_t>((word >> 10) & 3u);
    header->cdhId = static_cast<uint8_t>((word >> 8) & 3u);
    header->collectionFormat = static_cast<uint8_t>((word >> 7) & 1u);
    header->majorFrameCount = static_cast<uint8_t>((word >> 4) & 7u);
    header->minorFrameCount = static_cast<uint8_t>(word & 15u);
}
