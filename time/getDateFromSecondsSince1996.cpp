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
    // Take one second off for every leap second reached: the leap second and
    // the second before it both read as 23:59:59.
    breakDown(std::int64_t{secs} + kUnixSecondsAt1996 - leapSecondsReached(secs), sharedDate);
    return &sharedDate;
}
