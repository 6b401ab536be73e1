// The in-memory ancillary tables of module ancil_subs, shared by its loader,
// clock conversion, interpolation and dumps. Filled once by
// init_ORVancillary and read-only afterwards; tests may set up small tables
// here directly.
#ifndef ORV_ANCILLARY_ANCIL_TABLES_HPP
#define ORV_ANCILLARY_ANCIL_TABLES_HPP

#include <cstdint>

#include "orv/ancil_records.h"

namespace orv::ancil {

// Attitude/orbit table: record i is Vdata record i with dataset row i.
extern attorb_entry *ao;
extern int32_t num_rec_aosr;

// Clock-correlation table in file order; the order decides the conversion.
extern ccr_entry *cc;
extern int32_t num_rec_ccr;

}  // namespace orv::ancil

#endif
