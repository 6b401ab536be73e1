// Year and fractional day of year to epoch seconds.
#include "orv/orv_time.h"

extern "C" int32_t cvtToSec1996_yd_0(int32_t year, double dayOfYear)
{
    YearDayTime yearDay;
    yearDay.dayOfYear = dayOfYear;
    yearDay.year = year;
    return cvtToSec1996_yd(&yearDay);
}
