// Epoch seconds to a fractional day of year.
#include "orv/orv_time.h"

#include <cstdint>

#include "civil.hpp"

extern "C" YearDayTime cvtFromSec1996_yd(int32_t secs)
{
    // Read the date before the next call could overwrite the shared area.
    const struct tm *date = getDateFromSecondsSince1996(secs);
    const int32_t year = date->tm_year + 1900;
    // The day of year of the date, 1 for 1 January, as the broken-down
    // date already holds it.
    const std::int64_t dayOfYear = std::int64_t{date->tm_yday} + 1;
    const CalendarTime midnightOfDate{year, date->tm_mon + 1, date->tm_mday, 0, 0, 0};
    const int32_t midnight = cvtToSec1996(&midnightOfDate);

    // 0 to 86400: the leap second reads as the end of its day. The midnight
    // of the first day of the 32-bit scale (1927-12-13) lies below the scale
    // and wraps, so the difference is taken modulo 2^32, where it is exact.
    const std::int64_t intoDay = static_cast<std::uint32_t>(orv::civil::wrapSub(secs, midnight));

    YearDayTime result;
    result.dayOfYear = static_cast<double>(dayOfYear) + static_cast<double>(intoDay) / 86400.0;
    result.year = year;
    return result;
}
