/* Level-0 blocks and GSE records: layouts, the byte-order probe and the
 * header decoders (time tagging is in time_tagging.h). Every multi-byte
 * field of a block and of a GSE record is big-endian. */
#ifndef ORV_LEVEL0_H
#define ORV_LEVEL0_H

#include <stdint.h>
#include "orv_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Level-0 file header: only the option byte and the count are read. */
#define LEVEL0_HEADER_PROBE_SIZE 40
#define LEVEL0_HEADER_OPTION_OFFSET 38
#define LEVEL0_HEADER_COUNT_OFFSET 39

/* Level-0 block: one telemetry source packet. */
#define LEVEL0_BLOCK_SIZE 854
#define LEVEL0_PACKET_HEADER_OFFSET 0
#define LEVEL0_PACKET_HEADER_SIZE 10
#define LEVEL0_SC_CLOCK_OFFSET 6
#define LEVEL0_MINOR_FRAME_HEADER_OFFSET 10
#define LEVEL0_MINOR_FRAME_HEADER_SIZE 2
#define LEVEL0_DATA_OFFSET 12
#define LEVEL0_DATA_SIZE 842
#define LEVEL0_BLOCKS_PER_CHUNK 64
#define LEVEL0_CHUNK_SIZE (LEVEL0_BLOCKS_PER_CHUNK * LEVEL0_BLOCK_SIZE) /* 54656 */

/* GSE record: 1122 bytes in layers. */
typedef struct GseRecord {
    unsigned char sync[4];               /*    0: FE 6B 28 40 */
    unsigned char dddHeader[20];         /*    4 */
    unsigned char sfduLabel[20];         /*   24 */
    unsigned char headerAggregation[76]; /*   44 */
    unsigned char chdoType[2];           /*  120: telemetry CHDO starts here */
    unsigned char chdoLength[2];         /*  122 */
    unsigned char frameSync[4];          /*  124 */
    unsigned char vctfHeader[6];         /*  128: transfer frame header */
    unsigned char block[854];            /*  134: the Level-0 block */
    unsigned char clcw[4];               /*  988 */
    unsigned char reedSolomon[128];      /*  992 */
    unsigned char dddTrailer[2];         /* 1120 */
} GseRecord;

#define GSE_RECORD_SIZE 1122
#define GSE_SYNC_OFFSET 0
#define GSE_DDD_HEADER_OFFSET 4
#define GSE_SFDU_LABEL_OFFSET 24
#define GSE_HEADER_AGGREGATION_OFFSET 44
#define GSE_TELEMETRY_CHDO_OFFSET 120
#define GSE_TELEMETRY_CHDO_SIZE 1000
#define GSE_CHDO_TYPE_OFFSET 120
#define GSE_CHDO_LENGTH_OFFSET 122
#define GSE_FRAME_SYNC_OFFSET 124
#define GSE_VCTF_HEADER_OFFSET 128
#define GSE_BLOCK_OFFSET 134
#define GSE_PACKET_HEADER_OFFSET 134
#define GSE_MINOR_FRAME_HEADER_OFFSET 144
#define GSE_DATA_OFFSET 146
#define GSE_CLCW_OFFSET 988
#define GSE_REED_SOLOMON_OFFSET 992
#define GSE_DDD_TRAILER_OFFSET 1120

ORV_STATIC_ASSERT(sizeof(GseRecord) == GSE_RECORD_SIZE, "GseRecord is 1122 bytes");
ORV_STATIC_ASSERT(offsetof(GseRecord, dddHeader) == GSE_DDD_HEADER_OFFSET, "DDD header offset");
ORV_STATIC_ASSERT(offsetof(GseRecord, sfduLabel) == GSE_SFDU_LABEL_OFFSET, "SFDU label offset");
ORV_STATIC_ASSERT(offsetof(GseRecord, headerAggregation) == GSE_HEADER_AGGREGATION_OFFSET, "header aggregation offset");
ORV_STATIC_ASSERT(offsetof(GseRecord, chdoType) == GSE_TELEMETRY_CHDO_OFFSET, "telemetry CHDO offset");
ORV_STATIC_ASSERT(offsetof(GseRecord, frameSync) == GSE_FRAME_SYNC_OFFSET, "frame sync offset");
ORV_STATIC_ASSERT(offsetof(GseRecord, vctfHeader) == GSE_VCTF_HEADER_OFFSET, "transfer frame header offset");
ORV_STATIC_ASSERT(offsetof(GseRecord, block) == GSE_BLOCK_OFFSET, "block offset");
ORV_STATIC_ASSERT(offsetof(GseRecord, clcw) == GSE_CLCW_OFFSET, "CLCW offset");
ORV_STATIC_ASSERT(offsetof(GseRecord, reedSolomon) == GSE_REED_SOLOMON_OFFSET, "Reed-Solomon offset");
ORV_STATIC_ASSERT(offsetof(GseRecord, dddTrailer) == GSE_DDD_TRAILER_OFFSET, "DDD trailer offset");

/* Decoded DDD header. */
typedef struct DddHeader {
    uint32_t timeOfDay;      /* 10-millisecond units */
    uint16_t dayOfYear;      /* from three BCD digits */
    uint16_t year;           /* from four BCD digits */
    uint16_t bytes8to9;
    uint16_t bytes6to7;
    uint8_t byte2Bits6to0;
    uint8_t byte3Bits7to4;
    uint8_t byte3Bits3to1;
    uint8_t byte0Bits6to0;
    uint8_t byte1Bits7to4;
    uint8_t byte1Bits3to1;
    uint8_t byte4;
    uint8_t byte5Bits7to1;
    uint8_t byte5Bit0;
    uint8_t byte10Bits7to2;
    uint8_t byte15;
    uint8_t byte18;
} DddHeader;

/* Decoded packet header. */
typedef struct PacketHeader {
    uint32_t packetSecondaryHeader; /* the spacecraft clock reading */
    uint16_t sourceSequenceCount;
    uint16_t packetLength;
    uint16_t applicationProcessId;
    uint8_t versionNo;
    uint8_t typeIndicator;
    uint8_t secondaryHeaderFlag;
    uint8_t groupFlags;
} PacketHeader;

/* Decoded minor frame header. */
typedef struct MinorFrameHeader {
    uint8_t formatId;
    uint8_t sunSensorIdBits;
    uint8_t cdhId;
    uint8_t collectionFormat;
    uint8_t majorFrameCount;
    uint8_t minorFrameCount;
} MinorFrameHeader;

/* Stores the memory indices of the bytes of a native 32-bit integer, most
 * significant first; returns 0 on a big-endian host, 1 on a little-endian
 * host. */
int byteorder(int32_t *msb0, int32_t *msb1, int32_t *msb2, int32_t *msb3);

void UnpackDddHeader(const unsigned char *dddHeader, DddHeader *header);
void UnpackPacketHeader(const unsigned char *packetHeader, PacketHeader *header);
void UnpackMinorFrameHeader(const unsigned char *minorFrameHeader, MinorFrameHeader *header);

#ifdef __cplusplus
}
#endif

#endif
