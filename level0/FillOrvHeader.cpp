// Writes the sync pattern and the time fields of a GSE record from the
// spacecraft clock of the block that the record carries.
#include <stdint.h>

#include "orv/level0.h"
#include "orv/orv_time.h"
#include "orv/time_tagging.h"

namespace {

// Record offsets of the bytes written here.
constexpr unsigned kDddMarker = GSE_DDD_HEADER_OFFSET + 4;
constexpr unsigned kDddDayHundreds = GSE_DDD_HEADER_OFFSET + 10;
constexpr unsigned kDddDayTensUnits = GSE_DDD_HEADER_OFFSET + 11;
constexpr unsigned kDddTimeOfDay = GSE_DDD_HEADER_OFFSET + 12;  // 3 bytes
constexpr unsigned kDddYearHigh = GSE_DDD_HEADER_OFFSET + 16;
constexpr unsigned kDddYearLow = GSE_DDD_HEADER_OFFSET + 17;
constexpr unsigned kAggregationMarker = GSE_HEADER_AGGREGATION_OFFSET + 18;
constexpr unsigned kAggregationDays = GSE_HEADER_AGGREGATION_OFFSET + 22;    // 2 bytes
constexpr unsigned kAggregationMillis = GSE_HEADER_AGGREGATION_OFFSET + 24;  // 4 bytes

constexpr unsigned char kSyncPattern[4] = {0xFE, 0x6B, 0x28, 0x40};
constexpr unsigned char kMarker = 92;

// Day of 1996-01-01 counted from 1958-01-01 (day 0), less one, so that day
// of year d of 1996 is d + kDaysBefore1996.
constexpr uint32_t kDaysBefore1996 = 13878;

// Days from 1 January 1996 to 1 January of the given year, adding 366 for
// every year divisible by 4 and 365 for the others; none for 1996 or before.
uint32_t daysFrom1996(int32_t year)
{
    if (year <= 1996)
        return 0;
    const uint32_t years = static_cast<uint32_t>(year) - 1996u;
    // Years divisible by 4 among 1996 .. year - 1 (1996 = 4 x 499).
    const uint32_t leapYears = (static_cast<uint32_t>(year) - 1u) / 4u - 498u;
    return years * 365u + leapYears;
}

// Whole day of year of a fractional day of year, fraction discarded; 0 for a
// value that no unsigned day can hold.
uint32_t wholeDay(double dayOfYear)
{
    if (!(dayOfYear >= 0.0 && dayOfYear < 4294967296.0))
        return 0;
    return static_cast<uint32_t>(dayOfYear);
}

unsigned char byteOf(uint32_t value, unsigned shift)
{
    return static_cast<unsigned char>((value >> shift) & 0xFFu);
}

} // namespace

void FillOrvHeader(unsigned char *record)
{
    for (unsigned i = 0; i < sizeof kSyncPattern; ++i)
        record[GSE_SYNC_OFFSET + i] = kSyncPattern[i];

    PacketHeader packet;
    UnpackPacketHeader(record + GSE_PACKET_HEADER_OFFSET, &packet);
    uint32_t seconds;
    uint32_t micros;
    OrvEpochTime(packet.packetSecondaryHeader, &seconds, &micros);

    // The time functions take epoch seconds as signed 32-bit values; seconds
    // of 2^31 and more wrap to negative values there.
    const CalendarTime utc = cvtFromSec1996(static_cast<int32_t>(seconds));

    // Milliseconds of the day, the sub-millisecond part dropped, and the
    // time of day in 10-millisecond units.
    const uint32_t secondOfDay = 3600u * static_cast<uint32_t>(utc.hour)
                                 + 60u * static_cast<uint32_t>(utc.minute)
                                 + static_cast<uint32_t>(utc.second);
    const uint32_t millis = 1000u * secondOfDay + micros / 1000u;
    const uint32_t tenMillis = millis / 10u;

    // Day of year and year, taken at noon of the date.
    const CalendarTime noon = {utc.year, utc.month, utc.day, 12, 0, 0};
    const YearDayTime yearDay = cvtFromSec1996_yd(cvtToSec1996(&noon));
    const uint32_t day = wholeDay(yearDay.dayOfYear);
    const uint32_t year = static_cast<uint32_t>(yearDay.year);

    const uint32_t daysSince1958 = day + kDaysBefore1996 + daysFrom1996(yearDay.year);

    // DDD header: BCD day of year and year, 24-bit time of day.
    record[kDddMarker] = kMarker;
    record[kDddDayHundreds] = static_cast<unsigned char>(day / 100u);
    record[kDddDayTensUnits] = static_cast<unsigned char>(16u * ((day % 100u) / 10u) + day % 10u);
    record[kDddTimeOfDay + 0] = byteOf(tenMillis, 16);
    record[kDddTimeOfDay + 1] = byteOf(tenMillis, 8);
    record[kDddTimeOfDay + 2] = byteOf(tenMillis, 0);
    record[kDddYearHigh] = static_cast<unsigned char>(16u * (year / 1000u) + (year / 100u) % 10u);
    record[kDddYearLow] = static_cast<unsigned char>(16u * ((year / 10u) % 10u) + year % 10u);

    // Header aggregation: day count since 1958-01-01 and milliseconds of day.
    record[kAggregationMarker] = kMarker;
    record[kAggregationDays + 0] = byteOf(daysSince1958, 8);
    record[kAggregationDays + 1] = byteOf(daysSince1958, 0);
    record[kAggregationMillis + 0] = byteOf(millis, 24);
    record[kAggregationMillis + 1] = byteOf(millis, 16);
    record[kAggregationMillis + 2] = byteOf(millis, 8);
    record[kAggregationMillis + 3] = byteOf(millis, 0);
}
