// Epoch seconds to broken-down UTC time.
#include "orv/orv_time.h"

#include "civil.hpp"

namespace {
// The one result area shared by the date functions; every call overwrites it.
std::tm sharedDate;
}  // namespace

extern "C" struct tm *getDateFromSecondsSince1996(int32_t secs)
{
    using namespace orv::civil;
    const std::int64_t u = std::int64_t{secs} + kUnixSecondsAt1996;

    // Take one second off for every leap second reached. Entry L is the
    // midnight after a leap second, so from L - 1 on (the leap second
    // itself) the count moves: the leap second and the second before it
    // both read as 23:59:59. Every comparison uses u itself.
    std::int64_t passed = 0;
    for (int i = 0; i < LEAP_SECONDS_TABLE_SIZE && leapSecondsSince1996[i] > 0; ++i) {
        if (u <= std::int64_t{leapSecondsSince1996[i]} + kUnixSecondsAt1996 - 2) {
            break;
        }
        ++passed;
    }

    breakDown(u - passed, sharedDate);
    return &sharedDate;
}
