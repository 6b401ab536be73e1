// Printer of a whole 1122-byte GSE record: the sync pattern and DDD trailer
// itself, the layers between them through the DDD header printer, the SFDU
// label printer, the header aggregation printer and the telemetry CHDO
// printer, in record order. The DDD header and header aggregation printers
// are supplied by the tool that links this object.
#include <stddef.h>
#include <stdio.h>

#include "orv/gse_layers.h"

namespace {
// Offsets within the GSE record.
constexpr size_t kSyncOffset = 0;
constexpr size_t kDddHeaderOffset = 4;
constexpr size_t kSfduLabelOffset = 24;
constexpr size_t kHeaderAggregationOffset = 44;
constexpr size_t kTelemetryChdoOffset = 120;
constexpr size_t kDddTrailerOffset = 1120;
} // namespace

void DumpOrvBlock(const unsigned char *record)
{
    printf("\n\nSYNC - ");
    for (size_t i = 0; i < 4; ++i)
        printf("%2.2x", unsigned{record[kSyncOffset + i]});
    printf("\n\n");
    DumpDddHeader(record + kDddHeaderOffset);
    printf("\n");
    DumpSfduLabel(record + kSfduLabelOffset);
    printf("\n");
    DumpHeaderAggregation(record + kHeaderAggregationOffset);
    printf("\n");
    DumpTelemetryChdo(record + kTelemetryChdoOffset);
    printf("\nDDD TRAILER - %2.2x%2.2x\n", unsigned{record[kDddTrailerOffset]},
           unsigned{record[kDddTrailerOffset + 1]});
}
