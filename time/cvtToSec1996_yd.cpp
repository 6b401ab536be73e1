// Fractional day of year to epoch seconds.
#include "orv/orv_time.h"

#include "civil.hpp"

extern "C" int32_t cvtToSec1996_yd(const YearDayTime *yearDay)
{
    using namespace orv::civil;
    const int32_t whole = truncToInt32(yearDay->dayOfYear);
    const double fraction = yearDay->dayOfYear - whole;
    // The fraction rounded to the nearest second, halves up; may be 86400.
    const int32_t secondOfDay = truncToInt32(fraction * 86400.0 + 0.5);

    // Noon of day `whole` of the year (a second before noon once a leap
    // second has passed since 1 January); day 0 is 31 December of the year
    // before and days past the year's end run on into the next years.
    const int32_t noon = cvtToSec1996_0(yearDay->year, 1, 1, 0, 0,
                                        wrapSub(wrapMul(whole, 86400), 43200));
    const CalendarTime date = cvtFromSec1996(noon);
    const int32_t midnight = cvtToSec1996_0(date.year, date.month, date.day, 0, 0, 0);
    // Added without regard to the leap second.
    return wrapAdd(midnight, secondOfDay);
}
