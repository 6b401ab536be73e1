// Printer of the minor frame header of the Level-0 block that a GSE record
// holds.
#include <stdio.h>

#include "orv/gse_layers.h"
#include "orv/level0.h"

void DumpMinorFrameHeader(const unsigned char *minorFrameHeader)
{
    MinorFrameHeader header;
    UnpackMinorFrameHeader(minorFrameHeader, &header);

    printf("MINOR FRAME HEADER - %u Major Frame Count", unsigned{header.majorFrameCount});
    printf("     %u Minor Frame Count\n", unsigned{header.minorFrameCount});
    printf("%u Collection Format", unsigned{header.collectionFormat});
    printf("     %u C&DH ID", unsigned{header.cdhId});
    printf("     %u Sun Sensor ID Bits", unsigned{header.sunSensorIdBits});
    printf("     %u Format ID\n", unsigned{header.formatId});
}
