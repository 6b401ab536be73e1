// Plain UTC calendar arithmetic shared by the time conversions.
//
// The conversions work on a linear count of UTC seconds since 1970-01-01
// 00:00:00 without leap seconds (the count the C library's calendar calls
// use), then apply the leap-second table themselves. Nothing here makes a
// system call, reads the time zone or allocates.
//
// Every helper is static, so each time object that includes this header
// still defines nothing but its own procedure.
#ifndef ORV_TIME_CIVIL_HPP
#define ORV_TIME_CIVIL_HPP

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>

#include "orv/orv_time.h"

namespace orv::civil {

// Seconds from 1970-01-01 00:00:00 to 1996-01-01 00:00:00 (no leap seconds).
static constexpr std::int64_t kUnixSecondsAt1996 = 820454400;
static constexpr std::int64_t kSecondsPerDay = 86400;
// Days in a 400-year Gregorian cycle.
static constexpr std::int64_t kDaysPer400Years = 146097;

static constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

static constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b)
{
    return a - floorDiv(a, b) * b;
}

// Signed 32-bit sum with two's-complement wrap-around, free of overflow.
static constexpr std::int32_t wrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

static constexpr std::int32_t wrapSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

static constexpr std::int32_t wrapMul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

static constexpr bool fitsInt32(std::int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Truncation toward zero to a signed 32-bit integer. Values beyond the
// 32-bit range saturate and NaN gives 0, so no conversion is ever out of
// range.
static constexpr std::int32_t truncToInt32(double v)
{
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483648.0) {
        return INT32_MAX;
    }
    if (v <= -2147483649.0) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(v);
}

