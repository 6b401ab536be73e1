// Decoder of the 6-byte transfer frame header of a GSE record's telemetry
// CHDO (a CCSDS TM transfer frame primary header).
//
// On virtual channel 2 the last 13 bits of the header carry the SSR
// operating mode, read pointer and ID in place of the segment length ID and
// the first header pointer; the fields of the other kind of channel are then
// written as 0, so a record reused across channels keeps nothing of before.
#include <stdint.h>

#include "big_endian_word.hpp"
#include "orv/gse_layers.h"

// This decoder's own byte indices, filled on its first call.
static int32_t msb0, msb1, msb2, msb3;

void UnpackVctfHeader(const unsigned char *vctfHeader, VctfHeader *header)
{
    fillByteIndices(&msb0, &msb1, &msb2, &msb3);

    const uint32_t first = bigEndian16(vctfHeader, msb2, msb3);
    header->operationalControlFieldFlag = static_cast<uint8_t>(first & 1u);
    header->virtualChannelId = static_cast<uint8_t>((first >> 1) & 7u);
    header->spacecraftId = static_cast<uint16_t>((first >> 4) & 0x3FFu);
    header->versionNumber = static_cast<uint8_t>((first >> 14) & 3u);

    header->masterChannelFrameCount = vctfHeader[2];
    header->virtualChannelFrameCount = vctfHeader[3];

    const uint32_t second = bigEndian16(vctfHeader + 4, msb2, msb3);
    if (header->virtualChannelId == VCTF_SSR_VIRTUAL_CHANNEL) {
        header->ssrId = static_cast<uint8_t>(second & 1u);
        header->ssrReadPointer = static_cast<uint16_t>((second >> 1) & 0x3FFu);
        header->ssrOperatingMode = static_cast<uint8_t>((second >> 11) & 3u);
        header->firstHeaderPointer = 0;
        header->segmentLengthId = 0;
    } else {
        header->firstHeaderPointer = static_cast<uint16_t>(second & 0x7FFu);
        header->segmentLengthId = static_cast<uint8_t>((second >> 11) & 3u);
        header->ssrReadPointer = 0;
        header->ssrOperatingMode = 0;
        header->ssrId = 0;
    }
    header->packetOrderFlag = static_cast<uint8_t>((second >> 13) & 1u);
    header->syncFlag = static_cast<uint8_t>((second >> 14) & 1u);
    header->secondaryHeaderFlag = static_cast<uint8_t>((second >> 15) & 1u);
}
