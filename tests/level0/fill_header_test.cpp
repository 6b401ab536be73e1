// Time tagging of a block and the filling of a GSE record's header fields.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "epoch_stub.hpp"
#include "orv/level0.h"
#include "orv/time_tagging.h"

namespace {

// Feeds chosen epoch values through the stubbed clock conversion and checks two levels:
// OrvEpochTime's split into whole seconds and microseconds, and the header bytes FillOrvHeader
// writes. For the latter, fill() resets the stub, builds a record with a clock reading in its
// block and runs the filler, and bytesAt picks the bytes to compare. The stub's globals are shared
// by the tests, so a reset has to come before the call being tested. The epoch counts seconds from
// 1996-01-01 and includes the leap second at the end of June 1997.
TEST(OrvEpochTime, TruncatesSecondsAndMicroseconds)
{
    struct Case {
        double epoch;
        uint32_t seconds;
        uint32_t microseconds;
    };
    const Case cases[] = {
        {69510897.789012, 69510897, 789011},  // the fraction lies just below .789012
        {12345.9999996, 12345, 999999},       // nothing carries into the seconds
        {0.0, 0, 0},
        {0.25, 0, 250000},
        {4294967295.5, 4294967295u, 500000},
    };
    for (const Case &c : cases) {
        epoch_stub::reset(c.epoch);
        // Starting at 1 makes an output that is never written fail in the cases that expect 0.
        uint32_t seconds = 1;
        uint32_t micros = 1;
        OrvEpochTime(7, &seconds, &micros);
        EXPECT_EQ(seconds, c.seconds) << c.epoch;
        EXPECT_EQ(micros, c.microseconds) << c.epoch;
        EXPECT_EQ(epoch_stub::calls, 1);
    }
}

TEST(OrvEpochTime, ClampsResultsOutsideTheUnsignedRange)
{
    struct Case {
        double epoch;
        uint32_t seconds;
        uint32_t microseconds;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Converting a double outside the range of uint32_t is undefined, so these must be caught
    // before the cast. Negative values and NaN give 0 and 0; from 2^32 up, the result sticks at
    // 4294967295 s and 999999 us, the largest representable time.
    const Case cases[] = {
        {-1.0, 0, 0},
        {-0.000001, 0, 0},
        {-inf, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {4294967296.0, 4294967295u, 999999},
        {1e300, 4294967295u, 999999},
        {inf, 4294967295u, 999999},
    };
    for (const Case &c : cases) {
        epoch_stub::reset(c.epoch);
        uint32_t seconds = 1;
        uint32_t micros = 1;
        OrvEpochTime(7, &seconds, &micros);
        EXPECT_EQ(seconds, c.seconds) << c.epoch;
        EXPECT_EQ(micros, c.microseconds) << c.epoch;
    }
}

TEST(OrvEpochTime, HandsTheReadingOverUnsignedAndExact)
{
    // Readings from 0x80000000 up would turn negative if they passed through a signed 32-bit int.
    // A double holds any 32-bit integer exactly, so plain equality is right.
    for (uint32_t reading : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        epoch_stub::reset(5.0);
        uint32_t seconds;
        uint32_t micros;
        OrvEpochTime(reading, &seconds, &micros);
        EXPECT_EQ(epoch_stub::lastReading, static_cast<double>(static_cast<uint64_t>(reading)));
    }
}

// Record offsets that the filler writes.
const std::vector<int> kWrittenOffsets = {0,  1,  2,  3,  8,  14, 15, 16, 17, 18,
                                          20, 21, 62, 66, 67, 68, 69, 70, 71};

// A record whose block holds the given clock reading; every other byte
// holds a pattern of its own.
std::vector<unsigned char> recordWithClock(uint32_t clock)
{
    std::vector<unsigned char> record(GSE_RECORD_SIZE);
    // The pattern gives neighbouring bytes different values, so a stray or shifted write is likely
    // to show.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<unsigned char>(i * 13 + 5);
    // The reading lies most significant byte first: 0x12345678 becomes 12 34 56 78 at offsets 140
    // to 143.
    record[140] = static_cast<unsigned char>(clock >> 24);
    record[141] = static_cast<unsigned char>(clock >> 16);
    record[142] = static_cast<unsigned char>(clock >> 8);
    record[143] = static_cast<unsigned char>(clock);
    return record;
}

std::vector<unsigned char> fill(double epoch, uint32_t clock = 0x12345678u)
{
    epoch_stub::reset(epoch);
    std::vector<unsigned char> record = recordWithClock(clock);
    FillOrvHeader(record.data());
    EXPECT_EQ(epoch_stub::calls, 1);
    EXPECT_EQ(epoch_stub::lastReading, static_cast<double>(clock));
    return record;
}

std::vector<int> bytesAt(const std::vector<unsigned char> &record, std::vector<int> offsets)
{
    std::vector<int> out;
    for (int offset : offsets)
        out.push_back(record[offset]);
    return out;
}

TEST(FillOrvHeader, WritesTimeFieldsOfWorkedExamples)
{
    struct Case {
        const char *what;
        double epoch;
        std::vector<int> dayOfYear;  // bytes 14, 15
        std::vector<int> timeOfDay;  // bytes 16 to 18
        std::vector<int> year;       // bytes 20, 21
        std::vector<int> dayCount;   // bytes 66, 67
        std::vector<int> millis;     // bytes 68 to 71
    };
    // In the first case 69510897 s is 804 days and 45297 s; less the leap second that is 45296 s,
    // or 12:34:56. Day 804 after 1996-01-01 is day 74 of 1998, and 13879 days from 1958 to 1996
    // plus 804 make 14683 = 0x395B. The time is 4529678 hundredths = 0x451E0E and 45296789 ms =
    // 0x02B32C95; both drop the rest instead of rounding.
    const Case cases[] = {
        {"1998-03-15 12:34:56.789012", 69510897.789012, {0x00, 0x74}, {0x45, 0x1E, 0x0E},
         {0x19, 0x98}, {0x39, 0x5B}, {0x02, 0xB3, 0x2C, 0x95}},
        {"epoch 0", 0.0, {0x00, 0x01}, {0x00, 0x00, 0x00}, {0x19, 0x96}, {0x36, 0x37},
         {0x00, 0x00, 0x00, 0x00}},
        {"1996-12-31 12:00:00.5, day 366", 31579200.5, {0x03, 0x66}, {0x41, 0xEB, 0x32},
         {0x19, 0x96}, {0x37, 0xA4}, {0x02, 0x93, 0x2F, 0xF4}},
        {"1996-01-01 23:59:59.9999995", 86399.9999995, {0x00, 0x01}, {0x83, 0xD5, 0xFF},
         {0x19, 0x96}, {0x36, 0x37}, {0x05, 0x26, 0x5B, 0xFF}},
        {"999 microseconds add nothing", 69510897.0009995, {0x00, 0x74}, {0x45, 0x1D, 0xC0},
         {0x19, 0x98}, {0x39, 0x5B}, {0x02, 0xB3, 0x29, 0x80}},
        {"the leap second reads as 23:59:59", 47260800.25, {0x01, 0x81}, {0x83, 0xD5, 0xB5},
         {0x19, 0x97}, {0x38, 0x59}, {0x05, 0x26, 0x59, 0x12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> record = fill(c.epoch);
        EXPECT_EQ(bytesAt(record, {0, 1, 2, 3}), (std::vector<int>{0xFE, 0x6B, 0x28, 0x40}));
        EXPECT_EQ(record[8], 0x5C);
        EXPECT_EQ(record[62], 0x5C);
        EXPECT_EQ(bytesAt(record, {14, 15}), c.dayOfYear);
        EXPECT_EQ(bytesAt(record, {16, 17, 18}), c.timeOfDay);
        EXPECT_EQ(bytesAt(record, {20, 21}), c.year);
        EXPECT_EQ(bytesAt(record, {66, 67}), c.dayCount);
        EXPECT_EQ(bytesAt(record, {68, 69, 70, 71}), c.millis);
    }
}

TEST(FillOrvHeader, LeapSecondRepeatsTheSecondBeforeIt)
{
    // 47260800 is 547 * 86400, which without leap seconds would be midnight on 1 July 1997. It is
    // the inserted second 23:59:60 of 30 June, which the fields show as 23:59:59, keeping the
    // fraction.
    const std::vector<unsigned char> before = fill(47260799.25);
    const std::vector<unsigned char> leap = fill(47260800.25);
    EXPECT_EQ(bytesAt(leap, kWrittenOffsets), bytesAt(before, kWrittenOffsets));
}

TEST(FillOrvHeader, LeavesEveryOtherByteAndIsIdempotent)
{
    const std::vector<unsigned char> untouched = recordWithClock(0x12345678u);
    std::vector<unsigned char> record = fill(69510897.789012);
    const std::vector<unsigned char> once = record;
    for (size_t i = 0; i < record.size(); ++i) {
        const bool written = std::find(kWrittenOffsets.begin(), kWrittenOffsets.end(),
                                       static_cast<int>(i))
                             != kWrittenOffsets.end();
        if (!written) {
            EXPECT_EQ(record[i], untouched[i]) << "offset " << i;
        }
    }
    epoch_stub::reset(69510897.789012);
    // The clock bytes at 140 to 143 are not among the written offsets, so a second run starts from
    // the same reading and must reproduce the record.
    FillOrvHeader(record.data());
    EXPECT_EQ(record, once);
}

// Seconds beyond the range of the time functions (2038 and later, 2^31 and
// more, and a clamped conversion) still give a record with nothing but the
// header bytes written, and no undefined behaviour on the way.
TEST(FillOrvHeader, SecondsBeyondTheTimeScaleTouchOnlyTheHeaderBytes)
{
    const std::vector<unsigned char> untouched = recordWithClock(0x12345678u);
    // 1500000000 falls in 2043, 2147483647.5 and 2147483648.0 lie on either side of the signed
    // 32-bit limit, and 1e12 is clamped. Of the header, only the constant bytes are compared; the
    // values of the time fields are left open here.
    for (double epoch : {1500000000.0, 2147483647.5, 2147483648.0, 4294967295.9, 1e12}) {
        const std::vector<unsigned char> record = fill(epoch);
        EXPECT_EQ(bytesAt(record, {0, 1, 2, 3, 8, 62}),
                  (std::vector<int>{0xFE, 0x6B, 0x28, 0x40, 0x5C, 0x5C}))
            << epoch;
        for (size_t i = 0; i < record.size(); ++i) {
            if (std::find(kWrittenOffsets.begin(), kWrittenOffsets.end(), static_cast<int>(i))
                == kWrittenOffsets.end()) {
                ASSERT_EQ(record[i], untouched[i]) << epoch << " offset " << i;
            }
        }
    }
}

TEST(FillOrvHeader, BlockOfZerosTakesTheTimeOfClockZero)
{
    // 52069705 is 602 days and 56905 s, or 56904 s less the leap second; day 602 after 1996-01-01
    // is day 237 of 1997. A zero reading is converted like any other.
    epoch_stub::reset(52069705.0);
    std::vector<unsigned char> record(GSE_RECORD_SIZE, 0);
    FillOrvHeader(record.data());
    EXPECT_EQ(epoch_stub::lastReading, 0.0);
    // 1997-08-25 15:48:24 is day 237, 56904 s into the day.
    EXPECT_EQ(bytesAt(record, {14, 15, 20, 21}), (std::vector<int>{0x02, 0x37, 0x19, 0x97}));
    const uint32_t millis = 56904000u;
    EXPECT_EQ(bytesAt(record, {68, 69, 70, 71}),
              (std::vector<int>{int(millis >> 24), int((millis >> 16) & 0xFF),
                                int((millis >> 8) & 0xFF), int(millis & 0xFF)}));
}

// Every UTC day from 1996 to the end of the time scale's range, at
// 12:34:56.789: the calendar fields against dates counted with std::chrono.
TEST(FillOrvHeader, EveryDayThroughTheRangeOfTheTimeScale)
{
    using namespace std::chrono;
    const sys_days epoch1958 = year{1958} / January / 1;
    const sys_days epoch1996 = year{1996} / January / 1;
    const sys_days afterLeap = year{1997} / July / 1;  // one leap second before this day
    // Signed 32-bit Unix time ends on 2038-01-19 at 03:14:07 UTC, so the 18th is the last day on
    // which 12:34:56 still fits.
    const sys_days last = year{2038} / January / 18;
    const uint32_t millisOfDay = 45296789;

    // Packs the last two decimal digits, the tens in the high nibble: 366 gives 0x66, its hundreds
    // digit being compared apart.
    auto bcd = [](unsigned value) { return int(16 * ((value / 10) % 10) + value % 10); };
    for (sys_days day = epoch1996; day <= last; day += days{1}) {
        const year_month_day ymd{day};
        const int64_t leap = day >= afterLeap ? 1 : 0;
        // sys_days leave leap seconds out, so the one in the epoch scale is added by hand; 45296
        // is 12:34:56 in seconds. For 1998-03-15 this gives 804 * 86400 + 1 + 45296 = 69510897.
        const int64_t epochSeconds = (day - epoch1996).count() * 86400 + leap + 45296;
        const std::vector<unsigned char> record = fill(static_cast<double>(epochSeconds) + 0.789012);

        const unsigned dayOfYear = static_cast<unsigned>(
            (day - sys_days{ymd.year() / January / 1}).count() + 1);
        const unsigned y = static_cast<unsigned>(int(ymd.year()));
        const unsigned dayCount = static_cast<unsigned>((day - epoch1958).count());
        const std::vector<int> expected = {
            int(dayOfYear / 100), bcd(dayOfYear), 0x45, 0x1E, 0x0E, bcd(y / 100), bcd(y),
            int(dayCount >> 8), int(dayCount & 0xFF),
            int(millisOfDay >> 24), int((millisOfDay >> 16) & 0xFF),
            int((millisOfDay >> 8) & 0xFF), int(millisOfDay & 0xFF)};
        ASSERT_EQ(bytesAt(record, {14, 15, 16, 17, 18, 20, 21, 66, 67, 68, 69, 70, 71}), expected)
            << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-" << unsigned(ymd.day());
    }
}

} // namespace