static constexpr bool isLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days from 1970-01-01 to the first day of month `month0` (0-based, any
// value: it carries into the year as mktime does) of `year`. The year is
// brought into 2000..2399 by whole 400-year cycles first, so any year the
// broken-down record can hold stays inside the range of std::chrono::year.
static constexpr std::int64_t daysToMonthStart(std::int64_t year, std::int64_t month0)
{
    using namespace std::chrono;
    const std::int64_t y = year + floorDiv(month0, 12);
    const auto m = static_cast<unsigned>(floorMod(month0, 12)) + 1;
    const std::int64_t cycles = floorDiv(y - 2000, 400);
    const auto inCycle = static_cast<int>(y - cycles * 400);
    const sys_days first{year_month_day{std::chrono::year{inCycle}, month{m}, day{1}}};
    return first.time_since_epoch().count() + cycles * kDaysPer400Years;
}

// Linear UTC seconds since 1970 of a broken-down time whose fields may lie
// outside their ranges: each field carries into the next larger one, as
// mktime normalises them. Only year, month, day of month, hour, minute and
// second are read.
static inline std::int64_t linearSeconds(const std::tm &t)
{
    const std::int64_t days = daysToMonthStart(std::int64_t{t.tm_year} + 1900, t.tm_mon)
                              + (std::int64_t{t.tm_mday} - 1);
    return days * kSecondsPerDay + std::int64_t{t.tm_hour} * 3600
           + std::int64_t{t.tm_min} * 60 + std::int64_t{t.tm_sec};
}

// Epoch seconds of a date given as UTC seconds since 1996-01-01 without leap
// seconds: one second added for each leap second of the table reached, the
// next entry compared with the increased count. A time written in a leap
// second (23:59:60) has already carried into the next midnight.
static inline std::int64_t countLeapSeconds(std::int64_t linearSince1996)
{
    std::int64_t s = linearSince1996;
    for (int i = 0; i < LEAP_SECONDS_TABLE_SIZE && leapSecondsSince1996[i] > 0; ++i) {
        if (s < std::int64_t{leapSecondsSince1996[i]} - 1) {
            break;
        }
        ++s;
    }
    return s;
}

// The number of leap seconds that epoch second `secs` has reached, from the
// start of the table: entry L counts from L - 1 (the leap second itself) on,
// so the leap second and the second before it both read as 23:59:59.
static inline std::int64_t leapSecondsReached(std::int64_t secs)
{
    std::int64_t passed = 0;
    for (int i = 0; i < LEAP_SECONDS_TABLE_SIZE && leapSecondsSince1996[i] > 0; ++i) {
        if (secs < std::int64_t{leapSecondsSince1996[i]} - 1) {
            break;
        }
        ++passed;
    }
    return passed;
}

// Marks a broken-down time as UTC the way the C library's UTC conversion
// does: zone name "GMT" and offset 0, on platforms whose record has those
// fields (glibc names them with two leading underscores in strict
// standard modes).
template <typename Tm>
static inline void markUtc(Tm &t)
{
    if constexpr (requires { t.tm_zone; }) {
        t.tm_zone = const_cast<char *>("GMT");
    } else if constexpr (requires { t.__tm_zone; }) {
        t.__tm_zone = const_cast<char *>("GMT");
    }
    if constexpr (requires { t.tm_gmtoff; }) {
        t.tm_gmtoff = 0;
    } else if constexpr (requires { t.__tm_gmtoff; }) {
        t.__tm_gmtoff = 0;
    }
}

// Fills every field of `out` with the UTC time `unixSeconds` seconds after
// 1970-01-01 00:00:00 (no leap seconds): weekday, day of year, daylight
// flag 0, zone "GMT" and offset 0. The value must lie within a few thousand
// years of 1970, which every 32-bit epoch second does.
static inline void breakDown(std::int64_t unixSeconds, std::tm &out)
{
    using namespace std::chrono;
    const std::int64_t dayCount = floorDiv(unixSeconds, kSecondsPerDay);
    const std::int64_t secondOfDay = unixSeconds - dayCount * kSecondsPerDay;
    const sys_days date{days{dayCount}};
    const year_month_day ymd{date};
    const sys_days jan1{ymd.year() / January / 1};

    out = std::tm{};
    out.tm_sec = static_cast<int>(secondOfDay % 60);
    out.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    out.tm_hour = static_cast<int>(secondOfDay / 3600);
    out.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    out.tm_year = static_cast<int>(ymd.year()) - 1900;
    out.tm_wday = static_cast<int>(weekday{date}.c_encoding());
    out.tm_yday = static_cast<int>((date - jan1).count());
    out.tm_isdst = 0;
    markUtc(out);
}

// Days from 1970-01-01 to 2000-01-01, where a 400-year cycle begins.
static constexpr std::int64_t kDaysTo2000 = 10957;

// As breakDown, for a UTC time any number of years from 1970: the time is
// first moved by whole 400-year cycles into 2000..2399, where dates,
// weekdays and days of year repeat every 400 years, and the cycles are then
// added to the year. Returns false and leaves `out` as it was when the year
// does not fit the record's years-since-1900 field. Any value will do but
// those within 400 years of the 64-bit limits.
static inline bool breakDownAnyYear(std::int64_t unixSeconds, std::tm &out)
{
    const std::int64_t cycles =
        floorDiv(floorDiv(unixSeconds, kSecondsPerDay) - kDaysTo2000, kDaysPer400Years);
    std::tm date;
    breakDown(unixSeconds - cycles * kDaysPer400Years * kSecondsPerDay, date);
    const std::int64_t yearsSince1900 = std::int64_t{date.tm_year} + cycles * 400;
    if (yearsSince1900 < std::numeric_limits<int>::min()
        || yearsSince1900 > std::numeric_limits<int>::max()) {
        return false;
    }
    date.tm_year = static_cast<int>(yearsSince1900);
    out = date;
    return true;
}

// The date of a noon given in epoch seconds counted in 64 bits, in the
// shared result area of the date functions, whose address it returns. A
// noon on the 32-bit scale is broken down by getDateFromSecondsSince1996; a
// noon off it (from 2064-01-19 on, up to 1927-12-13) is broken down in 64
// bits, unless its year does not fit the record's int field: then the area
// keeps the noon wrapped onto the scale.
static inline std::tm *dateOfNoon(std::int64_t noon)
{
    std::tm *date = getDateFromSecondsSince1996(static_cast<std::int32_t>(noon));
    if (!fitsInt32(noon)) {
        breakDownAnyYear(noon - leapSecondsReached(noon) + kUnixSecondsAt1996, *date);
    }
    return date;
}

}  // namespace orv::civil

#endif
