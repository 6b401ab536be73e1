/* Time tagging of Level-0 blocks: the spacecraft clock to epoch seconds,
 * and the time fields of a GSE record, both through the clock-correlation
 * table of the ancillary library (orv/ancil_subs.h), which must be loaded
 * first. */
#ifndef ORV_TIME_TAGGING_H
#define ORV_TIME_TAGGING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Spacecraft clock to epoch seconds and microseconds. */
void OrvEpochTime(uint32_t scClock, uint32_t *seconds, uint32_t *microseconds);

/* Writes the sync pattern and the time fields of a GSE record whose block is
 * in place at offset 134. */
void FillOrvHeader(unsigned char *record);

#ifdef __cplusplus
}
#endif

#endif
