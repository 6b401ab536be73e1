/* A plain C program that links the two subset builder objects and takes the
 * rest from liborv.a; it stands in for the clock-correlation conversion. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "orv/level0.h"
#include "orv/level1.h"

/* Every clock reading converts to 1998-03-15 12:34:56.5. */
double SCclock_to_ORVepoch(double sc_clock)
{
    (void)sc_clock;
    return 69510896.5;
}

static int failures;

static void check(const char *what, unsigned long got, unsigned long want)
{
    if (got != want) {
        fprintf(stderr, "%s: got %lu, want %lu\n", what, got, want);
        ++failures;
    }
}

/* A record of format 2 whose block byte N holds N mod 256, with the given
 * BCD day of year and year in its DDD header and 12:00:00.25 as its time. */
static void makeRecord(unsigned char *record, unsigned char day10, unsigned char day11,
                       unsigned char year16, unsigned char year17)
{
    const uint32_t timeOfDay = 4320025;
    unsigned n;
    memset(record, 0, GSE_RECORD_SIZE);
    for (n = 0; n < LEVEL0_BLOCK_SIZE; ++n)
        record[GSE_BLOCK_OFFSET + n] = (unsigned char)n;
    record[GSE_DDD_HEADER_OFFSET + 10] = day10;
    record[GSE_DDD_HEADER_OFFSET + 11] = day11;
    record[GSE_DDD_HEADER_OFFSET + 12] = (unsigned char)(timeOfDay >> 16);
    record[GSE_DDD_HEADER_OFFSET + 13] = (unsigned char)(timeOfDay >> 8);
    record[GSE_DDD_HEADER_OFFSET + 14] = (unsigned char)timeOfDay;
    record[GSE_DDD_HEADER_OFFSET + 16] = year16;
    record[GSE_DDD_HEADER_OFFSET + 17] = year17;
    record[GSE_MINOR_FRAME_HEADER_OFFSET] = 0x20;     /* format 2 */
    record[GSE_MINOR_FRAME_HEADER_OFFSET + 1] = 0x35; /* major 3, minor 5 */
}

int main(void)
{
    static unsigned char record[GSE_RECORD_SIZE];
    L1PimSubset pim;
    L1KvelSubset kvel;

    /* 1997-03-01 (day 60), before launch: the DDD header's time stays. */
    makeRecord(record, 0x00, 0x60, 0x19, 0x97);
    BuildL1PimSubset(record, &pim);
    BuildL1KvelSubset(record, &kvel);
    check("Pim scClock", pim.scClock, 0x06070809UL);
    check("Pim seconds", pim.seconds, 36763200UL);
    check("Pim microseconds", pim.microseconds, 250000UL);
    check("Pim formatId", pim.formatId, 2);
    check("Pim majorFrameCount", pim.majorFrameCount, 3);
    check("Pim minorFrameCount", pim.minorFrameCount, 5);
    check("Pim frameByte16", pim.frameByte16, 520 % 256);
    check("Pim frameByte20", pim.frameByte20, 785 % 256);
    check("Pim frameBit21", pim.frameBit21, ((646 % 256) >> 6) & 1);
    check("Pim first data byte", pim.instrumentData[0], 152);
    check("Kvel seconds", kvel.seconds, 36763200UL);
    check("Kvel frameByte17", kvel.frameByte17, 647 % 256);
    check("Kvel first data byte", kvel.instrumentData[0], 94);
    check("Kvel spare79", kvel.spare79, 0);

    /* 1998-03-15 (day 74), after launch: the clock's time is taken. */
    makeRecord(record, 0x00, 0x74, 0x19, 0x98);
    BuildL1PimSubset(record, &pim);
    BuildL1KvelSubset(record, &kvel);
    check("Pim seconds after launch", pim.seconds, 69510896UL);
    check("Pim microseconds after launch", pim.microseconds, 500000UL);
    check("Kvel seconds after launch", kvel.seconds, 69510896UL);
    check("Kvel microseconds after launch", kvel.microseconds, 500000UL);

    if (failures == 0)
        printf("subset builder objects: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
