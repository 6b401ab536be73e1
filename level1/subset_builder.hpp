// What the Pim and Kvel subset builders share: the time stamp, the clock and
// the minor frame fields at the start of every subset record, and the
// selection of frame bytes through a per-instrument table.
//
// Every helper is static (templates included), so each builder object that
// includes this header still defines nothing but its own procedure.
#ifndef ORV_LEVEL1_SUBSET_BUILDER_HPP
#define ORV_LEVEL1_SUBSET_BUILDER_HPP

#include <stdint.h>
#include <string.h>

#include "orv/level0.h"
#include "orv/level1.h"
#include "orv/orv_time.h"
#include "orv/time_tagging.h"

// In a frame byte table, a cell that names no block byte: the subset byte is
// written as 0 (or the flag as 255).
static constexpr uint16_t kNoBlockByte = 0xFFFF;

// Frame bytes of a subset, by format: one row for each format ID, and, for
// format 1, one row for each minor frame count instead.
template <typename Row>
struct FrameByteTable {
    Row byFormat[16];       // the format 1 entry is never read
    Row format1ByMinor[16];
};

template <typename Row>
static inline const Row &frameByteRow(const FrameByteTable<Row> &table, uint8_t formatId,
                                      uint8_t minorFrameCount)
{
    return formatId == 1 ? table.format1ByMinor[minorFrameCount & 15u]
                         : table.byFormat[formatId & 15u];
}

// Block byte N of a GSE record, or 0 for a cell that names none.
static inline uint8_t frameByte(const unsigned char *block, uint16_t blockByte)
{
    return blockByte == kNoBlockByte ? 0 : block[blockByte];
}

// The launch date, 1997-08-25 00:00:00 UTC in epoch seconds, set on the
// first call of a builder; times not later than it keep the DDD header's
// time, later ones take the spacecraft clock's own time.
static inline void setLaunchDateOnce(uint32_t *launchDate)
{
    if (*launchDate == 0)
        *launchDate = static_cast<uint32_t>(cvtToSec1996_0(1997, 8, 25, 0, 0, 0));
}

// Fills bytes 0 to 15 of a subset from a GSE record: clock, time stamp and
// minor frame fields. Returns the decoded minor frame header.
template <typename Subset>
static inline MinorFrameHeader fillSubsetHead(const unsigned char *record, Subset *subset,
                                              uint32_t *launchDate)
{
    setLaunchDateOnce(launchDate);

    // The DDD header's time: midnight of its day plus the whole seconds of
    // its time of day, the hundredths as microseconds. Unsigned 32-bit sums.
    DddHeader ddd;
    UnpackDddHeader(record + GSE_DDD_HEADER_OFFSET, &ddd);
    subset->microseconds = (ddd.timeOfDay % 100u) * 10000u;
    const int32_t midnight = cvtToSec1996_yd_0(ddd.year, static_cast<double>(ddd.dayOfYear));
    subset->seconds = static_cast<uint32_t>(midnight) + ddd.timeOfDay / 100u;

    PacketHeader packet;
    UnpackPacketHeader(record + GSE_PACKET_HEADER_OFFSET, &packet);
    subset->scClock = packet.packetSecondaryHeader;

    // Compared unsigned: a time before 1996 counts as later than launch.
    if (subset->seconds > *launchDate)
        OrvEpochTime(subset->scClock, &subset->seconds, &subset->microseconds);

    MinorFrameHeader minorFrame;
    UnpackMinorFrameHeader(record + GSE_MINOR_FRAME_HEADER_OFFSET, &minorFrame);
    subset->formatId = minorFrame.formatId;
    subset->majorFrameCount = minorFrame.majorFrameCount;
    subset->minorFrameCount = minorFrame.minorFrameCount;
    subset->spare15 = 0;
    return minorFrame;
}

// Frame bytes 16 to 20 from the five cells of a frame byte table row.
template <typename Subset>
static inline void fillFrameBytes(const unsigned char *block, const uint16_t (&cells)[5],
                                  Subset *subset)
{
    subset->frameByte16 = frameByte(block, cells[0]);
    subset->frameByte17 = frameByte(block, cells[1]);
    subset->frameByte18 = frameByte(block, cells[2]);
    subset->frameByte19 = frameByte(block, cells[3]);
    subset->frameByte20 = frameByte(block, cells[4]);
}

// Formats 1 to 4 carry instrument data, copied from the block starting at
// firstBlockByte; every other format leaves the data zero.
template <typename Subset>
static inline void fillInstrumentData(const unsigned char *block, uint8_t formatId,
                                      unsigned firstBlockByte, Subset *subset)
{
    if (formatId >= 1 && formatId <= 4)
        memcpy(subset->instrumentData, block + firstBlockByte, sizeof subset->instrumentData);
    else
        memset(subset->instrumentData, 0, sizeof subset->instrumentData);
}

#endif
