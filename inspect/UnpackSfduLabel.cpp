// Decoder of the 20-byte SFDU label of a GSE record.
//
// Bytes 0-3 (control authority identifier), 4 (version ID), 5 (class ID) and
// 8-11 (data description identifier) are copied as they stand; bytes 16-19,
// the lower half of the label's 8-byte length field, give the length
// attribute as a signed big-endian number. Bytes 6-7 and the upper half of
// the length field (12-15) are not read.
#include <stdint.h>

#include "big_endian_word.hpp"
#include "orv/gse_layers.h"

// This decoder's own byte indices, filled on its first call.
static int32_t msb0, msb1, msb2, msb3;

namespace {
constexpr int kControlAuthorityIdOffset = 0;
constexpr int kVersionIdOffset = 4;
constexpr int kClassIdOffset = 5;
constexpr int kDataDescriptionIdOffset = 8;
constexpr int kLengthOffset = 16;
constexpr int kIdLength = 4;
} // namespace

void UnpackSfduLabel(const unsigned char *sfduLabel, SfduLabel *label)
{
    fillByteIndices(&msb0, &msb1, &msb2, &msb3);

    for (int i = 0; i < kIdLength; ++i) {
        label->controlAuthorityId[i] = static_cast<char>(sfduLabel[kControlAuthorityIdOffset + i]);
        label->dataDescriptionId[i] = static_cast<char>(sfduLabel[kDataDescriptionIdOffset + i]);
    }
    label->versionId = static_cast<char>(sfduLabel[kVersionIdOffset]);
    label->classId = static_cast<char>(sfduLabel[kClassIdOffset]);

    // The 32-bit pattern taken as two's complement: 80 00 00 00 is the most
    // negative length.
    label->lengthAttribute =
        static_cast<int32_t>(bigEndian32(sfduLabel + kLengthOffset, msb0, msb1, msb2, msb3));
}
