// Printer of the packet header of the Level-0 block that a GSE record holds.
#include <stdio.h>

#include "orv/gse_layers.h"
#include "orv/level0.h"

// Prints the packet header as three lines of decimal values on standard output, after
// UnpackPacketHeader has decoded the big-endian bytes into a local record.
void DumpPacketHeader(const unsigned char *packetHeader)
{
    PacketHeader header;
    UnpackPacketHeader(packetHeader, &header);

    printf("PACKET HEADER - %u Version No.", unsigned{header.versionNo});
    printf("    %u Secondary Header Flag", unsigned{header.secondaryHeaderFlag});
    printf("    %u Packet Length\n", unsigned{header.packetLength});
    printf("%u Type Indicator", unsigned{header.typeIndicator});
    printf("     %u Application Process Identifier", unsigned{header.applicationProcessId});
    printf("     %u Group Flags\n", unsigned{header.groupFlags});
    printf("%u Source Sequence Count", unsigned{header.sourceSequenceCount});
    // This is the raw spacecraft clock reading; it is not converted to epoch seconds, so no
    // clock-correlation table is needed here.
    printf("     %u Packet Secondary Header\n", unsigned{header.packetSecondaryHeader});
}
