// Day number (day 1 is 1996-01-01) to the broken-down date at 00:00:00.
#include "orv/orv_time.h"

#include "civil.hpp"

extern "C" struct tm *getDateFromDay1996(int32_t day)
{
    using namespace orv::civil;
    // Noon of the day, or a second before once a leap second has passed:
    // inside the day either way. Every 32-bit day number gives a year the
    // record can hold, so a noon off the 32-bit scale is dated too.
    const std::int64_t noon = std::int64_t{day} * kSecondsPerDay - 43200;
    struct tm *date = dateOfNoon(noon);
    date->tm_hour = 0;
    date->tm_min = 0;
    date->tm_sec = 0;
    return date;
}
