/* Level-1 subset records, their builders, and the daily subset file store
 * with its path rule and file helpers. */
#ifndef ORV_LEVEL1_H
#define ORV_LEVEL1_H

#include <stdint.h>
#include "orv_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Level-1 subset record of Pim, 272 bytes, integers in host byte order. */
typedef struct L1PimSubset {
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
    uint8_t frameBit21;
    uint8_t instrumentData[249];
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
    uint8_t instrumentData[58];
    uint8_t spare79;
} L1KvelSubset;

ORV_STATIC_ASSERT(sizeof(L1PimSubset) == 272, "L1PimSubset is 272 bytes");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, seconds) == 4, "seconds at 4");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, microseconds) == 8, "microseconds at 8");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, formatId) == 12, "formatId at 12");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, spare15) == 15, "spare at 15");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, frameByte16) == 16, "frameByte16 at 16");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, frameBit21) == 21, "frameBit21 at 21");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, instrumentData) == 22, "Pim data at 22");
ORV_STATIC_ASSERT(offsetof(L1PimSubset, spare271) == 271, "Pim spare at 271");
ORV_STATIC_ASSERT(sizeof(L1KvelSubset) == 80, "L1KvelSubset is 80 bytes");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, seconds) == 4, "seconds at 4");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, formatId) == 12, "formatId at 12");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, frameByte20) == 20, "frameByte20 at 20");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, instrumentData) == 21, "Kvel data at 21");
ORV_STATIC_ASSERT(offsetof(L1KvelSubset, spare79) == 79, "Kvel spare at 79");

/* A group holds at most 1000 records, always followed by a record whose
 * seconds are 0. */
#define SUBSET_GROUP_RECORDS 1000
#define SUBSET_GROUP_SIZE 1001

/* Header of a daily subset file, written in host byte order. */
typedef struct SubsetFileHeader {
    uint32_t byteOrderMark; /* 0x00010203 */
    uint32_t dataTypeId;    /* 512 Pim, 256 Kvel */
    uint8_t reserved[24];
} SubsetFileHeader;
ORV_STATIC_ASSERT(sizeof(SubsetFileHeader) == 32, "SubsetFileHeader is 32 bytes");

#define SUBSET_BYTE_ORDER_MARK 0x00010203u
#define PIM_DATA_TYPE_ID 512u
#define KVEL_DATA_TYPE_ID 256u
#define SUBSET_PATH_SIZE 256

void BuildL1PimSubset(const unsigned char *record, L1PimSubset *subset);
void BuildL1KvelSubset(const unsigned char *record, L1KvelSubset *subset);

/* File every record of the group up to the first whose seconds are 0. */
void putPimSubsetGroup(const L1PimSubset *group);
void putKvelSubsetGroup(const L1KvelSubset *group);

/* Path rule and file helpers: each succeeds or ends the process. */
void determineDataFilePathAndCreateDirsAsNeeded(uint32_t seconds, const char *suffix,
                                                char *path, char letter);
void createDirectory(const char *path);
int directoryExists(const char *path);
int openOrCreateFileToReadWrite(const char *path);
void readFromFile(int descriptor, void *buffer, uint32_t count);
void writeToFile(int descriptor, const void *buffer, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
