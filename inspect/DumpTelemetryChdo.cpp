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

// This printer's own byte indices, filled on its first call.
static int32_t msb0, msb1, msb2, msb3;

namespace {
// Offsets within the telemetry CHDO.
constexpr size_t kTypeOffset = 0;
constexpr size_t kLengthOffset = 2;
constexpr size_t kFrameSyncOffset = 4;
constexpr size_t kVctfHeaderOffset = 8;
constexpr size_t kPacketHeaderOffset = 14;
constexpr size_t kMinorFrameHeaderOffset = 24;
constexpr size_t kDataOffset = 26;
constexpr size_t kDataSize = 842;
constexpr size_t kClcwOffset = 868;
constexpr size_t kReedSolomonOffset = 872;
constexpr size_t kReedSolomonSize = 128;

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
    DumpHexBytes(chdo + kDataOffset, kDataSize, false);
    printf("\nREED SOLOMON CODE");
    DumpHexBytes(chdo + kReedSolomonOffset, kReedSolomonSize, true);
    printf("\n");
    DumpClcw(chdo + kClcwOffset);
}
