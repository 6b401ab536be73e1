// Printer of the 1000-byte telemetry CHDO of a GSE record: its type and
// length attributes and frame sync, the transfer frame header, packet header
// and minor frame header, the 842 data bytes and the 128 Reed-Solomon check
// bytes in hexadecimal, and last the CLCW, although the CLCW lies before the
// Reed-Solomon bytes. The dumps always cover the full data and check-byte
// areas, whatever the attributes and the packet length say.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "big_endian_word.hpp"
#include "orv/gse_layers.h"
#include "orv/level0.h"

// This printer's own byte indices, filled on its first call.
static int32_t msb0, msb1, msb2, msb3;

namespace {
// Offsets within the telemetry CHDO, which begins at GSE record byte 120.
constexpr size_t chdoOffset(size_t recordOffset)
{
    return recordOffset - GSE_TELEMETRY_CHDO_OFFSET;
}
constexpr size_t kTypeOffset = chdoOffset(GSE_CHDO_TYPE_OFFSET);
constexpr size_t kLengthOffset = chdoOffset(GSE_CHDO_LENGTH_OFFSET);
constexpr size_t kFrameSyncOffset = chdoOffset(GSE_FRAME_SYNC_OFFSET);
constexpr size_t kVctfHeaderOffset = chdoOffset(GSE_VCTF_HEADER_OFFSET);
constexpr size_t kPacketHeaderOffset = chdoOffset(GSE_PACKET_HEADER_OFFSET);
constexpr size_t kMinorFrameHeaderOffset = chdoOffset(GSE_MINOR_FRAME_HEADER_OFFSET);
constexpr size_t kDataOffset = chdoOffset(GSE_DATA_OFFSET);
constexpr size_t kClcwOffset = chdoOffset(GSE_CLCW_OFFSET);
constexpr size_t kReedSolomonOffset = chdoOffset(GSE_REED_SOLOMON_OFFSET);

// Bytes go in groups of 4 separated by a blank, 32 to a line; a new line
// begins with five blanks. With breakBeforeFirst the first byte, too, is
// preceded by the blank and the line break.
void DumpHexBytes(const unsigned char *bytes, size_t count, bool breakBeforeFirst)
{
    for (size_t i = 0; i < count; ++i) {
        const bool leading = i > 0 || breakBeforeFirst;
        if (leading && i % 4 == 0)
            printf(" ");
        if (leading && i % 32 == 0)
            printf("\n     ");
        printf("%2.2x", unsigned{bytes[i]});
    }
}
} // namespace

void DumpTelemetryChdo(const unsigned char *chdo)
{
    fillByteIndices(&msb0, &msb1, &msb2, &msb3);

    printf("TELEMETRY CHDO - ");
    printf("    %u Type Attribute", unsigned{bigEndian16(chdo + kTypeOffset, msb2, msb3)});
    printf("    %u Length Attribute", unsigned{bigEndian16(chdo + kLengthOffset, msb2, msb3)});
    const unsigned char *const sync = chdo + kFrameSyncOffset;
    printf("    %2.2x%2.2x%2.2x%2.2x Sync\n", unsigned{sync[0]}, unsigned{sync[1]},
           unsigned{sync[2]}, unsigned{sync[3]});
    DumpVctfHeader(chdo + kVctfHeaderOffset);
    DumpPacketHeader(chdo + kPacketHeaderOffset);
    DumpMinorFrameHeader(chdo + kMinorFrameHeaderOffset);
    printf("DATA ");
    DumpHexBytes(chdo + kDataOffset, LEVEL0_DATA_SIZE, false);
    printf("\nREED SOLOMON CODE");
    DumpHexBytes(chdo + kReedSolomonOffset, sizeof(GseRecord::reedSolomon), true);
    printf("\n");
    DumpClcw(chdo + kClcwOffset);
}
