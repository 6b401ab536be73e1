// Broken-down UTC time to epoch seconds.
#include "orv/orv_time.h"

#include "civil.hpp"

extern "C" int32_t getSecondsSince1996FromDate(struct tm *date)
{
    using namespace orv::civil;
    // UTC seconds from 1996-01-01 00:00:00 to the date, its fields carried
    // into one another as mktime does, without leap seconds.
    const std::int64_t linear = linearSeconds(*date) - kUnixSecondsAt1996;

    // The record is reused for the reference date 1996-01-01 00:00:00 UTC
    // (a Monday), as the callers expect it to be overwritten; it may be the
    // shared result area, which always reads as UTC.
    *date = std::tm{};
    date->tm_mday = 1;
    date->tm_year = 96;
    date->tm_wday = 1;
    markUtc(*date);

    // Dates beyond the 32-bit scale wrap around.
    return static_cast<int32_t>(countLeapSeconds(linear));
}
