// Builds the Level-1 subset record of the Kvel instrument from one GSE record.
#include <stdint.h>

#include "orv/level1.h"
#include "subset_builder.hpp"

namespace {

// Frame bytes 16 to 20 of one format.
struct KvelFrameRow {
    uint16_t frameByte[5];
};

constexpr uint16_t kZero = kNoBlockByte;  // frame byte written as 0

constexpr KvelFrameRow kNone = {{kZero, kZero, kZero, kZero, kZero}};
constexpr KvelFrameRow kFormat2 = {{520, 647, 640, 641, 784}};
constexpr KvelFrameRow kFormats5_7_8 = {{83, 210, 203, 204, 347}};
constexpr KvelFrameRow kFormat6 = {{80, 207, 200, 201, kZero}};
constexpr KvelFrameRow kFormat9 = {{822, kZero, kZero, kZero, kZero}};
constexpr KvelFrameRow kFormat1Minor3 = {{26, kZero, kZero, kZero, kZero}};
constexpr KvelFrameRow kFormat1Minor9 = {{kZero, kZero, 29, 30, kZero}};
constexpr KvelFrameRow kFormat1Minor10 = {{kZero, 18, kZero, kZero, kZero}};

constexpr FrameByteTable<KvelFrameRow> kKvelFrameBytes = {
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

// Instrument data: block bytes 94 to 151.
constexpr unsigned kDataFirstBlockByte = 94;
static_assert(sizeof(L1KvelSubset{}.instrumentData) == 151 - 94 + 1, "Kvel data size");

} // namespace

// This builder's launch date in epoch seconds; 0 until the first call.
static uint32_t LaunchDate = 0;

void BuildL1KvelSubset(const unsigned char *record, L1KvelSubset *subset)
{
    const MinorFrameHeader minorFrame = fillSubsetHead(record, subset, &LaunchDate);

    const unsigned char *block = record + GSE_BLOCK_OFFSET;
    const KvelFrameRow &row
        = frameByteRow(kKvelFrameBytes, minorFrame.formatId, minorFrame.minorFrameCount);
    fillFrameBytes(block, row.frameByte, subset);

    fillInstrumentData(block, minorFrame.formatId, kDataFirstBlockByte, subset);
    subset->spare79 = 0;
}
