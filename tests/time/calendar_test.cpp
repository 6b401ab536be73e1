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
// choosing; they must still stay clear of undefined behaviour (the suite
// runs under the sanitizers) and of crashes.
TEST(TimeScale, ExtremeInputsStayDefined)
{
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    const std::int32_t ints[] = {lo, lo + 1, -1, 0, 1, hi - 1, hi};
    for (std::int32_t v : ints) {
        getDateFromSecondsSince1996(v);
        getDay1996FromSecondsSince1996(v);
        getDateFromDay1996(v);
        cvtFromSec1996(v);
        cvtFromSec1996_yd(v);
        for (std::int32_t w : ints) {
            cvtToSec1996_0(v, w, v, w, v, w);
            cvtToSec1996_0(w, v, w, v, w, v);
            std::tm date = tmOf(0, 1, 1, 0, 0, 0);
            date.tm_year = v;
            date.tm_mon = w;
            date.tm_mday = v;
            date.tm_hour = w;
            date.tm_min = v;
            date.tm_sec = w;
            getSecondsSince1996FromDate(&date);
        }
    }
    const double days[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300,
                           2147483648.0, -2147483649.0, -0.5, -366.25, 99999.999};
    for (double d : days) {
        for (std::int32_t y : ints) {
            cvtToSec1996_yd_0(y, d);
        }
    }
    SUCCEED();
}

}  // namespace
