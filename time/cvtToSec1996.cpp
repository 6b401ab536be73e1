// Calendar record to epoch seconds.
#include "orv/orv_time.h"

#include "civil.hpp"

extern "C" int32_t cvtToSec1996(const CalendarTime *calendar)
{
    using namespace orv::civil;
    // The date is normalised as mktime would (month 13, day 0, 29 February
    // of a common year all carry); its midnight counts the leap seconds.
    std::tm date{};
    date.tm_year = wrapSub(calendar->year, 1900);
    date.tm_mon = wrapSub(calendar->month, 1);
    date.tm_mday = calendar->day;
    const int32_t midnight = getSecondsSince1996FromDate(&date);

    // The time of day is added as it stands, as if every day had 86400
    // seconds, in wrapping 32-bit arithmetic.
    int32_t secs = wrapAdd(midnight, wrapMul(calendar->hour, 3600));
    secs = wrapAdd(secs, wrapMul(calendar->minute, 60));
    return wrapAdd(secs, calendar->second);
}
