/* A plain C program on liborv.a, linked with the README's line for such a
 * program (-lorv -lmfhdf -ldf -lm, nothing of the C++ runtime): it writes
 * an ancillary file through the record modules, loads it and turns clock
 * readings into epoch seconds, which it compares with the values worked out
 * here from the fits it wrote. Exit status 0 when all agree. */
#include <stdio.h>
#include <string.h>

#include "hdf.h"
#include "mfhdf.h"

#include "orv/ancil_subs.h"
#include "orv/hdf_aosr.h"
#include "orv/hdf_ccr.h"

static int write_file(const char *path) {
    int32 file = Hopen(path, DFACC_CREATE, 0);
    int32 sd, an;
    int failures = 0;
    int n;
    if (file == FAIL) return 1;
    Vinitialize(file);
    sd = SDstart(path, DFACC_WRITE);
    an = ANstart(file);

    failures += init_cr_aosr(file, sd, an, "Attitude Orbit") != 0;
    for (n = 0; n < 2; ++n) {
        attorb_entry a;
        memset(&a, 0, sizeof a);
        a.sctime = 1000u * (uint32_t)n;
        memcpy(a.UT_time, "1997-237T12:0", 13);
        a.pri2bdy[0][0] = a.pri2bdy[1][1] = a.pri2bdy[2][2] = 1.0;
        a.state = 1;
        a.att_RTN[2] = 1.0;
        failures += write_aosr(&a, -1) != 0;
    }
    close_wr_aosr();

    failures += init_cr_ccr(file, sd, an, "Clock Correlation") != 0;
    {
        /* [0, 1000000): slope 2, offset -5; from there on: slope 1, offset 999995. */
        ccr_entry c[2];
        memset(c, 0, sizeof c);
        c[0].start = 0u;
        c[0].end = 1000000u;
        c[0].slope = 2.0;
        c[0].offset = -5.0;
        c[1].start = 1000000u;
        c[1].end = 4294967295u;
        c[1].slope = 1.0;
        c[1].offset = 999995.0;
        for (n = 0; n < 2; ++n) {
            c[n].cdh = 1;
            c[n].year = 1997;
            c[n].doy = 237;
            failures += write_ccr(&c[n], -1) != 0;
        }
    }
    close_wr_ccr();

    ANend(an);
    SDend(sd);
    Vfinish(file);
    failures += Hclose(file) == FAIL;
    return failures;
}

int main(int argc, char **argv) {
    static const struct {
        double reading, epoch;
    } rows[] = {
        {3500.0, 52076700.0},     /* 3500 x 2 - 5 + 52069705 */
        {2000000.0, 55069700.0},  /* 2000000 x 1 + 999995 + 52069705 */
        {-1.0, -1.0},
    };
    unsigned i;
    int failures = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    if (write_file(argv[1]) != 0) {
        fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    init_ORVancillary(argv[1]);
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const double got = SCclock_to_ORVepoch(rows[i].reading);
        if (got != rows[i].epoch) {
            fprintf(stderr, "SCclock_to_ORVepoch(%.1f) = %.3f, expected %.3f\n", rows[i].reading, got,
                    rows[i].epoch);
            ++failures;
        }
    }
    if (failures == 0) printf("clock conversions agree\n");
    return failures != 0;
}
