// Decoder of the 20-byte DDD header of a GSE record.
#include <stdint.h>

#include "big_endian_word.hpp"
#include "orv/level0.h"

// This decoder's own byte indices, filled on its first call.
static int32_t msb0, msb1, msb2, msb3;

// Bit 7 of bytes 0 and 2, bit 0 of bytes 1 and 3, and byte 19 are not read.
void UnpackDddHeader(const unsigned char *dddHeader, DddHeader *header)
{
    // Must come before the word reads: with all indices still 0, a field's bytes would overwrite
    // one another.
    fillByteIndices(&msb0, &msb1, &msb2, &msb3);

    // Bytes 8A 5F give 0x0A, 5 and 7; the top and bottom bits are dropped.
    uint32_t word = bigEndian16(dddHeader + 0, msb2, msb3);
    header->byte0Bits6to0 = static_cast<uint8_t>((word >> 8) & 127u);
    header->byte1Bits7to4 = static_cast<uint8_t>((word >> 4) & 15u);
    header->byte1Bits3to1 = static_cast<uint8_t>((word >> 1) & 7u);

    word = bigEndian16(dddHeader + 2, msb2, msb3);
    header->byte2Bits6to0 = static_cast<uint8_t>((word >> 8) & 127u);
    header->byte3Bits7to4 = static_cast<uint8_t>((word >> 4) & 15u);
    header->byte3Bits3to1 = static_cast<uint8_t>((word >> 1) & 7u);

    word = bigEndian16(dddHeader + 6, msb2, msb3);
    header->bytes6to7 = static_cast<uint16_t>(word);

    word = bigEndian16(dddHeader + 8, msb2, msb3);
    header->bytes8to9 = static_cast<uint16_t>(word);

    // FillOrvHeader stores 10-millisecond units here, so noon is 41 EB 00, or 4320000.
    header->timeOfDay = bigEndian24(dddHeader + 12, msb1, msb2, msb3);

    header->byte4 = dddHeader[4];
    header->byte5Bits7to1 = static_cast<uint8_t>(dddHeader[5] >> 1);
    header->byte5Bit0 = static_cast<uint8_t>(dddHeader[5] & 1u);
    // The low two bits are left out because they hold the hundreds of the day of year.
    header->byte10Bits7to2 = static_cast<uint8_t>(dddHeader[10] >> 2);
    header->byte15 = dddHeader[15];
    header->byte18 = dddHeader[18];

    // BCD digits, taken at face value: a group of 10 to 15 is not rejected.
    const unsigned day = (dddHeader[10] & 3u) * 100u + (dddHeader[11] >> 4) * 10u
                         + (dddHeader[11] & 15u);
    const unsigned year = (dddHeader[16] >> 4) * 1000u + (dddHeader[16] & 15u) * 100u
                          + (dddHeader[17] >> 4) * 10u + (dddHeader[17] & 15u);
    // Even with invalid digits the day reaches at most 465 and the year 16665, so both casts keep
    // the full value.
    header->dayOfYear = static_cast<uint16_t>(day);
    header->year = static_cast<uint16_t>(year);
}
