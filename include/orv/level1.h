/* Level-1 subset records, their builders, and the header of the daily
 * subset files. */
#ifndef ORV_LEVEL1_H
#define ORV_LEVEL1_H

#include <stdint.h>
#include "orv_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Level-1 subset record of Pim, 272 bytes, integers in host byte order. */
typedef struct L1PimSubset {
    /* The three 32-bit fields come first so that the single bytes after them need no padding: 12 +
       10 + 249 + 1 = 272, a multiple of 4. */
    uint32_t scClock;
    /* A value of 0 here is taken as the end of a group, so a record that carries data needs a
       nonzero value. */
    uint32_t seconds;
    uint32_t microseconds;
    uint8_t formatId;
    uint8_t majorFrameCount;
    uint8_t minorFrameCount;
    uint8_t spare15;
    /* The number in this name and the ones below is the byte's offset in this subset record, as
       the assertions further down check. */
    uint8_t frameByte16;
    uint8_t frameByte17;
    uint8_t frameByte18;
    uint8_t frameByte19;
    uint8_t frameByte20;
    uint8_t frameBit21;
    /* Starts at 22, one byte later than in the Kvel record, which has no frameBit21; the last data
       byte is at 270. */
    uint8_t instrumentData[249];
    /* Named filler that brings 271 bytes to 272. Without it the compiler would add an unnamed
       padding byte, whose content is unspecified, and that byte would reach the disk. */
    uint8_t spare271;
} L1PimSubset;

/* Level-1 subset record of Kvel, 80 bytes, integers in host byte order. */
typedef struct L1KvelSubset {
    uint32_t scClock;
    uint32_t seconds;
    uint32_t microseconds;
    uint8_t formatId;
    uint8_t majorFrameCount;
    uint8_t minorFrameCount;
    uint8_t spare15;
    uint8_t frameByte16;
    uint8_t frameByte17;
    uint8_t frameByte18;
    uint8_t frameByte19;
    uint8_t frameByte20;
    /* Runs from 21 to 78, since the frame bytes end at 20 here. */
    uint8_t instrumentData[58];
    /* Rounds 79 bytes up to 80, a multiple of the 4-byte alignment, so that no hidden padding is
       written. */
    uint8_t spare79;
} L1KvelSubset;

/* The subset records are written to disk as they lie in memory. */
ORV_STATIC_ASSERT(sizeof(L1PimSubset) == 272, "L1PimSubset is 272 bytes");
/* The size check alone would miss two fields of equal width that trade places, so each offset is
   pinned as well. Moving or resizing a field stops the build instead of silently changing the
   files. */
ORV_STATIC_ASSERT(offsetof(L1PimSubset, scClock) == 0, "L1PimSubset.scClock at 0");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, seconds) == 4, "L1PimSubset.seconds at 4");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, microseconds) == 8, "L1PimSubset.microseconds at 8");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, formatId) == 12, "L1PimSubset.formatId at 12");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, majorFrameCount) == 13, "L1PimSubset.majorFrameCount at 13");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, minorFrameCount) == 14, "L1PimSubset.minorFrameCount at 14");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, spare15) == 15, "L1PimSubset.spare15 at 15");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, frameByte16) == 16, "L1PimSubset.frameByte16 at 16");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, frameByte17) == 17, "L1PimSubset.frameByte17 at 17");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, frameByte18) == 18, "L1PimSubset.frameByte18 at 18");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, frameByte19) == 19, "L1PimSubset.frameByte19 at 19");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, frameByte20) == 20, "L1PimSubset.frameByte20 at 20");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, frameBit21) == 21, "L1PimSubset.frameBit21 at 21");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, instrumentData) == 22, "L1PimSubset.instrumentData at 22");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, spare271) == 271, "L1PimSubset.spare271 at 271");
ORV_STATIC_ASSERT(sizeof(L1KvelSubset) == 80, "L1KvelSubset is 80 bytes");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, scClock) == 0, "L1KvelSubset.scClock at 0");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, seconds) == 4, "L1KvelSubset.seconds at 4");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, microseconds) == 8, "L1KvelSubset.microseconds at 8");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, formatId) == 12, "L1KvelSubset.formatId at 12");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, majorFrameCount) == 13, "L1KvelSubset.majorFrameCount at 13");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, minorFrameCount) == 14, "L1KvelSubset.minorFrameCount at 14");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, spare15) == 15, "L1KvelSubset.spare15 at 15");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, frameByte16) == 16, "L1KvelSubset.frameByte16 at 16");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, frameByte17) == 17, "L1KvelSubset.frameByte17 at 17");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, frameByte18) == 18, "L1KvelSubset.frameByte18 at 18");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, frameByte19) == 19, "L1KvelSubset.frameByte19 at 19");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, frameByte20) == 20, "L1KvelSubset.frameByte20 at 20");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, instrumentData) == 21, "L1KvelSubset.instrumentData at 21");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, spare79) == 79, "L1KvelSubset.spare79 at 79");

/* A group holds at most 1000 records, always followed by a record whose
 * seconds are 0. */
#define SUBSET_GROUP_RECORDS 1000
/* One more than the record limit: a full group uses indices 0 to 999 and its closing record sits
   at index 1000. */
#define SUBSET_GROUP_SIZE 1001

/* Header of a daily subset file, written in host byte order. */
typedef struct SubsetFileHeader {
    /* A little-endian host writes this as 03 02 01 00 and a big-endian host as 00 01 02 03, so a
       reader can tell from the first four bytes whether to swap the integers. */
    uint32_t byteOrderMark; /* 0x00010203 */
    uint32_t dataTypeId;    /* 512 Pim, 256 Kvel */
    /* Fills the header up to 32 bytes: 4 + 4 + 24. */
    uint8_t reserved[24];
} SubsetFileHeader;
ORV_STATIC_ASSERT(sizeof(SubsetFileHeader) == 32, "SubsetFileHeader is 32 bytes");

#define SUBSET_BYTE_ORDER_MARK 0x00010203u
#define PIM_DATA_TYPE_ID 512u
#define KVEL_DATA_TYPE_ID 256u

void BuildL1PimSubset(const unsigned char *record, L1PimSubset *subset);
void BuildL1KvelSubset(const unsigned char *record, L1KvelSubset *subset);

#ifdef __cplusplus
}
#endif

#endif
