// Printer of a whole 1122-byte GSE record: the sync pattern and DDD trailer
// itself, the layers between them through the DDD header printer, the SFDU
// label printer, the header aggregation printer and the telemetry CHDO
// printer, in record order. The DDD header and header aggregation printers
// are supplied by the tool that links this object.
#include <stddef.h>
#include <stdio.h>

#include "orv/gse_layers.h"
#include "orv/level0.h"

void DumpOrvBlock(const unsigned char *record)
{
    printf("\n\nSYNC - ");
    for (size_t i = 0; i < sizeof(GseRecord::sync); ++i)
        printf("%2.2x", unsigned{record[GSE_SYNC_OFFSET + i]});
    printf("\n\n");
    DumpDddHeader(record + GSE_DDD_HEADER_OFFSET);
    printf("\n");
    DumpSfduLabel(record + GSE_SFDU_LABEL_OFFSET);
    printf("\n");
    DumpHeaderAggregation(record + GSE_HEADER_AGGREGATION_OFFSET);
    printf("\n");
    DumpTelemetryChdo(record + GSE_TELEMETRY_CHDO_OFFSET);
    printf("\nDDD TRAILER - %2.2x%2.2x\n", unsigned{record[GSE_DDD_TRAILER_OFFSET]},
           unsigned{record[GSE_DDD_TRAILER_OFFSET + 1]});
}
