// Module ancil_subs: the in-memory ancillary tables, their loader, the
// spacecraft clock conversion, attitude and orbit interpolation, and text
// dumps of the tables.
//
// The loader reads every attitude/orbit record and every clock-correlation
// record of the ancillary HDF4 file once per process, through the record
// modules hdf_aosr and hdf_ccr, into two tables that live until the process
// ends. Any failure of the load is fatal: one line on standard error and
// exit status -1.

#include "orv/ancil_subs.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hdf.h"
#include "mfhdf.h"

#include "ancil_tables.hpp"
#include "attorb_vectors.hpp"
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

namespace {

// Epoch seconds of a clock reading through one range's linear fit.
double fitToEpoch(double sc_clock, const ccr_entry &fit) {
    return (sc_clock * fit.slope + fit.offset) + ORV_SC_EPOCH_SECONDS;
}

}  // namespace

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
    return fitToEpoch(sc_clock, *fit);
}

// Seconds since the spacecraft clock's epoch; no fit is applied.
double ORVepoch_to_SCclock(double epoch_seconds) { return epoch_seconds - ORV_SC_EPOCH_SECONDS; }

// ---------------------------------------------------------------------------
// Attitude and orbit interpolation
// ---------------------------------------------------------------------------

namespace {

using Vector = orv::ancillary::AttorbVector;
using VectorMember = orv::ancillary::AttorbVectorMember;
using orv::ancillary::kAttorbVectors;
using orv::ancillary::VectorRule;

constexpr std::uint8_t kBeginManeuver = 3;
constexpr std::uint8_t kEndManeuver = 4;

// Where a reading falls in the attitude/orbit table.
struct Bracket {
    enum Kind { noTable, outside, hit, between } kind;
    int32_t later;  // the record found (for outside: the record whose value is given)
};

// Takes the records in table order and stops at the first whose clock time
// is not below the reading; relies on no order of the table. Clock times are
// unsigned and compare through their exact double values. Without a loaded
// table there is no record to give.
Bracket findBracket(double reading) {
    if (ao == nullptr || num_rec_aosr <= 0) return {Bracket::noTable, 0};
    if (reading < static_cast<double>(ao[0].sctime)) return {Bracket::outside, 0};
    for (int32_t i = 0; i < num_rec_aosr; ++i) {
        const double t = static_cast<double>(ao[i].sctime);
        if (t >= reading) return {t == reading ? Bracket::hit : Bracket::between, i};
    }
    // Past the last record, or not a number.
    return {Bracket::outside, num_rec_aosr - 1};
}

// 1 inside a maneuver (the earlier record begins one and the later ends it),
// else 0; the first record of the table has no earlier record.
int32_t maneuverTest(int32_t later) {
    if (later == 0) return 0;
    return ao[later - 1].state == kBeginManeuver && ao[later].state == kEndManeuver ? 1 : 0;
}

// Weight of the earlier record for a reading strictly between the two.
double earlierWeight(int32_t later, double reading) {
    const double span = static_cast<double>(ao[later].sctime - ao[later - 1].sctime);
    return (static_cast<double>(ao[later].sctime) - reading) / span;
}

void interpolateVector(const Vector &earlier, const Vector &later, double w, Vector &out) {
    for (int k = 0; k < 3; ++k) out[k] = w * earlier[k] + (1.0 - w) * later[k];
}

// Scales a vector to unit length; a zero vector becomes not-a-number.
void normaliseVector(Vector &v) {
    const double length = std::sqrt((std::pow(v[0], 2.0) + std::pow(v[1], 2.0)) + std::pow(v[2], 2.0));
    for (int k = 0; k < 3; ++k) v[k] = v[k] / length;
}

void toSingle(const Vector &v, float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(v[k]);
}

// One vector of the table at a reading; -1 without a table. Outside the
// table the end record's value is given with -1. For an attitude vector, a
// later record whose first element is zero carries no attitude (-1), an
// interpolated vector is scaled to unit length, and an inside result reports
// the maneuver test; position and velocity report 0.
int32_t vectorAt(double reading, VectorMember member, bool attitude, float out[3]) {
    const Bracket b = findBracket(reading);
    if (b.kind == Bracket::noTable) return -1;
    const attorb_entry &later = ao[b.later];
    if (b.kind == Bracket::outside) {
        toSingle(later.*member, out);
        return -1;
    }
    if (attitude && (later.*member)[0] == 0.0) {  // no attitude in this record
        toSingle(later.*member, out);
        return -1;
    }
    const int32_t result = attitude ? maneuverTest(b.later) : 0;
    if (b.kind == Bracket::hit) {
        toSingle(later.*member, out);
        return result;
    }
    Vector v;
    interpolateVector(ao[b.later - 1].*member, later.*member, earlierWeight(b.later, reading), v);
    if (attitude) normaliseVector(v);
    toSingle(v, out);
    return result;
}

}  // namespace

