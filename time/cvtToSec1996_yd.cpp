// Fractional day of year to epoch seconds.
#include "orv/orv_time.h"

#include <array>

#include "civil.hpp"

namespace {

using namespace orv::civil;

// Day of year (from 0) on which each month begins, in a common and in a
// leap year; the thirteenth entry is the length of the year.
constexpr std::array<std::array<int, 13>, 2> kMonthStarts{{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
}};

// The shared result area of the date functions, whose address this
// conversion learns from the first date it takes through
// getDateFromSecondsSince1996; the area never moves. Once it is known, a
// day inside the year is written into it straight from the day of year.
std::tm *sharedDate;

}  // namespace

extern "C" int32_t cvtToSec1996_yd(const YearDayTime *yearDay)
{
    const int32_t whole = truncToInt32(yearDay->dayOfYear);
    const double fraction = yearDay->dayOfYear - whole;
    // The fraction rounded to the nearest second, halves up; may be 86400.
    const int32_t secondOfDay = truncToInt32(fraction * 86400.0 + 0.5);

    // Midnight of 1 January of the year: days since 1970, UTC seconds since
    // 1996 without leap seconds, and epoch seconds.
    const int32_t yearsSince1900 = wrapSub(yearDay->year, 1900);
    const std::int64_t year = std::int64_t{yearsSince1900} + 1900;
    const std::int64_t newYearDays = daysToMonthStart(year, 0);
    const std::int64_t newYearLinear = newYearDays * kSecondsPerDay - kUnixSecondsAt1996;
    const std::int64_t newYear = countLeapSeconds(newYearLinear);

    // Noon of day `whole` of the year: 1 January's midnight plus (whole - 1)
    // days and 12 hours, or a second before noon once a leap second has
    // passed since 1 January. The date of that noon is left in the shared
    // result area for callers that hold its address, and its midnight plus
    // the rounded second of the day is the result. Everything is counted in
    // 64 bits and only the result wraps to 32, so every result that fits the
    // 32-bit scale is exact, on the days partly on the scale whose noon is
    // not (2064-01-19, 1927-12-13) too.
    const auto &monthStarts = kMonthStarts[isLeapYear(year) ? 1 : 0];
    const std::int64_t noon = newYear + (std::int64_t{whole} - 1) * kSecondsPerDay + 43200;
    if (sharedDate != nullptr && whole >= 1 && whole <= monthStarts[12]) {
        // A day of the year itself: the date is known from the day of year,
        // and the time of day of the noon is 12:00:00 less the leap seconds
        // reached since 1 January.
        const int dayOfYear0 = whole - 1;
        int month = dayOfYear0 / 31;  // at most one month short
        month += dayOfYear0 >= monthStarts[static_cast<std::size_t>(month) + 1] ? 1 : 0;
        const std::int64_t dayCount = newYearDays + dayOfYear0;
        const std::int64_t leapsThisYear = leapSecondsReached(noon) - (newYear - newYearLinear);
        const auto noonOfDay = static_cast<int>(43200 - leapsThisYear);

        std::tm &date = *sharedDate;
        date = std::tm{};
        date.tm_sec = noonOfDay % 60;
        date.tm_min = noonOfDay / 60 % 60;
        date.tm_hour = noonOfDay / 3600;
        date.tm_mday = dayOfYear0 - monthStarts[static_cast<std::size_t>(month)] + 1;
        date.tm_mon = month;
        date.tm_year = yearsSince1900;
        date.tm_wday = static_cast<int>(floorMod(dayCount + 4, 7));  // 1970-01-01: Thursday
        date.tm_yday = dayOfYear0;
        date.tm_isdst = 0;
        markUtc(date);

        const std::int64_t midnight = countLeapSeconds(newYearLinear + dayOfYear0 * kSecondsPerDay);
        // Added without regard to the leap second.
        return wrapAdd(static_cast<int32_t>(midnight), secondOfDay);
    }

    // Any other day (day 0, and days past the year's end, which run on into
    // the next years), and the first call, which learns where the shared
    // area is. A noon off the 32-bit scale is broken down in 64 bits; only
    // a noon whose year the record cannot hold leaves the date of the noon
    // wrapped onto the scale.
    sharedDate = dateOfNoon(noon);
    const std::int64_t dayCount = newYearDays + std::int64_t{whole} - 1;
    const std::int64_t midnight = countLeapSeconds(dayCount * kSecondsPerDay - kUnixSecondsAt1996);
    // Added without regard to the leap second.
    return wrapAdd(static_cast<int32_t>(midnight), secondOfDay);
}
