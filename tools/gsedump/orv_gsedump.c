/* orv_gsedump: prints the GSE records of a stream.
 *
 * Usage: orv_gsedump [COUNT]
 *        orv_gsedump --help
 *
 * Reads 1122-byte GSE records from standard input, as blockwrap writes them,
 * and prints each with DumpOrvBlock; with COUNT, prints only the first COUNT
 * records. The rest of the stream is then read and dropped, so that the
 * program writing into the pipe ends normally. The tool supplies what the
 * record layer objects leave to the linking program: the byte-order probe and
 * the printers of the DDD header and of the header aggregation.
 *
 * --help prints the usage on standard output and reads nothing.
 *
 * Exit status: 0 when every record read was whole and after --help, 1 on a
 * read or write failure or a partial record at the end of the stream, 2 on a
 * bad argument.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orv/gse_layers.h"
#include "orv/level0.h"

static const char kProgram[] = "orv_gsedump";

static const char kHelp[] =
    "usage: orv_gsedump [COUNT]\n"
    "       orv_gsedump --help\n"
    "\n"
    "Reads 1122-byte GSE records from standard input, as blockwrap writes them,\n"
    "and prints each with DumpOrvBlock. With COUNT, prints only the first COUNT\n"
    "records and reads the rest of the input without printing it.\n"
    "\n"
    "Exit status: 0 when every record read was whole, 1 on a read or write\n"
    "failure or a partial record at the end of the input, 2 on a bad argument.\n";

int byteorder(int32_t *msb0, int32_t *msb1, int32_t *msb2, int32_t *msb3)
{
    const uint32_t one = 1;
    unsigned char bytes[4];
    memcpy(bytes, &one, sizeof bytes);

    if (bytes[3] != 0) { /* least significant byte last: big-endian */
        *msb0 = 0;
        *msb1 = 1;
        *msb2 = 2;
        *msb3 = 3;
        return 0;
    }
    *msb0 = 3;
    *msb1 = 2;
    *msb2 = 1;
    *msb3 = 0;
    return 1;
}

/* The time, year and day of year first, then the other fields by position. */
void DumpDddHeader(const unsigned char *dddHeader)
{
    DddHeader h;
    UnpackDddHeader(dddHeader, &h);

    const unsigned seconds = h.timeOfDay / 100u;
    printf("DDD HEADER - %u Year     %u Day of Year     %u Time of Day (%02u:%02u:%02u.%02u)\n",
           (unsigned)h.year, (unsigned)h.dayOfYear, (unsigned)h.timeOfDay, seconds / 3600u,
           seconds / 60u % 60u, seconds % 60u, (unsigned)(h.timeOfDay % 100u));
    printf("%u Byte 0 Bits 6-0     %u Byte 1 Bits 7-4     %u Byte 1 Bits 3-1\n",
           (unsigned)h.byte0Bits6to0, (unsigned)h.byte1Bits7to4, (unsigned)h.byte1Bits3to1);
    printf("%u Byte 2 Bits 6-0     %u Byte 3 Bits 7-4     %u Byte 3 Bits 3-1\n",
           (unsigned)h.byte2Bits6to0, (unsigned)h.byte3Bits7to4, (unsigned)h.byte3Bits3to1);
    printf("%u Byte 4     %u Byte 5 Bits 7-1     %u Byte 5 Bit 0     %u Bytes 6-7     %u Bytes 8-9\n",
           (unsigned)h.byte4, (unsigned)h.byte5Bits7to1, (unsigned)h.byte5Bit0,
           (unsigned)h.bytes6to7, (unsigned)h.bytes8to9);
    printf("%u Byte 10 Bits 7-2     %u Byte 15     %u Byte 18\n", (unsigned)h.byte10Bits7to2,
           (unsigned)h.byte15, (unsigned)h.byte18);
}

/* The attributes of the aggregation and of its two CHDOs, the time, then the
 * other value fields of the secondary CHDO by position. */