int32_t ORV_attitude_RTN(double sc_clock, float attitude[3]) {
    return vectorAt(sc_clock, &attorb_entry::att_RTN, true, attitude);
}

int32_t ORV_position_GSE(double sc_clock, float position[3]) {
    return vectorAt(sc_clock, &attorb_entry::pos_GSE, false, position);
}

int32_t ORV_velocity_GSE(double sc_clock, float velocity[3]) {
    return vectorAt(sc_clock, &attorb_entry::vel_GSE, false, velocity);
}

int32_t ORV_aosr(double sc_clock, attorb_entry *record) {
    const Bracket b = findBracket(sc_clock);
    if (b.kind == Bracket::noTable) return -1;
    if (b.kind != Bracket::between) {
        *record = ao[b.later];
        return b.kind == Bracket::outside ? -1 : maneuverTest(b.later);
    }

    const attorb_entry &earlier = ao[b.later - 1];
    const attorb_entry &later = ao[b.later];
    const double w = earlierWeight(b.later, sc_clock);

    attorb_entry built{};
    // The reading lies between two unsigned clock times, so its nearest
    // whole tick (halves to even) fits 32 bits.
    built.sctime = static_cast<uint32_t>(std::nearbyint(sc_clock));
    std::memcpy(built.UT_time, "Not set", sizeof "Not set");
    built.state = earlier.state;
    for (const auto &vector : kAttorbVectors) {
        if (vector.rule == VectorRule::zero) continue;
        Vector &v = built.*vector.member;
        interpolateVector(earlier.*vector.member, later.*vector.member, w, v);
        if (vector.rule == VectorRule::normalise) normaliseVector(v);
    }
    *record = built;
    return maneuverTest(b.later);
}

// ---------------------------------------------------------------------------
// Text dumps of the tables
// ---------------------------------------------------------------------------

namespace {

struct VectorLine {
    const char *format;
    VectorMember member;
};

// The vectors that the attitude/orbit dump prints, with their labels.
constexpr VectorLine kAosrDumpLines[] = {
    {"attJ   = %22.10e %22.10e %22.10e\n", &attorb_entry::att_J2GCI},
    {"attRTN = %22.10e %22.10e %22.10e\n", &attorb_entry::att_RTN},
    {"attGSE = %22.10e %22.10e %22.10e\n", &attorb_entry::att_GSE},
    {"attGSM = %22.10e %22.10e %22.10e\n", &attorb_entry::att_GSM},
    {"attHSEb = %22.10e %22.10e %22.10e\n", &attorb_entry::att_HSEb},
    {"attHS = %22.10e %22.10e %22.10e\n", &attorb_entry::att_HS},
    {"spinJ  = %22.10e %22.10e %22.10e\n", &attorb_entry::spin_J2GCI},
    {"spinRTN= %22.10e %22.10e %22.10e\n", &attorb_entry::spin_RTN},
    {"spinGSE= %22.10e %22.10e %22.10e\n", &attorb_entry::spin_GSE},
    {"posJ   = %22.10e %22.10e %22.10e\n", &attorb_entry::pos_J2GCI},
    {"posGSE = %22.10e %22.10e %22.10e\n", &attorb_entry::pos_GSE},
    {"posGSM = %22.10e %22.10e %22.10e\n", &attorb_entry::pos_GSM},
    {"posHSEb = %22.10e %22.10e %22.10e\n", &attorb_entry::pos_HSEb},
    {"posHS = %22.10e %22.10e %22.10e\n", &attorb_entry::pos_HS},
    {"velJ   = %22.10e %22.10e %22.10e\n", &attorb_entry::vel_J2GCI},
    {"velGSE = %22.10e %22.10e %22.10e\n", &attorb_entry::vel_GSE},
    {"velGSM = %22.10e %22.10e %22.10e\n", &attorb_entry::vel_GSM},
    {"velHSEb = %22.10e %22.10e %22.10e\n", &attorb_entry::vel_HSEb},
    {"velHS = %22.10e %22.10e %22.10e\n", &attorb_entry::vel_HS},
};

// A dump file in the current directory, opened for writing (created or
// emptied) and closed when the dump is done. A file that cannot be opened
// ends the process with status 1 after one line naming it.
class DumpFile {
public:
    explicit DumpFile(const char *name) : file_(std::fopen(name, "w")) {
        if (file_ == nullptr) {
            std::printf("Unable to open dump file %s\n", name);
            std::exit(1);
        }
    }
    ~DumpFile() { std::fclose(file_); }
    DumpFile(const DumpFile &) = delete;
    DumpFile &operator=(const DumpFile &) = delete;
    std::FILE *get() const { return file_; }

private:
    std::FILE *file_;
};

// Days since 1996-12-31 00:00:00 of an ISTP time (YEARDOY and millisecond
// of day), worked in single precision as the data files have always held
// it; defined for days of 1997 and 1998.
double decimalDay(int32_t yeardoy, int32_t millisecond) {
    const float y = static_cast<float>(yeardoy);
    const double d = static_cast<double>(y) - 1997000.0;
    const long years = static_cast<long>(d) / 1000;
    const double f = static_cast<double>(static_cast<float>(millisecond)) / 86400000.0;
    const double day = years == 1 ? ((static_cast<double>(y) + 365.0) - 1998000.0) + f : d + f;
    return static_cast<double>(static_cast<float>(day));
}

}  // namespace

