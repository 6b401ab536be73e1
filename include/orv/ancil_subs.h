/* Module ancil_subs: the in-memory ancillary tables, their loader, the
 * spacecraft clock conversion, attitude/orbit interpolation and text dumps. */
#ifndef ORV_ANCIL_SUBS_H
#define ORV_ANCIL_SUBS_H

#include <stdint.h>
#include "ancil_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Epoch second of the spacecraft clock's epoch, 1997-08-25 15:48:24 UTC. */
#define ORV_SC_EPOCH_SECONDS 52069705.0

/* Loads both tables once; on failure prints one line on standard error and
 * ends the process with status -1. Returns 0. */
int32_t init_ORVancillary(const char *path);
double SCclock_to_ORVepoch(double sc_clock);
double ORVepoch_to_SCclock(double epoch_seconds);

int32_t ORV_attitude_RTN(double sc_clock, float attitude[3]);
int32_t ORV_position_GSE(double sc_clock, float position[3]);
int32_t ORV_velocity_GSE(double sc_clock, float velocity[3]);
int32_t ORV_aosr(double sc_clock, attorb_entry *record);

void dump_ascii_ccr(void);
void dump_ascii_aosr(void);
void dump_GSE_aosr(void);
void dump_timing_ccr(void);
void dump_SCClock(void);

#ifdef __cplusplus
}
#endif

#endif
