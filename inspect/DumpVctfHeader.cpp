// Printer of the transfer frame header of a GSE record's telemetry CHDO. On
// virtual channel 2 the last line gives the SSR fields, on any other channel
// the segment length ID and the first header pointer.
#include <stdio.h>

#include "orv/gse_layers.h"

void DumpVctfHeader(const unsigned char *vctfHeader)
{
    VctfHeader header;
    UnpackVctfHeader(vctfHeader, &header);

    printf("VCTF HEADER - %u Transfer Frame Version Number", unsigned{header.versionNumber});
    printf("     %u Operational Control Field\n", unsigned{header.operationalControlFieldFlag});
    printf("%u Spacecraft ID", unsigned{header.spacecraftId});
    printf("     %u Virtual Channel ID\n", unsigned{header.virtualChannelId});
    printf("%u Transfer Frame Secondary Header Flag", unsigned{header.secondaryHeaderFlag});
    printf("     %u Sync Flag", unsigned{header.syncFlag});
    printf("     %u Packet Order Flag\n", unsigned{header.packetOrderFlag});
    printf("%u Master Channel Frame Count", unsigned{header.masterChannelFrameCount});
    printf("     %u Virtual Channel Frame Count\n", unsigned{header.virtualChannelFrameCount});
    if (header.virtualChannelId == VCTF_SSR_VIRTUAL_CHANNEL) {
        printf("%u SSR Operating Mode", unsigned{header.ssrOperatingMode});
        printf("     %u SSR Read Pointer", unsigned{header.ssrReadPointer});
        printf("     %u SSR ID\n", unsigned{header.ssrId});
    } else {
        printf("%u Segment Length ID", unsigned{header.segmentLengthId});
        printf("     %u First Header Pointer\n", unsigned{header.firstHeaderPointer});
    }
}