void DumpHeaderAggregation(const unsigned char *headerAggregation)
{
    HeaderAggregation a;
    UnpackHeaderAggregation(headerAggregation, &a);

    const unsigned seconds = a.millisecondsOfDay / 1000u;
    printf("HEADER AGGREGATION - %u Type Attribute     %u Length Attribute\n",
           (unsigned)a.aggregationType, (unsigned)a.aggregationLength);
    printf("PRIMARY CHDO - %u Type Attribute     %u Length Attribute     %u Byte 8     %u Byte 9\n",
           (unsigned)a.primaryType, (unsigned)a.primaryLength, (unsigned)a.byte8,
           (unsigned)a.byte9);
    printf("SECONDARY CHDO - %u Type Attribute     %u Length Attribute\n",
           (unsigned)a.secondaryType, (unsigned)a.secondaryLength);
    printf("%u Days Since 1958     %u Milliseconds of Day (%02u:%02u:%02u.%03u)\n",
           (unsigned)a.daysSince1958, (unsigned)a.millisecondsOfDay, seconds / 3600u,
           seconds / 60u % 60u, seconds % 60u, (unsigned)(a.millisecondsOfDay % 1000u));
    printf("%2.2x%2.2x%2.2x%2.2x Bytes 16-19     %u Bytes 20-21     %u Bytes 30-33"
           "     %2.2x%2.2x%2.2x%2.2x Bytes 34-37     %u Bytes 38-39\n",
           a.bytes16to19[0], a.bytes16to19[1], a.bytes16to19[2], a.bytes16to19[3],
           (unsigned)a.bytes20to21, (unsigned)a.bytes30to33, a.bytes34to37[0], a.bytes34to37[1],
           a.bytes34to37[2], a.bytes34to37[3], (unsigned)a.bytes38to39);
    printf("%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x Bytes 40-45     %u Bytes 46-49     %2.2x%2.2x Bytes 50-51"
           "     %u Bytes 52-55\n",
           a.bytes40to45[0], a.bytes40to45[1], a.bytes40to45[2], a.bytes40to45[3],
           a.bytes40to45[4], a.bytes40to45[5], (unsigned)a.bytes46to49, a.bytes50to51[0],
           a.bytes50to51[1], (unsigned)a.bytes52to55);
    printf("%u Bytes 56-59     %u Bytes 60-63     %2.2x%2.2x%2.2x%2.2x Bytes 66-69     %u Bytes 70-71"
           "     %2.2x%2.2x Bytes 72-73\n",
           (unsigned)a.bytes56to59, (unsigned)a.bytes60to63, a.bytes66to69[0], a.bytes66to69[1],
           a.bytes66to69[2], a.bytes66to69[3], (unsigned)a.bytes70to71, a.bytes72to73[0],
           a.bytes72to73[1]);
}

/* COUNT: a decimal number of records, 0 included. */
static int parseCount(const char *text, unsigned long *count)
{
    if (text[0] < '0' || text[0] > '9')
        return 0;
    char *end = NULL;
    errno = 0;
    *count = strtoul(text, &end, 10);
    return errno == 0 && *end == '\0';
}

int main(int argc, char **argv)
{
    unsigned long limit = (unsigned long)-1;
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(kHelp, stdout);
        if (fflush(stdout) != 0 || ferror(stdout)) {
            fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram, strerror(errno));
            return 1;
        }
        return 0;
    }
    if (argc > 2) {
        fprintf(stderr, "usage: %s [COUNT]\n", kProgram);
        return 2;
    }
    if (argc == 2 && !parseCount(argv[1], &limit)) {
        fprintf(stderr, "%s: invalid record count: %s\n", kProgram, argv[1]);
        return 2;
    }

    unsigned char record[GSE_RECORD_SIZE];
    unsigned long dumped = 0;
    int status = 0;
    while (dumped < limit) {
        const size_t got = fread(record, 1, sizeof record, stdin);
        if (got == sizeof record) {
            DumpOrvBlock(record);
            ++dumped;
            continue;
        }
        if (ferror(stdin)) {
            fprintf(stderr, "%s: cannot read standard input: %s\n", kProgram, strerror(errno));
            status = 1;
        } else if (got > 0) {
            fprintf(stderr, "%s: standard input ends with a partial record of %zu bytes\n",
                    kProgram, got);
            status = 1;
        }
        break;
    }
    if (dumped == limit) {
        while (fread(record, 1, sizeof record, stdin) > 0) {
        }
    }

    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram, strerror(errno));
        return 1;
    }
    return status;
}
