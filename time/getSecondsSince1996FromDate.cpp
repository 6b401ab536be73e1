// Broken-down UTC time to epoch seconds.
#include "orv/orv_time.h"

#include "civil.hpp"

extern "C" int32_t getSecondsSince1996FromDate(struct tm *date)
{
    using namespace orv::civil;
    // UTC seconds from 1996-01-01 00:00:00 to the date, its fields carried
    // into one another as mktime does, without leap seconds.
    std::int64_t s = linearSeconds(*date) - kUnixSecondsAt1996;

    // The record is reused for the reference date 1996-01-01 00:00:00
    // (a Monday), as the callers expect it to be overwritten.
    *date = std::tm{};
    date->tm_mday = 1;
    date->tm_year = 96;
    date->tm_wday = 1;

    // Count the leap seconds up to the date. A time written in the leap
    // second (23:59:60) has already carried into the next midnight.
    for (int i = 0; i < LEAP_SECONDS_TABLE_SIZE && leapSecondsSince1996[i] > 0; ++i) {
        if (s < std::int64_t{leapSecondsSince1996[i]} - 1) {
            break;
        }
        ++s;
    }
    // Dates beyond the 32-bit scale wrap around.
    return static_cast<int32_t>(s);
}
