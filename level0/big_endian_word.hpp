// Big-endian field assembly shared by the header decoders.
//
// A field of 2, 3 or 4 bytes is built in a native 32-bit word by storing its
// bytes, first to last, at the memory positions that byteorder reported for
// the word's least significant 2, 3 or 4 bytes. Read back as a native
// integer, the word then holds the field's big-endian value on any host.
// Every helper is static, so a decoder object that includes this header
// still defines nothing but its own procedure.
#ifndef ORV_LEVEL0_BIG_ENDIAN_WORD_HPP
#define ORV_LEVEL0_BIG_ENDIAN_WORD_HPP

#include <stdint.h>

#include "orv/level0.h"

// Fills a decoder's byte indices on its first call: they all start at 0, and
// after the probe the most and the least significant positions differ.
static inline void fillByteIndices(int32_t *msb0, int32_t *msb1, int32_t *msb2, int32_t *msb3)
{
    if (*msb0 == *msb3)
        byteorder(msb0, msb1, msb2, msb3);
}

static inline uint32_t bigEndian16(const unsigned char *field, int32_t msb2, int32_t msb3)
{
    uint32_t word = 0;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&word);
    bytes[msb2] = field[0];
    bytes[msb3] = field[1];
    return word;
}

static inline uint32_t bigEndian24(const unsigned char *field, int32_t msb1, int32_t msb2,
                                   int32_t msb3)
{
    uint32_t word = 0;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&word);
    bytes[msb1] = field[0];
    bytes[msb2] = field[1];
    bytes[msb3] = field[2];
    return word;
}

static inline uint32_t bigEndian32(const unsigned char *field, int32_t msb0, int32_t msb1,
                                   int32_t msb2, int32_t msb3)
{
    uint32_t word = 0;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&word);
    bytes[msb0] = field[0];
    bytes[msb1] = field[1];
    bytes[msb2] = field[2];
    bytes[msb3] = field[3];
    return word;
}

#endif