void dump_ascii_ccr(void) {
    for (int32_t i = 0; i < num_rec_ccr; ++i) {
        const ccr_entry &r = cc[i];
        std::printf("\n");
        std::printf("start = %lu\n", static_cast<unsigned long>(r.start));
        std::printf("end = %lu\n", static_cast<unsigned long>(r.end));
        std::printf("slope = %e\n", r.slope);
        std::printf("offset = %f\n", r.offset);
        std::printf("cdh = %u\n", static_cast<unsigned>(r.cdh));
        std::printf("year = %u\n", static_cast<unsigned>(r.year));
        std::printf("doy = %u\n", static_cast<unsigned>(r.doy));
        std::printf("\n");
    }
}

void dump_ascii_aosr(void) {
    for (int32_t i = 0; i < num_rec_aosr; ++i) {
        const attorb_entry &r = ao[i];
        // The UT text need not end with a zero character within its 13.
        char ut[sizeof r.UT_time + 1] = {};
        std::memcpy(ut, r.UT_time, sizeof r.UT_time);

        std::printf("\n");
        std::printf("time = %lu\n", static_cast<unsigned long>(r.sctime));
        std::printf("ISTP time = %ld, %ld\n", static_cast<long>(r.istp_time[0]),
                    static_cast<long>(r.istp_time[1]));
        std::printf("UT_time = %s\n", ut);
        std::printf("status = %d\n", static_cast<int>(r.state));
        for (const VectorLine &line : kAosrDumpLines) {
            const Vector &v = r.*line.member;
            std::printf(line.format, v[0], v[1], v[2]);
        }
        std::printf("\n");
    }
}

void dump_GSE_aosr(void) {
    DumpFile out("gse_new.dat");
    for (int32_t i = 0; i < num_rec_aosr; ++i) {
        const attorb_entry &r = ao[i];
        std::fprintf(out.get(), "%8ld %8ld %18.10e %18.10e %18.10e %10.5f \n",
                     static_cast<long>(r.istp_time[0]), static_cast<long>(r.istp_time[1]),
                     r.pos_GSE[0], r.pos_GSE[1], r.pos_GSE[2],
                     decimalDay(r.istp_time[0], r.istp_time[1]));
    }
}

void dump_timing_ccr(void) {
    DumpFile out("so_new.dat");
    for (int32_t i = 0; i < num_rec_ccr; ++i) {
        const ccr_entry &r = cc[i];
        std::fprintf(out.get(), "%2u %5u %4u %16.7e %8.3f %10.4f %17.9e %9lu %9lu %14.9f \n",
                     static_cast<unsigned>(r.cdh), static_cast<unsigned>(r.year),
                     static_cast<unsigned>(r.doy), r.slope, r.offset,
                     static_cast<double>(r.year) + static_cast<double>(r.doy) / 365.0,
                     r.slope - 1.0, static_cast<unsigned long>(r.start),
                     static_cast<unsigned long>(r.end),
                     fitToEpoch(static_cast<double>(r.start), r));
    }
}

void dump_SCClock(void) {
    DumpFile out("Clock_new.dat");
    for (int32_t i = 0; i < num_rec_ccr; ++i) {
        // One tick either side of the range end, modulo 2^32.
        const double r1 = static_cast<double>(static_cast<uint32_t>(cc[i].end - 1u));
        const double r2 = static_cast<double>(static_cast<uint32_t>(cc[i].end + 1u));
        const double a = SCclock_to_ORVepoch(r1);
        const double b = SCclock_to_ORVepoch(r2);
        std::fprintf(out.get(), " %17.4f %22.9f %12.9f \n", r1 + 1.0, b - 1.0, (b - a) - 2.0);
    }
}
