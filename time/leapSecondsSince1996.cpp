// The leap-second table of the mission time scale.
#include "orv/orv_time.h"

// Each entry is the epoch second of 00:00:00 UTC on the day that follows an
// inserted leap second; the table ends with 0. One leap second so far: the
// one inserted at the end of 1997-06-30.
extern "C" const int32_t leapSecondsSince1996[LEAP_SECONDS_TABLE_SIZE] = {47260801, 0};
