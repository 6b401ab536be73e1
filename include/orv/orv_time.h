/* Mission time scale: epoch seconds since 1996-01-01 00:00:00 UTC, leap
 * seconds counted, and the conversions to and from broken-down UTC time,
 * calendar records, day numbers and year/day-of-year forms. */
#ifndef ORV_TIME_H
#define ORV_TIME_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A UTC date and time of day. */
typedef struct CalendarTime {
    int32_t year;   /* full year, as 1997 */
    int32_t month;  /* 1 to 12 */
    int32_t day;    /* day of month, 1 to 31 */
    int32_t hour;
    int32_t minute;
    int32_t second;
} CalendarTime;

/* A fractional day of year (1.0 is 1 January 00:00:00) and its year. */
typedef struct YearDayTime {
    double dayOfYear;
    int32_t year;
} YearDayTime;

/* Epoch seconds of 00:00:00 UTC of each day that follows an inserted leap
 * second, ascending, ended by 0. Room for 19 entries and the terminator. */
#define LEAP_SECONDS_TABLE_SIZE 20
extern const int32_t leapSecondsSince1996[LEAP_SECONDS_TABLE_SIZE];

/* Broken-down UTC time of epoch seconds; the result lives in one static
 * area that the next date call overwrites. The area always reads as UTC:
 * daylight flag 0 and, where struct tm has them, zone "GMT" and offset 0. */
struct tm *getDateFromSecondsSince1996(int32_t secs);
/* Epoch seconds of a broken-down time, normalised as mktime does; the
 * record is overwritten. */
int32_t getSecondsSince1996FromDate(struct tm *date);
/* Day number (1 for 1996-01-01) of epoch seconds. */
int32_t getDay1996FromSecondsSince1996(int32_t secs);
/* Broken-down date of a day number at 00:00:00, in the shared static area. */
struct tm *getDateFromDay1996(int32_t day);

/* These two leave the broken-down time of epoch seconds in the shared
 * area. */
CalendarTime cvtFromSec1996(int32_t secs);
YearDayTime cvtFromSec1996_yd(int32_t secs);
int32_t cvtToSec1996(const CalendarTime *calendar);
int32_t cvtToSec1996_0(int32_t year, int32_t month, int32_t day,
                       int32_t hour, int32_t minute, int32_t second);
/* These two leave the noon of the whole day of year in the shared area
 * (11:59:59 once a leap second has passed since 1 January); for a year so
 * far away that its years since 1900 do not fit the area's int field, that
 * noon wrapped onto the 32-bit scale. */
int32_t cvtToSec1996_yd(const YearDayTime *yearDay);
int32_t cvtToSec1996_yd_0(int32_t year, double dayOfYear);

#ifdef __cplusplus
}
#endif

#endif
