// Epoch seconds, broken-down UTC time and day numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "orv/orv_time.h"
#include "time_test_util.hpp"

namespace {

struct SecondsRow {
    std::int32_t secs;
    Utc utc;
    std::int32_t day;
};

constexpr SecondsRow kSecondsRows[] = {
    {-86400, {1995, 12, 31, 0, 0, 0}, 1},
    {-1, {1995, 12, 31, 23, 59, 59}, 1},
    {0, {1996, 1, 1, 0, 0, 0}, 1},
    {86399, {1996, 1, 1, 23, 59, 59}, 1},
    {86400, {1996, 1, 2, 0, 0, 0}, 2},
    {47174400, {1997, 6, 30, 0, 0, 0}, 547},
    {47260799, {1997, 6, 30, 23, 59, 59}, 547},
    {47260800, {1997, 6, 30, 23, 59, 59}, 547},  // the leap second
    {47260801, {1997, 7, 1, 0, 0, 0}, 548},
    {47260802, {1997, 7, 1, 0, 0, 1}, 548},
    {47347200, {1997, 7, 1, 23, 59, 59}, 548},
    {47347201, {1997, 7, 2, 0, 0, 0}, 549},
    {52012801, {1997, 8, 25, 0, 0, 0}, 603},
};

TEST(EpochSeconds, ToDateAndDayNumber)
{
    for (const auto &row : kSecondsRows) {
        SCOPED_TRACE(row.secs);
        const std::tm *date = getDateFromSecondsSince1996(row.secs);
        EXPECT_EQ(utcOf(*date), row.utc);
        EXPECT_EQ(date->tm_isdst, 0);
        EXPECT_EQ(getDay1996FromSecondsSince1996(row.secs), row.day);
    }
}

struct DateRow {
    Utc given;  // fields as given, possibly out of range
    std::int32_t secs;
};

constexpr DateRow kDateRows[] = {
    {{1996, 1, 1, 0, 0, 0}, 0},
    {{1995, 12, 31, 23, 59, 59}, -1},
    {{1997, 6, 30, 23, 59, 59}, 47260799},
    {{1997, 6, 30, 23, 59, 60}, 47260801},
    {{1997, 7, 1, 0, 0, 0}, 47260801},
    {{1997, 7, 1, 0, 0, 1}, 47260802},
    {{1997, 7, 0, 0, 0, 0}, 47174400},
    {{1997, 13, 1, 0, 0, 0}, 63158401},  // month 12 counted from 0
    {{1997, 8, 25, 0, 0, 0}, 52012801},
};

TEST(EpochSeconds, FromDate)
{
    for (const auto &row : kDateRows) {
        SCOPED_TRACE(testing::Message() << row.given);
        const Utc &g = row.given;
        std::tm date = tmOf(g.year, g.month, g.day, g.hour, g.minute, g.second);
        EXPECT_EQ(getSecondsSince1996FromDate(&date), row.secs);
    }
}

// Out-of-range fields carry as the C library's own normalisation (timegm,
// the UTC twin of mktime) does; the leap second is then counted from
// 1997-07-01 on.
TEST(EpochSeconds, FromDateNormalisesLikeTheCLibrary)
{
    const std::tm cases[] = {
        tmOf(1996, 1, 1, 0, 0, -1),
        tmOf(1996, 1, 1, 0, 0, 86400 * 500 + 17),
        tmOf(1997, 1, 1, 0, -525600, 0),
        tmOf(1997, 1, 1, -48, 0, 0),
        tmOf(1997, 1, 400, 0, 0, 0),
        tmOf(1997, 1, -400, 0, 0, 0),
        tmOf(1997, 0, 1, 0, 0, 0),
        tmOf(1997, -25, 31, 0, 0, 0),
        tmOf(1997, 30, 31, 0, 0, 0),
        tmOf(2000, 2, 30, 0, 0, 0),
        tmOf(2037, 2, 29, 0, 0, 0),
        tmOf(1997, 6, 30, 23, 60, 0),
        tmOf(1997, 6, 31, 0, 0, 0),
        tmOf(1997, 7, 1, 0, 0, -1),
        tmOf(1980, 14, -3, 27, -61, 3601),
        tmOf(2037, 12, 31, 48, 0, 0),
    };
    for (const std::tm &given : cases) {
        SCOPED_TRACE(testing::Message() << utcOf(given));
        std::tm copy = given;
        const std::int64_t linear = timegm(&copy) - kUnixAt1996;
        const std::int64_t expected = linear >= kLeapSecond ? linear + 1 : linear;
        std::tm date = given;
        EXPECT_EQ(getSecondsSince1996FromDate(&date), expected);
    }
}

TEST(EpochSeconds, DayNumberToDate)
{
    const struct {
        std::int32_t day;
        Utc utc;
    } rows[] = {
        {-1, {1995, 12, 30, 0, 0, 0}},  {0, {1995, 12, 31, 0, 0, 0}},
        {1, {1996, 1, 1, 0, 0, 0}},     {366, {1996, 12, 31, 0, 0, 0}},
        {367, {1997, 1, 1, 0, 0, 0}},   {547, {1997, 6, 30, 0, 0, 0}},
        {548, {1997, 7, 1, 0, 0, 0}},   {603, {1997, 8, 25, 0, 0, 0}},
        {-9495, {1970, 1, 1, 0, 0, 0}}, {15359, {2038, 1, 18, 0, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.day);
        const std::tm *date = getDateFromDay1996(row.day);
        EXPECT_EQ(utcOf(*date), row.utc);
        EXPECT_EQ(date->tm_isdst, 0);
    }
}

// The date functions hand out one static record that the next call
// overwrites; the record given to the reverse conversion may be that one.
TEST(EpochSeconds, SharedResultArea)
{
    std::tm *first = getDateFromSecondsSince1996(0);
    std::tm *second = getDateFromDay1996(548);
    ASSERT_EQ(first, second);
    EXPECT_EQ(utcOf(*first), (Utc{1997, 7, 1, 0, 0, 0}));
    getDateFromSecondsSince1996(-1);
    EXPECT_EQ(utcOf(*first), (Utc{1995, 12, 31, 23, 59, 59}));

    EXPECT_EQ(getSecondsSince1996FromDate(first), -1);
    // The record now holds the reference date, and no longer the caller's.
    EXPECT_EQ(utcOf(*first), (Utc{1996, 1, 1, 0, 0, 0}));

    // The day-number conversion goes through the shared record too.
    getDay1996FromSecondsSince1996(52012801);
    EXPECT_EQ(utcOf(*first), (Utc{1996, 1, 1, 0, 0, 0}));

    // So do the day-of-year conversions: they leave the date of the day's
    // noon there (a second before noon, the leap second having passed).
    getDateFromSecondsSince1996(0);
    EXPECT_EQ(cvtToSec1996_yd_0(1997, 237.25), 52034401);
    EXPECT_EQ(utcOf(*first), (Utc{1997, 8, 25, 11, 59, 59}));
    const YearDayTime yd{366.5, 1996};
    EXPECT_EQ(cvtToSec1996_yd(&yd), 31579200);
    EXPECT_EQ(utcOf(*first), (Utc{1996, 12, 31, 12, 0, 0}));
}

// Every function that fills the shared area marks it as UTC the way the C
// library's gmtime does (zone "GMT", offset 0), so strftime's %Z reads "GMT"
// whatever the host's zone (the suite runs under three).
TEST(EpochSeconds, SharedAreaReadsAsGmt)
{
    const std::time_t zero = 0;
    std::tm libc{};
    gmtime_r(&zero, &libc);
    ASSERT_STREQ(libc.tm_zone, "GMT");

    std::tm *area = getDateFromSecondsSince1996(0);
    const struct {
        const char *what;
        void (*fill)(std::tm *area);
    } fillers[] = {
        {"getDateFromSecondsSince1996", [](std::tm *) { getDateFromSecondsSince1996(52069705); }},
        {"getDateFromDay1996", [](std::tm *) { getDateFromDay1996(603); }},
        {"getDay1996FromSecondsSince1996",
         [](std::tm *) { getDay1996FromSecondsSince1996(52069705); }},
        {"getSecondsSince1996FromDate of the area",
         [](std::tm *a) { getSecondsSince1996FromDate(a); }},
        {"cvtFromSec1996", [](std::tm *) { cvtFromSec1996(52069705); }},
        {"cvtFromSec1996_yd", [](std::tm *) { cvtFromSec1996_yd(52069705); }},
        {"cvtToSec1996_yd, day of the year",
         [](std::tm *) {
             const YearDayTime yd{237.25, 1997};
             cvtToSec1996_yd(&yd);
         }},
        {"cvtToSec1996_yd, day past the year",
         [](std::tm *) {
             const YearDayTime yd{400.25, 1997};
             cvtToSec1996_yd(&yd);
         }},
        {"cvtToSec1996_yd_0, day of the year", [](std::tm *) { cvtToSec1996_yd_0(1997, 237.25); }},
        {"cvtToSec1996_yd_0, day 0", [](std::tm *) { cvtToSec1996_yd_0(1997, 0.25); }},
    };
    static const char kOtherZone[] = "XYZ";
    for (const auto &filler : fillers) {
        SCOPED_TRACE(filler.what);
        area->tm_zone = kOtherZone;
        area->tm_gmtoff = 3600;
        filler.fill(area);
        char zone[16] = "";
        ASSERT_GT(std::strftime(zone, sizeof zone, "%Z", area), 0u);
        EXPECT_STREQ(zone, "GMT");
        EXPECT_EQ(area->tm_gmtoff, 0);
    }
}

}  // namespace
