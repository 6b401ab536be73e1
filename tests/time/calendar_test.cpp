// Calendar records and fractional days of year.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "orv/orv_time.h"
#include "time_test_util.hpp"

namespace {

Utc utcOf(const CalendarTime &c)
{
    return {c.year, c.month, c.day, c.hour, c.minute, c.second};
}

struct ToSecondsRow {
    Utc given;  // as given, possibly out of range
    std::int32_t secs;
    Utc readBack;
};

constexpr ToSecondsRow kToSecondsRows[] = {
    {{1996, 1, 1, 0, 0, 0}, 0, {1996, 1, 1, 0, 0, 0}},
    {{1997, 6, 30, 23, 59, 60}, 47260800, {1997, 6, 30, 23, 59, 59}},
    {{1997, 6, 30, 24, 0, 0}, 47260800, {1997, 6, 30, 23, 59, 59}},
    {{1997, 6, 30, 25, 0, 0}, 47264400, {1997, 7, 1, 0, 59, 59}},
    {{1997, 7, 1, 0, 0, 0}, 47260801, {1997, 7, 1, 0, 0, 0}},
    {{1997, 7, 1, 0, 0, -1}, 47260800, {1997, 6, 30, 23, 59, 59}},
    {{1996, 12, 31, 24, 0, 0}, 31622400, {1997, 1, 1, 0, 0, 0}},
    {{1997, 7, 0, 0, 0, 0}, 47174400, {1997, 6, 30, 0, 0, 0}},
    {{1997, 13, 1, 0, 0, 0}, 63158401, {1998, 1, 1, 0, 0, 0}},
    {{1997, 2, 29, 0, 0, 0}, 36720000, {1997, 3, 1, 0, 0, 0}},
    {{1997, 8, 25, 0, 0, 0}, 52012801, {1997, 8, 25, 0, 0, 0}},
};

TEST(CalendarTime, ToSecondsAndBack)
{
    for (const auto &row : kToSecondsRows) {
        SCOPED_TRACE(testing::Message() << row.given);
        const Utc &g = row.given;
        const CalendarTime calendar{g.year, g.month, g.day, g.hour, g.minute, g.second};
        EXPECT_EQ(cvtToSec1996(&calendar), row.secs);
        EXPECT_EQ(utcOf(calendar), g) << "the record given must not change";
        EXPECT_EQ(cvtToSec1996_0(g.year, g.month, g.day, g.hour, g.minute, g.second), row.secs);
        EXPECT_EQ(utcOf(cvtFromSec1996(row.secs)), row.readBack);
    }
}

struct FromSecondsRow {
    std::int32_t secs;
    Utc calendar;
    double dayOfYear;
    std::int32_t year;
};

const FromSecondsRow kFromSecondsRows[] = {
    {-1, {1995, 12, 31, 23, 59, 59}, 365 + 86399 / 86400.0, 1995},
    {0, {1996, 1, 1, 0, 0, 0}, 1.0, 1996},
    {43200, {1996, 1, 1, 12, 0, 0}, 1.5, 1996},
    {86399, {1996, 1, 1, 23, 59, 59}, 1 + 86399 / 86400.0, 1996},
    {47260799, {1997, 6, 30, 23, 59, 59}, 181 + 86399 / 86400.0, 1997},
    {47260800, {1997, 6, 30, 23, 59, 59}, 182.0, 1997},  // the leap second
    {47260801, {1997, 7, 1, 0, 0, 0}, 182.0, 1997},
    {52069705, {1997, 8, 25, 15, 48, 24}, 237 + 56904 / 86400.0, 1997},
    {63158400, {1997, 12, 31, 23, 59, 59}, 365 + 86399 / 86400.0, 1997},
    {63158401, {1998, 1, 1, 0, 0, 0}, 1.0, 1998},
};

TEST(CalendarTime, FromSeconds)
{
    const std::tm *area = getDateFromSecondsSince1996(0);
    for (const auto &row : kFromSecondsRows) {
        SCOPED_TRACE(row.secs);
        EXPECT_EQ(utcOf(cvtFromSec1996(row.secs)), row.calendar);
        const YearDayTime yd = cvtFromSec1996_yd(row.secs);
        EXPECT_DOUBLE_EQ(yd.dayOfYear, row.dayOfYear);
        EXPECT_EQ(yd.year, row.year);
        // The shared area is left holding the time converted.
        getDateFromDay1996(1000);
        cvtFromSec1996_yd(row.secs);
        EXPECT_EQ(dateMismatch(*area, libcDateOf(row.secs)), "");
    }
}

struct YearDayRow {
    double dayOfYear;
    std::int32_t year;
    std::int32_t secs;
    Utc utc;   // as read back; the leap second reads as 23:59:59
    Utc noon;  // the shared area afterwards: the date and time of the day's
               // noon, a second before once a leap second has passed since
               // 1 January
};

const YearDayRow kYearDayRows[] = {
    {1.0, 1996, 0, {1996, 1, 1, 0, 0, 0}, {1996, 1, 1, 12, 0, 0}},
    {1.5, 1996, 43200, {1996, 1, 1, 12, 0, 0}, {1996, 1, 1, 12, 0, 0}},
    {1.9999999, 1996, 86400, {1996, 1, 2, 0, 0, 0}, {1996, 1, 1, 12, 0, 0}},
    {0.0, 1997, 31536000, {1996, 12, 31, 0, 0, 0}, {1996, 12, 31, 12, 0, 0}},
    {0.5, 1997, 31579200, {1996, 12, 31, 12, 0, 0}, {1996, 12, 31, 12, 0, 0}},
    {366.0, 1996, 31536000, {1996, 12, 31, 0, 0, 0}, {1996, 12, 31, 12, 0, 0}},
    {367.0, 1996, 31622400, {1997, 1, 1, 0, 0, 0}, {1997, 1, 1, 12, 0, 0}},
    {731.0, 1996, 63072001, {1997, 12, 31, 0, 0, 0}, {1997, 12, 31, 11, 59, 59}},
    {181.5, 1997, 47217600, {1997, 6, 30, 12, 0, 0}, {1997, 6, 30, 12, 0, 0}},
    {181.9999999, 1997, 47260800, {1997, 6, 30, 23, 59, 59}, {1997, 6, 30, 12, 0, 0}},
    {182.0, 1997, 47260801, {1997, 7, 1, 0, 0, 0}, {1997, 7, 1, 11, 59, 59}},
    {237.0, 1997, 52012801, {1997, 8, 25, 0, 0, 0}, {1997, 8, 25, 11, 59, 59}},
    {237.25, 1997, 52034401, {1997, 8, 25, 6, 0, 0}, {1997, 8, 25, 11, 59, 59}},
    {366.0, 1997, 63158401, {1998, 1, 1, 0, 0, 0}, {1998, 1, 1, 11, 59, 59}},
    // Fractions of a second round to the nearest second, halves up.
    {1.0 + 0.4 / 86400.0, 1998, 63158401, {1998, 1, 1, 0, 0, 0}, {1998, 1, 1, 12, 0, 0}},
    {1.0 + 0.6 / 86400.0, 1998, 63158402, {1998, 1, 1, 0, 0, 1}, {1998, 1, 1, 12, 0, 0}},
    // The last and the first day of the 32-bit scale, beyond the defined
    // range, whose noons lie off it: 2064-01-19 starts on the scale (24855
    // days and the leap second after 1996-01-01) and its last second there
    // is 03:14:06; 1927-12-13 starts 24856 days before 1996-01-01, and its
    // first second on the scale is 20:45:52. Each is reached as a day of its
    // own year and as a day past the end of the year before.
    {19.0, 2064, 2147472001, {2064, 1, 19, 0, 0, 0}, {2064, 1, 19, 12, 0, 0}},
    {19.0 + 11646 / 86400.0, 2064, 2147483647, {2064, 1, 19, 3, 14, 6}, {2064, 1, 19, 12, 0, 0}},
    {384.0, 2063, 2147472001, {2064, 1, 19, 0, 0, 0}, {2064, 1, 19, 12, 0, 0}},
    {347.999994, 1927, -2147472001, {1927, 12, 13, 23, 59, 59}, {1927, 12, 13, 12, 0, 0}},
    {347.0 + 74752 / 86400.0, 1927, -2147483647 - 1, {1927, 12, 13, 20, 45, 52},
     {1927, 12, 13, 12, 0, 0}},
    {712.999994, 1926, -2147472001, {1927, 12, 13, 23, 59, 59}, {1927, 12, 13, 12, 0, 0}},
};

TEST(YearDayTime, ToSeconds)
{
    std::tm *area = getDateFromSecondsSince1996(0);
    for (const auto &row : kYearDayRows) {
        SCOPED_TRACE(testing::Message() << row.dayOfYear << " of " << row.year);
        // The noon of day `whole`, from the C library: 1 January's midnight
        // plus (whole - 1) days and 12 hours.
        const auto whole = static_cast<std::int64_t>(row.dayOfYear);
        const std::tm noon =
            libcDateOf(libcMidnightOf(row.year, 1, 1) + (whole - 1) * 86400 + 43200);

        const YearDayTime yd{row.dayOfYear, row.year};
        getDateFromSecondsSince1996(0);
        EXPECT_EQ(cvtToSec1996_yd(&yd), row.secs);
        EXPECT_EQ(yd.dayOfYear, row.dayOfYear) << "the record given must not change";
        EXPECT_EQ(utcOf(*area), row.noon);
        EXPECT_EQ(dateMismatch(*area, noon), "");

        getDateFromSecondsSince1996(0);
        EXPECT_EQ(cvtToSec1996_yd_0(row.year, row.dayOfYear), row.secs);
        EXPECT_EQ(utcOf(*area), row.noon);
        EXPECT_EQ(dateMismatch(*area, noon), "");

        EXPECT_EQ(utcOf(cvtFromSec1996(row.secs)), row.utc);
    }
}

// Every day of every year of the defined range, and the days just outside
// each year (day 0, days past its end), against the C library: the result is
// the midnight of the noon's date plus the rounded second of the day, and
// the shared area holds that noon.
TEST(YearDayTime, EveryDayAgainstTheCLibrary)
{
    const std::tm *area = getDateFromSecondsSince1996(0);
    int failures = 0;
    for (int year = 1970; year <= 2038 && failures < 10; ++year) {
        for (int whole = 0; whole <= 800 && failures < 10; whole += whole < 370 ? 1 : 361) {
            const std::int64_t noonSecs =
                libcMidnightOf(year, 1, 1) + (whole - 1) * std::int64_t{86400} + 43200;
            if (noonSecs < kFirstSecond || noonSecs > kLastSecond - 86400) {
                continue;
            }
            const std::tm noon = libcDateOf(noonSecs);
            const std::int64_t want =
                libcMidnightOf(noon.tm_year + 1900, noon.tm_mon + 1, noon.tm_mday) + 21600;
            // Alternate the two forms, so both take both paths.
            const double dayOfYear = whole + 0.25;
            const YearDayTime yd{dayOfYear, year};
            const std::int32_t got = (whole + year) % 2 == 0 ? cvtToSec1996_yd(&yd)
                                                             : cvtToSec1996_yd_0(year, dayOfYear);
            const std::string problems = dateMismatch(*area, noon);
            if (got != want || !problems.empty()) {
                ADD_FAILURE() << "day " << dayOfYear << " of " << year << ": " << got << " (want "
                              << want << ")" << problems;
                ++failures;
            }
        }
    }
}

// Values far outside the defined range give results of the implementer's
// choosing; those results are defined, and checked here against a plain
// day count of the proleptic Gregorian calendar and the C library's 64-bit
// gmtime_r. The extreme epoch seconds are walked with every second of the
// first and the last day of the 32-bit scale in range_walk_test.cpp.

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days from 1970-01-01 to a date (month 1-12) of the proleptic Gregorian
// calendar, counted in eras of 400 years that begin on 1 March.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// UTC seconds since 1996-01-01 00:00:00, without leap seconds, of 00:00:00
// of day `day` of month `month0` (counted from 0) of `year`, month and day
// carried into the year as mktime does.
std::int64_t linearMidnightOf(std::int64_t year, std::int64_t month0, std::int64_t day)
{
    const std::int64_t carried = floorDiv(month0, 12);
    return (daysFromCivil(year + carried, month0 - carried * 12 + 1, 1) + day - 1) * 86400
           - kUnixAt1996;
}

// Epoch seconds of a linear count: the leap second counts from 1997-07-01 on.
std::int64_t withLeapSecond(std::int64_t linear)
{
    return linear >= kLeapSecond ? linear + 1 : linear;
}

// The low 32 bits, as a signed value.
std::int32_t wrap32(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// The calendar and day-of-year forms hand their year to the broken-down
// record's 32-bit years-since-1900 field, where year - 1900 wraps.
std::int64_t recordYear(std::int32_t year)
{
    return std::int64_t{wrap32(std::int64_t{year} - 1900)} + 1900;
}

constexpr std::int32_t kLo = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHi = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kExtremes[] = {kLo, kLo + 1, -1, 0, 1, kHi - 1, kHi};

// A day number names the date (day - 1) days after 1996-01-01, however far.
TEST(TimeScale, ExtremeDayNumbersGiveTheirDates)
{
    for (const std::int32_t day : kExtremes) {
        SCOPED_TRACE(day);
        const auto unix = static_cast<std::time_t>((std::int64_t{day} - 1) * 86400 + kUnixAt1996);
        std::tm want{};
        ASSERT_NE(gmtime_r(&unix, &want), nullptr);
        EXPECT_EQ(dateMismatch(*getDateFromDay1996(day), want), "");
    }
}

// A calendar record's date is counted in full and its time of day added,
// as counted, in wrapping 32-bit arithmetic; its month less 1 wraps too.
// The broken-down form counts every field, time of day included, in full
// and wraps the total; the record then holds the reference date.
TEST(TimeScale, ExtremeCalendarFieldsWrapTheirCount)
{
    const auto calendar = [](std::int32_t year, std::int32_t month, std::int32_t day,
                             std::int32_t hour, std::int32_t minute, std::int32_t second) {
        const std::int64_t midnight =
            withLeapSecond(linearMidnightOf(recordYear(year), wrap32(std::int64_t{month} - 1), day));
        return wrap32(midnight + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second);
    };
    for (const std::int32_t v : kExtremes) {
        for (const std::int32_t w : kExtremes) {
            SCOPED_TRACE(testing::Message() << v << ", " << w);
            EXPECT_EQ(cvtToSec1996_0(v, w, v, w, v, w), calendar(v, w, v, w, v, w));
            EXPECT_EQ(cvtToSec1996_0(w, v, w, v, w, v), calendar(w, v, w, v, w, v));

            std::tm date = tmOf(0, 1, 1, 0, 0, 0);
            date.tm_year = v;
            date.tm_mon = w;
            date.tm_mday = v;
            date.tm_hour = w;
            date.tm_min = v;
            date.tm_sec = w;
            const std::int64_t linear = linearMidnightOf(std::int64_t{v} + 1900, w, v)
                                        + std::int64_t{w} * 3600 + std::int64_t{v} * 60 + w;
            EXPECT_EQ(getSecondsSince1996FromDate(&date), wrap32(withLeapSecond(linear)));
            EXPECT_EQ(utcOf(date), (Utc{1996, 1, 1, 0, 0, 0}));
        }
    }
}

// A day of year is cut to a whole day and a second of the day, each
// truncated toward zero and held at the 32-bit limits (not a number counts
// as 0); the result is the midnight of that day of the year, counted in
// full, plus that second, wrapped. The shared area holds the day's noon, or
// the noon wrapped onto the scale where its year is beyond the record's.
TEST(TimeScale, ExtremeDaysOfYearAreCutAndWrapped)
{
    struct Cut {
        double dayOfYear;
        std::int32_t whole;
        std::int32_t secondOfDay;
    };
    const Cut cuts[] = {
        {std::nan(""), 0, 0},
        {std::numeric_limits<double>::infinity(), kHi, kHi},
        {-std::numeric_limits<double>::infinity(), kLo, kLo},
        {1e300, kHi, kHi},
        {-1e300, kLo, kLo},
        {2147483648.0, kHi, 86400},
        {-2147483649.0, kLo, -86399},
        {-0.5, 0, -43199},
        {-366.25, -366, -21599},
        {99999.999, 99999, 86314},
    };
    const std::tm *area = getDateFromSecondsSince1996(0);
    for (const Cut &cut : cuts) {
        for (const std::int32_t year : kExtremes) {
            SCOPED_TRACE(testing::Message() << cut.dayOfYear << " of " << year);
            const std::int64_t midnight =
                withLeapSecond(linearMidnightOf(recordYear(year), 0, cut.whole));
            const std::int32_t want = wrap32(midnight + cut.secondOfDay);
            const std::int64_t noon = withLeapSecond(linearMidnightOf(recordYear(year), 0, 1))
                                      + (std::int64_t{cut.whole} - 1) * 86400 + 43200;
            const auto unixNoon =
                static_cast<std::time_t>(noon + kUnixAt1996 - (noon >= kLeapSecond ? 1 : 0));
            std::tm noonDate{};
            if (gmtime_r(&unixNoon, &noonDate) == nullptr) {
                noonDate = libcDateOf(wrap32(noon));
            }

            getDateFromSecondsSince1996(0);
            EXPECT_EQ(cvtToSec1996_yd_0(year, cut.dayOfYear), want);
            EXPECT_EQ(dateMismatch(*area, noonDate), "");
            getDateFromSecondsSince1996(0);
            const YearDayTime yearDay{cut.dayOfYear, year};
            EXPECT_EQ(cvtToSec1996_yd(&yearDay), want);
            EXPECT_EQ(dateMismatch(*area, noonDate), "");
        }
    }
}

}  // namespace
