// Module ancil_subs: the in-memory ancillary tables, their loader and the
// spacecraft clock conversion.
//
// The loader reads every attitude/orbit record and every clock-correlation
// record of the ancillary HDF4 file once per process, through the record
// modules hdf_aosr and hdf_ccr, into two tables that live until the process
// ends. Any failure of the load is fatal: one line on standard error and
// exit status -1.

#include "orv/ancil_subs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "hdf.h"
#include "mfhdf.h"

#include "ancil_tables.hpp"
#include "orv/hdf_aosr.h"
#include "orv/hdf_ccr.h"

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

namespace orv::ancil {

attorb_entry *ao = nullptr;
int32_t num_rec_aosr = 0;
ccr_entry *cc = nullptr;
int32_t num_rec_ccr = 0;

}  // namespace orv::ancil

using orv::ancil::ao;
using orv::ancil::cc;
using orv::ancil::num_rec_aosr;
using orv::ancil::num_rec_ccr;

namespace {

// Prints the message on standard error and ends the process at once with
// status -1, closing and freeing nothing. Only the standard streams are
// flushed; exit handlers are skipped, so HDF4's clean-up does not tear down
// half of what a file opened for the load still holds.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(nullptr);
    std::_Exit(-1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Loader
// ---------------------------------------------------------------------------

int32_t init_ORVancillary(const char *path) {
    static int32_t done = 0;

    if (done == 1) {
        std::fputs("init_ORVancillary: please call me just once...continuing\n", stderr);
        return 0;
    }
    if (path == nullptr) fail("init_ORVancillary: pass me a filename parameter!\n");

    const int32 file_id = Hopen(path, DFACC_READ, 0);
    if (file_id == -1) fail("Hopen: could not open ancil hdf file %s\n", path);
    Vinitialize(file_id);
    const int32 sd_id = SDstart(path, DFACC_READ);
    if (sd_id == -1) fail("SDstart: could not open ancil hdf file %s\n", path);

    num_rec_aosr = init_acc_aosr(file_id, sd_id, "r");
    if (num_rec_aosr <= 0) fail("init_ORVancillary: no aosr data!\n");
    num_rec_ccr = init_acc_ccr(file_id, sd_id, "r");
    if (num_rec_ccr <= 0) fail("init_ORVancillary: no ccr data!\n");

    // Cleared memory: the records' padding bytes hold no leftovers.
    ao = static_cast<attorb_entry *>(
        std::calloc(static_cast<std::size_t>(num_rec_aosr), sizeof(attorb_entry)));
    if (ao == nullptr) fail("init_ORVancillary: mem alloc for aosr table failed!\n");
    cc = static_cast<ccr_entry *>(
        std::calloc(static_cast<std::size_t>(num_rec_ccr), sizeof(ccr_entry)));
    if (cc == nullptr) fail("init_ORVancillary: mem alloc for ccr table failed!\n");

    for (int32_t i = 0; i < num_rec_aosr; ++i)
        if (read_aosr(&ao[i], i) == -1) fail("init_ORVancillary: aosr table read failed!\n");
    for (int32_t j = 0; j < num_rec_ccr; ++j)
        if (read_ccr(&cc[j], j) == -1) fail("init_ORVancillary: ccr table read failed!\n");

    close_rd_aosr();
    close_rd_ccr();
    Vfinish(file_id);
    if (SDend(sd_id) == -1) fail("SDend: could not close hdf file\n");
    if (Hclose(file_id) == -1) fail("Hclose: could not close hdf file\n");

    done = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Spacecraft clock conversion
// ---------------------------------------------------------------------------

// Epoch seconds of a clock reading through the piecewise linear fits of the
// clock-correlation table. A reading below the first range counts seconds
// since the clock's epoch; otherwise the first range whose end lies above
// the reading gives the fit, and past every end the last range does. Range
// limits are unsigned 32-bit clock values and compare as such.
double SCclock_to_ORVepoch(double sc_clock) {
    if (cc == nullptr || num_rec_ccr < 1)
        fail("SCclock_to_ORVepoch: no clock-correlation table loaded "
             "(init_ORVancillary not called or not completed)\n");
    if (sc_clock < 0.0) return -1.0;
    if (sc_clock < static_cast<double>(cc[0].start)) return sc_clock + ORV_SC_EPOCH_SECONDS;

    const ccr_entry *fit = &cc[num_rec_ccr - 1];
    for (int32_t i = 0; i < num_rec_ccr; ++i) {
        if (sc_clock < static_cast<double>(cc[i].end)) {
            fit = &cc[i];
            break;
        }
    }
    return (sc_clock * fit->slope + fit->offset) + ORV_SC_EPOCH_SECONDS;
}

// Seconds since the spacecraft clock's epoch; no fit is applied.
double ORVepoch_to_SCclock(double epoch_seconds) { return epoch_seconds - ORV_SC_EPOCH_SECONDS; }
