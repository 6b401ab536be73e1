// Decoder of the 76-byte header aggregation of a GSE record: the
// aggregation's own type and length attributes (bytes 0-3), a primary CHDO
// of 8 bytes (4-11) and a secondary CHDO of 64 bytes (12-75). Every
// attribute is a big-endian 16-bit number; the value bytes are taken by
// position, as big-endian 16- or 32-bit numbers or as byte groups. The
// framing of this system writes 92 into byte 18, the day count since
// 1958-01-01 into bytes 22-23 and the milliseconds of day into bytes 24-27.
// Bytes 10-11, 28-29, 64-65 and 74-75 are not read.
#include <stdint.h>
#include <string.h>

#include "big_endian_word.hpp"
#include "orv/gse_layers.h"

// This decoder's own byte indices, filled on its first call.
static int32_t msb0, msb1, msb2, msb3;

void UnpackHeaderAggregation(const unsigned char *headerAggregation, HeaderAggregation *aggregation)
{
    fillByteIndices(&msb0, &msb1, &msb2, &msb3);

    const unsigned char *const h = headerAggregation;
    const auto word16 = [](const unsigned char *field) {
        return static_cast<uint16_t>(bigEndian16(field, msb2, msb3));
    };
    const auto word32 = [](const unsigned char *field) {
        return bigEndian32(field, msb0, msb1, msb2, msb3);
    };

    // In layer order.
    aggregation->aggregationType = word16(h + 0);
    aggregation->aggregationLength = word16(h + 2);
    aggregation->primaryType = word16(h + 4);
    aggregation->primaryLength = word16(h + 6);
    aggregation->byte8 = h[8];
    aggregation->byte9 = h[9];
    aggregation->secondaryType = word16(h + 12);
    aggregation->secondaryLength = word16(h + 14);
    memcpy(aggregation->bytes16to19, h + 16, sizeof aggregation->bytes16to19);
    aggregation->bytes20to21 = word16(h + 20);
    aggregation->daysSince1958 = word16(h + 22);
    aggregation->millisecondsOfDay = word32(h + 24);
    aggregation->bytes30to33 = word32(h + 30);
    memcpy(aggregation->bytes34to37, h + 34, sizeof aggregation->bytes34to37);
    aggregation->bytes38to39 = word16(h + 38);
    memcpy(aggregation->bytes40to45, h + 40, sizeof aggregation->bytes40to45);
    aggregation->bytes46to49 = word32(h + 46);
    memcpy(aggregation->bytes50to51, h + 50, sizeof aggregation->bytes50to51);
    aggregation->bytes52to55 = word32(h + 52);
    aggregation->bytes56to59 = word32(h + 56);
    aggregation->bytes60to63 = word32(h + 60);
    memcpy(aggregation->bytes66to69, h + 66, sizeof aggregation->bytes66to69);
    aggregation->bytes70to71 = word16(h + 70);
    memcpy(aggregation->bytes72to73, h + 72, sizeof aggregation->bytes72to73);
}
