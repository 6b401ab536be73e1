// Day number (day 1 is 1996-01-01) to the broken-down date at 00:00:00.
#include "orv/orv_time.h"

#include "civil.hpp"

extern "C" struct tm *getDateFromDay1996(int32_t day)
{
    using namespace orv::civil;
    // Noon of the day, or a second before once a leap second has passed:
    // inside the day either way. 32-bit arithmetic, wrapping.
    struct tm *date = getDateFromSecondsSince1996(wrapSub(wrapMul(day, 86400), 43200));
    date->tm_hour = 0;
    date->tm_min = 0;
    date->tm_sec = 0;
    return date;
}
