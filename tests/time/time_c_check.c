/* A C program that includes the time header and calls every time function
 * through liborv.a. Exits 0 when each gives its known value. */
#include <stdio.h>

#include "orv/orv_time.h"

static int failures;

/* Counts a failure and carries on, so one run reports every wrong result; main turns the count
   into the exit status. */
static void expect(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "time_c_check: wrong result of %s\n", what);
        ++failures;
    }
}

int main(void)
{
    struct tm *date = getDateFromSecondsSince1996(47260800);
    expect(date->tm_year == 97 && date->tm_mon == 5 && date->tm_mday == 30 &&
               date->tm_hour == 23 && date->tm_min == 59 && date->tm_sec == 59,
           "getDateFromSecondsSince1996");
    /* The leap second 47260800 reads as 23:59:59, so converting its date back gives one second
       less. The call also resets the record to 1996-01-01, so date must be refilled before its
       fields are read again. */
    expect(getSecondsSince1996FromDate(date) == 47260799, "getSecondsSince1996FromDate");
    /* 602 days of 86400 seconds plus the leap second make 52012801, the midnight that opens day
       603. */
    expect(getDay1996FromSecondsSince1996(52012801) == 603, "getDay1996FromSecondsSince1996");
    date = getDateFromDay1996(548);
    expect(date->tm_year == 97 && date->tm_mon == 6 && date->tm_mday == 1 && date->tm_hour == 0,
           "getDateFromDay1996");

    CalendarTime calendar = cvtFromSec1996(52069705);
    expect(calendar.year == 1997 && calendar.month == 8 && calendar.day == 25 &&
               calendar.hour == 15 && calendar.minute == 48 && calendar.second == 24,
           "cvtFromSec1996");
    expect(cvtToSec1996(&calendar) == 52069705, "cvtToSec1996");
    expect(cvtToSec1996_0(1997, 8, 25, 0, 0, 0) == 52012801, "cvtToSec1996_0");

    /* Half of 1 January gives 1 + 43200 / 86400 = 1.5, which a double holds exactly. */
    YearDayTime yearDay = cvtFromSec1996_yd(43200);
    expect(yearDay.dayOfYear == 1.5 && yearDay.year == 1996, "cvtFromSec1996_yd");
    expect(cvtToSec1996_yd(&yearDay) == 43200, "cvtToSec1996_yd");
    expect(cvtToSec1996_yd_0(1997, 237.0) == 52012801, "cvtToSec1996_yd_0");

    expect(leapSecondsSince1996[0] == 47260801 && leapSecondsSince1996[1] == 0,
           "leapSecondsSince1996");
    return failures == 0 ? 0 : 1;
}
