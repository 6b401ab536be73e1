// Time tag of a spacecraft clock reading: epoch seconds and microseconds
// through the clock-correlation table.
#include <stdint.h>

#include "orv/ancil_subs.h"
#include "orv/time_tagging.h"

// 2^32: the first number of seconds that no longer fits the result.
static constexpr double kSecondsLimit = 4294967296.0;

void OrvEpochTime(uint32_t scClock, uint32_t *seconds, uint32_t *microseconds)
{
    const double epoch = SCclock_to_ORVepoch(static_cast<double>(scClock));

    uint32_t wholeSeconds;
    uint32_t micros;
    if (!(epoch >= 0.0)) {
        // Before the start of the scale (or not a number): the earliest time.
        wholeSeconds = 0;
        micros = 0;
    } else if (epoch >= kSecondsLimit) {
        // Past the end of the 32-bit count: the latest time it can hold.
        wholeSeconds = UINT32_MAX;
        micros = 999999;
    } else {
        // Both parts are truncated, nothing is rounded or carried. The
        // difference is exact and below 1, so the product stays below 10^6.
        wholeSeconds = static_cast<uint32_t>(epoch);
        micros = static_cast<uint32_t>((epoch - static_cast<double>(wholeSeconds)) * 1000000.0);
    }
    *seconds = wholeSeconds;
    *microseconds = micros;
}
