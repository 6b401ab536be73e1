// Epoch seconds to a calendar record.
#include "orv/orv_time.h"

// The fields are copied out of the shared result area, so the returned record survives later calls
// that overwrite that area.
extern "C" CalendarTime cvtFromSec1996(int32_t secs)
{
    const struct tm *date = getDateFromSecondsSince1996(secs);
    CalendarTime result;
    result.year = date->tm_year + 1900;
    result.month = date->tm_mon + 1;
    result.day = date->tm_mday;
    result.hour = date->tm_hour;
    result.minute = date->tm_min;
    result.second = date->tm_sec;
    return result;
}
