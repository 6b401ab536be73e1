// The conversions sampled over the whole defined range, checked against the
// C library's own UTC conversions (gmtime_r, timegm) with the one leap
// second applied, and the there-and-back rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <sstream>
#include <string>

#include "orv/orv_time.h"
#include "time_test_util.hpp"

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Every mismatch for one epoch second, as text; empty when all agree.
std::string mismatches(std::int32_t secs)
{
    std::ostringstream out;
    const bool leap = secs == kLeapSecond;
    // From the leap second on, one second less of UTC has passed.
    const std::int64_t unix = std::int64_t{secs} + kUnixAt1996 - (secs >= kLeapSecond ? 1 : 0);
    const std::time_t unixTime = static_cast<std::time_t>(unix);
    std::tm want{};
    gmtime_r(&unixTime, &want);
    const Utc wantUtc = utcOf(want);

    const std::tm *area = getDateFromSecondsSince1996(secs);
    const std::tm got = *area;
    if (const std::string problems = dateMismatch(got, want); !problems.empty()) {
        out << " date" << problems << ";";
    }
    const std::int32_t backWant = leap ? kLeapSecond - 1 : secs;
    const std::int32_t back = getSecondsSince1996FromDate(getDateFromSecondsSince1996(secs));
    if (back != backWant) {
        out << " date there and back " << back << ";";
    }

    const std::int32_t dayWant = static_cast<std::int32_t>(floorDiv(unix, 86400) - 9496 + 1);
    const std::int32_t day = getDay1996FromSecondsSince1996(secs);
    if (day != std::max(dayWant, 1)) {
        out << " day number " << day << " (want " << std::max(dayWant, 1) << ");";
    }
    std::tm wantMidnight = want;
    wantMidnight.tm_hour = wantMidnight.tm_min = wantMidnight.tm_sec = 0;
    const std::tm dayDate = *getDateFromDay1996(dayWant);
    if (const std::string problems = dateMismatch(dayDate, wantMidnight); !problems.empty()) {
        out << " date of day " << dayWant << problems << ";";
    }

    const CalendarTime calendar = cvtFromSec1996(secs);
    const Utc calendarUtc{calendar.year, calendar.month, calendar.day,
                          calendar.hour, calendar.minute, calendar.second};
    if (calendarUtc != wantUtc) {
        out << " calendar " << calendarUtc << ";";
    }
    const std::int32_t calendarBack = cvtToSec1996(&calendar);
    if (calendarBack != backWant) {
        out << " calendar there and back " << calendarBack << ";";
    }

    const YearDayTime yd = cvtFromSec1996_yd(secs);
    const int secondOfDay = want.tm_hour * 3600 + want.tm_min * 60 + want.tm_sec;
    const double dayOfYearWant = leap ? 182.0 : want.tm_yday + 1 + secondOfDay / 86400.0;
    if (yd.dayOfYear != dayOfYearWant || yd.year != wantUtc.year) {
        out.precision(17);
        out << " day of year " << yd.dayOfYear << " of " << yd.year << " (want " << dayOfYearWant
            << ");";
    }
    const std::int32_t ydBack = cvtToSec1996_yd(&yd);
    if (ydBack != (leap ? kLeapSecond + 1 : secs)) {
        out << " day of year there and back " << ydBack << ";";
    }
    // The shared area holds the noon of the day: 1 January's midnight plus
    // (day - 1) days and 12 hours.
    const auto whole = static_cast<std::int64_t>(yd.dayOfYear);
    const std::tm noon = libcDateOf(libcMidnightOf(yd.year, 1, 1) + (whole - 1) * 86400 + 43200);
    if (const std::string problems = dateMismatch(*area, noon); !problems.empty()) {
        out << " area after the day of year there and back" << problems << ";";
    }
    return out.str();
}

// Checks every second of [first, last] with the given stride, and last.
void walk(std::int64_t first, std::int64_t last, std::int64_t stride = 1)
{
    int failures = 0;
    auto check = [&](std::int64_t s) {
        const std::string problems = mismatches(static_cast<std::int32_t>(s));
        if (!problems.empty()) {
            ADD_FAILURE() << "epoch second " << s << ":" << problems;
            ++failures;
        }
    };
    for (std::int64_t s = first; s <= last && failures < 10; s += stride) {
        check(s);
    }
    check(last);
}

// Epoch second of 00:00:00 UTC on 1 January of a year.
std::int64_t newYear(int year)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mday = 1;
    const std::int64_t linear = timegm(&t) - kUnixAt1996;
    return linear >= kLeapSecond ? linear + 1 : linear;
}

TEST(RangeWalk, StrideOverWholeRange)
{
    walk(kFirstSecond, kLastSecond, 4999);
}

TEST(RangeWalk, EverySecondAroundTheLeapSecond)
{
    walk(kLeapSecond - 86400, kLeapSecond + 86400);
}

TEST(RangeWalk, EverySecondAroundEachNewYear)
{
    for (int year = 1970; year <= 2038; ++year) {
        SCOPED_TRACE(year);
        const std::int64_t midnight = newYear(year);
        walk(std::max<std::int64_t>(midnight - 1800, kFirstSecond),
             std::min<std::int64_t>(midnight + 1800, kLastSecond));
    }
}

TEST(RangeWalk, EverySecondAtTheRangeEnds)
{
    walk(kFirstSecond, kFirstSecond + 86400);
    walk(kLastSecond - 86400, kLastSecond);
}

// Beyond the defined range, every second of the first and the last day of
// the 32-bit scale: 1927-12-13 from 20:45:52 on, whose midnight lies below
// the scale, and 2064-01-19 up to 03:14:06, whose noon lies above it; each
// converts as any other day does.
TEST(RangeWalk, EverySecondOfTheEndDaysOfThe32BitScale)
{
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    walk(lo, lo + 86400);
    walk(hi - 86400, hi);
}

}  // namespace
