// Epoch seconds to day number (day 1 is 1996-01-01).
#include "orv/orv_time.h"

#include <cstdint>

extern "C" int32_t getDay1996FromSecondsSince1996(int32_t secs)
{
    struct tm *date = getDateFromSecondsSince1996(secs);
    date->tm_hour = 0;
    date->tm_min = 0;
    date->tm_sec = 0;
    // Epoch second of the date's midnight, leap seconds counted.
    const std::int64_t midnight = getSecondsSince1996FromDate(date);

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
