// Epoch seconds to day number (day 1 is 1996-01-01).
#include "orv/orv_time.h"

#include <cstdint>

#include "civil.hpp"

extern "C" int32_t getDay1996FromSecondsSince1996(int32_t secs)
{
    struct tm *date = getDateFromSecondsSince1996(secs);
    date->tm_hour = 0;
    date->tm_min = 0;
    date->tm_sec = 0;
    // Epoch second of the date's midnight, leap seconds counted. It lies 0
    // to 86400 seconds before secs; on the first day of the 32-bit scale
    // (1927-12-13) it lies below the scale and wraps, so it is taken back
    // from secs by that difference modulo 2^32, where it is exact.
    const auto intoDay =
        static_cast<std::uint32_t>(orv::civil::wrapSub(secs, getSecondsSince1996FromDate(date)));
    const std::int64_t midnight = std::int64_t{secs} - intoDay;

    // The day is the first one whose noon (43200 + 86400 (day - 1)) is not
    // before the midnight; the half-day margin absorbs the leap seconds.
    // Every time before 1996-01-02 gives day 1.
    constexpr std::int64_t firstNoon = 43200;
    constexpr std::int64_t secondsPerDay = 86400;
    if (midnight <= firstNoon) {
        return 1;
    }
    return static_cast<int32_t>(1 + (midnight - firstNoon + secondsPerDay - 1) / secondsPerDay);
}
