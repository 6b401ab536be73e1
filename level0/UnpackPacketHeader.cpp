// Decoder of the 10-byte packet header of a Level-0 block: the CCSDS source
// packet primary header and the secondary header holding the spacecraft
// clock.
#include <stdint.h>

#include "big_endian_word.hpp"
#include "orv/level0.h"

// This decoder's own byte indices, filled on its first call.
static int32_t msb0, msb1, msb2, msb3;

void UnpackPacketHeader(const unsigned char *packetHeader, PacketHeader *header)
{
    fillByteIndices(&msb0, &msb1, &msb2, &msb3);

    uint32_t word = bigEndian16(packetHeader + 0, msb2, msb3);
    header->versionNo = static_cast<uint8_t>((word >> 13) & 7u);
    header->typeIndicator = static_cast<uint8_t>((word >> 12) & 1u);
    header->secondaryHeaderFlag = static_cast<uint8_t>((word >> 11) & 1u);
    header->applicationProcessId = static_cast<uint16_t>(word & 0x7FFu);

    word = bigEndian32(packetHeader + 2, msb0, msb1, msb2, msb3);
    header->groupFlags = static_cast<uint8_t>(word >> 30);
    header->sourceSequenceCount = static_cast<uint16_t>((word >> 16) & 0x3FFFu);
    header->packetLength = static_cast<uint16_t>(word);

    header->packetSecondaryHeader = bigEndian32(packetHeader + 6, msb0, msb1, msb2, msb3);
}
