/* A plain C program that links the three header decoder objects and
 * supplies the byte-order probe itself. Each decoder must probe once, on its
 * own first call, and decode one header correctly. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "orv/level0.h"

/* Counts calls to its own byteorder and compares the running total with 1, 2 and 3 once each
   decoder has run twice. The totals build on one another, so the decoders must stay in this order
   and nothing may decode earlier in the process. The field checks read the result of the second
   call, which has to work from byte positions kept since the first. Mismatches are tallied and
   decide the exit status. */
static int probes;

/* The word 1 has its only nonzero byte at the least significant end. If that byte lies at index 3
   the host is big-endian; otherwise the indices run backwards, with the most significant byte at
   index 3. */
int byteorder(int32_t *msb0, int32_t *msb1, int32_t *msb2, int32_t *msb3)
{
    const uint32_t one = 1;
    unsigned char bytes[4];
    memcpy(bytes, &one, sizeof bytes);
    ++probes;
    if (bytes[3] != 0) {
        *msb0 = 0; *msb1 = 1; *msb2 = 2; *msb3 = 3;
        return 0;
    }
    *msb0 = 3; *msb1 = 2; *msb2 = 1; *msb3 = 0;
    return 1;
}

static int failures;

static void check(const char *what, unsigned long got, unsigned long want)
{
    if (got != want) {
        fprintf(stderr, "%s: got %lu, want %lu\n", what, got, want);
        ++failures;
    }
}

int main(void)
{
    /* 0x08F3 splits into version 0, type 0, flag 1 and identifier 0x0F3 = 243; 0xC123 gives group
       flags 3 and count 0x123 = 291. */
    const unsigned char packet[10] = {0x08, 0xF3, 0xC1, 0x23, 0x03, 0x4F, 0x12, 0x34, 0x56, 0x78};
    const unsigned char minor[2] = {0x1A, 0xB5};
    const unsigned char ddd[20] = {0, 0, 0, 0, 0x5C, 0, 0, 0, 0, 0,
                                   0x00, 0x74, 0x45, 0x1E, 0x0E, 0, 0x19, 0x98, 0, 0};
    PacketHeader ph;
    MinorFrameHeader mf;
    DddHeader dh;

    /* Each decoder probes on its own first call only. */
    UnpackPacketHeader(packet, &ph);
    UnpackPacketHeader(packet, &ph);
    check("probes after the packet header decoder", (unsigned long)probes, 1);
    UnpackMinorFrameHeader(minor, &mf);
    UnpackMinorFrameHeader(minor, &mf);
    check("probes after the minor frame header decoder", (unsigned long)probes, 2);
    UnpackDddHeader(ddd, &dh);
    UnpackDddHeader(ddd, &dh);
    check("probes after the DDD header decoder", (unsigned long)probes, 3);

    check("packetSecondaryHeader", ph.packetSecondaryHeader, 305419896UL);
    check("sourceSequenceCount", ph.sourceSequenceCount, 291);
    check("packetLength", ph.packetLength, 847);
    check("applicationProcessId", ph.applicationProcessId, 243);
    check("versionNo", ph.versionNo, 0);
    check("typeIndicator", ph.typeIndicator, 0);
    check("secondaryHeaderFlag", ph.secondaryHeaderFlag, 1);
    check("groupFlags", ph.groupFlags, 3);

    check("formatId", mf.formatId, 1);
    check("sunSensorIdBits", mf.sunSensorIdBits, 2);
    check("cdhId", mf.cdhId, 2);
    check("collectionFormat", mf.collectionFormat, 1);
    check("majorFrameCount", mf.majorFrameCount, 3);
    check("minorFrameCount", mf.minorFrameCount, 5);

    check("timeOfDay", dh.timeOfDay, 4529678);
    check("dayOfYear", dh.dayOfYear, 74);
    check("year", dh.year, 1998);
    check("byte4", dh.byte4, 92);
    check("byte0Bits6to0", dh.byte0Bits6to0, 0);
    check("bytes6to7", dh.bytes6to7, 0);

    if (failures == 0)
        printf("decoder objects: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
