// Builds the Level-1 subset record of the Pim instrument from one GSE record.
#include <stdint.h>

#include "orv/level1.h"
#include "subset_builder.hpp"

namespace {

// Frame bytes 16 to 20 and the flag of byte 21 (bit 6 of the named block
// byte) of one format.
struct PimFrameRow {
    uint16_t frameByte[5];
    uint16_t flagByte;
};

constexpr uint16_t kZero = kNoBlockByte;    // frame byte written as 0
constexpr uint16_t kNoFlag = kNoBlockByte;  // flag written as 255

constexpr PimFrameRow kNone = {{kZero, kZero, kZero, kZero, kZero}, kNoFlag};
constexpr PimFrameRow kFormat2 = {{520, 648, 642, 643, 785}, 646};
constexpr PimFrameRow kFormats5_7_8 = {{83, 211, 205, 206, 348}, 209};
constexpr PimFrameRow kFormat6 = {{80, 208, 202, 203, kZero}, 206};
constexpr PimFrameRow kFormat9 = {{822, kZero, kZero, kZero, kZero}, kNoFlag};
constexpr PimFrameRow kFormat1Minor3 = {{26, kZero, kZero, kZero, kZero}, kNoFlag};
constexpr PimFrameRow kFormat1Minor9 = {{kZero, kZero, 31, 32, kZero}, kNoFlag};
constexpr PimFrameRow kFormat1Minor10 = {{kZero, 19, kZero, kZero, kZero}, 17};

constexpr FrameByteTable<PimFrameRow> kPimFrameBytes = {
    {
        kNone, kNone /* by minor frame count */, kFormat2, kNone,  // 0 to 3
        kNone, kFormats5_7_8, kFormat6, kFormats5_7_8,             // 4 to 7
        kFormats5_7_8, kFormat9, kNone, kNone,                     // 8 to 11
        kNone, kNone, kNone, kNone,                                // 12 to 15
    },
    {
        kNone, kNone, kNone, kFormat1Minor3,                       // 0 to 3
        kNone, kNone, kNone, kNone,                                // 4 to 7
        kNone, kFormat1Minor9, kFormat1Minor10, kNone,             // 8 to 11
        kNone, kNone, kNone, kNone,                                // 12 to 15
    },
};

// Instrument data: block bytes 152 to 400.
constexpr unsigned kDataFirstBlockByte = 152;
static_assert(sizeof(L1PimSubset{}.instrumentData) == 400 - 152 + 1, "Pim data size");

} // namespace

// This builder's launch date in epoch seconds; 0 until the first call.
static uint32_t LaunchDate = 0;

void BuildL1PimSubset(const unsigned char *record, L1PimSubset *subset)
{
    const MinorFrameHeader minorFrame = fillSubsetHead(record, subset, &LaunchDate);

    const unsigned char *block = record + GSE_BLOCK_OFFSET;
    const PimFrameRow &row
        = frameByteRow(kPimFrameBytes, minorFrame.formatId, minorFrame.minorFrameCount);
    fillFrameBytes(block, row.frameByte, subset);
    subset->frameBit21 = row.flagByte == kNoFlag
                             ? 255
                             : static_cast<uint8_t>((block[row.flagByte] >> 6) & 1u);

    fillInstrumentData(block, minorFrame.formatId, kDataFirstBlockByte, subset);
    subset->spare271 = 0;
}
