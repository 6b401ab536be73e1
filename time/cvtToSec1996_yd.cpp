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

// Epoch seconds of 00:00:00 of a date (year, month 0-11, day of month, any
// values, carried as mktime does), leap seconds counted, wrapping to 32
// bits: what the calendar conversion gives for that date at 00:00:00.
int32_t midnightOf(int32_t yearsSince1900, int32_t month0, int32_t dayOfMonth)
{
    std::tm date{};
    date.tm_year = yearsSince1900;
    date.tm_mon = month0;
    date.tm_mday = dayOfMonth;
    return static_cast<int32_t>(countLeapSeconds(linearSeconds(date) - kUnixSecondsAt1996));
}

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
    // the rounded second of the day is the result.
    const auto &monthStarts = kMonthStarts[isLeapYear(year) ? 1 : 0];
    const std::int64_t noon = newYear + (std::int64_t{whole} - 1) * kSecondsPerDay + 43200;
    if (sharedDate != nullptr && whole >= 1 && whole <= monthStarts[12] && fitsInt32(newYear)
        && fitsInt32(noon)) {
        // A day of the year itself, its noon on the 32-bit scale: the date
        // is known from the day of year, and the time of day of the noon is
        // 12:00:00 less the leap seconds reached since 1 January.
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

    // Any other day (day 0, days past the year's end, which run on into the
    // next years, or dates beyond the 32-bit scale): the noon is found in
    // wrapping 32-bit arithmetic, as the calendar conversion adds a time of
    // day, and its date taken through the shared area.
    const int32_t wrappedNoon =
        wrapAdd(static_cast<int32_t>(newYear), wrapSub(wrapMul(whole, 86400), 43200));
    sharedDate = getDateFromSecondsSince1996(wrappedNoon);
    const int32_t midnight = midnightOf(sharedDate->tm_year, sharedDate->tm_mon, sharedDate->tm_mday);
    return wrapAdd(midnight, secondOfDay);
}
