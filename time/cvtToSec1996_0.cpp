// Six calendar fields to epoch seconds.
#include "orv/orv_time.h"

extern "C" int32_t cvtToSec1996_0(int32_t year, int32_t month, int32_t day,
                                  int32_t hour, int32_t minute, int32_t second)
{
    const CalendarTime calendar{year, month, day, hour, minute, second};
    return cvtToSec1996(&calendar);
}
