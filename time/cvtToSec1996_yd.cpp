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

    // Midnight of day `whole` of the year, as day `whole` of January: the
    // normalisation makes day 0 31 December of the year before, runs days
    // past the year's end on into the next years and counts the leap
    // seconds before the date.
    std::tm date{};
    date.tm_year = wrapSub(yearDay->year, 1900);
    date.tm_mday = whole;
    const int32_t midnight = getSecondsSince1996FromDate(&date);
    // Added without regard to the leap second.
    return wrapAdd(midnight, secondOfDay);
}
