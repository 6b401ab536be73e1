// The Pim and Kvel subset builders: time stamp, clock, minor frame fields,
// the per-format frame bytes and flag, and the instrument data.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../level0/epoch_stub.hpp"
#include "orv/level0.h"
#include "orv/level1.h"

namespace {

// Block byte N holds a value of its own, so that a wrong offset shows: the
// map is one-to-one on every 256 consecutive bytes.
unsigned char blockByteValue(unsigned n)
{
    // 37 is odd and so shares no factor with 256, which is what makes the map one-to-one. Block
    // byte 17 gives 640 & 0xFF = 128, and block byte 646 gives 23913 & 0xFF = 105.
    return static_cast<unsigned char>((n * 37u + 11u) & 0xFFu);
}

// Inputs of makeRecord, which packs them unchecked: format and minor must fit in 4 bits, major in
// 3, timeOfDay in 24.
struct RecordFields {
    unsigned format = 0;
    unsigned minor = 0;
    unsigned major = 5;
    // Four different bytes, so that a swapped or shifted byte of the clock shows.
    uint32_t clock = 0x0BADC0DEu;
    unsigned year = 1997;      // DDD header time: before launch by default
    unsigned dayOfYear = 60;   // 1997-03-01
    // Hundredths of a second since midnight: 45296.78 s is 12:34:56.78.
    uint32_t timeOfDay = 4529678;
};

// Encodes the two lowest decimal digits only; higher ones are dropped. 1997 gives 0x97, and the
// caller passes 1997 / 100 to get 0x19.
unsigned bcd(unsigned value)
{
    return 16u * ((value / 10u) % 10u) + value % 10u;
}

std::vector<unsigned char> makeRecord(const RecordFields &fields)
{
    std::vector<unsigned char> record(GSE_RECORD_SIZE, 0);
    // The pattern goes in first because the packet and minor frame headers below overwrite block
    // bytes 6 to 11 of it.
    for (unsigned n = 0; n < LEVEL0_BLOCK_SIZE; ++n)
        record[GSE_BLOCK_OFFSET + n] = blockByteValue(n);
    // DDD header: BCD day of year and year, 24-bit time of day.
    unsigned char *ddd = record.data() + GSE_DDD_HEADER_OFFSET;
    // The hundreds digit is at most 3 and so is its own BCD code: day 237 is stored as 0x02, 0x37.
    ddd[10] = static_cast<unsigned char>(fields.dayOfYear / 100u);
    ddd[11] = static_cast<unsigned char>(bcd(fields.dayOfYear));
    // High byte first. The last hundredth of a day, 8639999, is 0x83D5FF and still fits in the
    // three bytes.
    ddd[12] = static_cast<unsigned char>(fields.timeOfDay >> 16);
    ddd[13] = static_cast<unsigned char>(fields.timeOfDay >> 8);
    ddd[14] = static_cast<unsigned char>(fields.timeOfDay);
    ddd[16] = static_cast<unsigned char>(bcd(fields.year / 100u));
    ddd[17] = static_cast<unsigned char>(bcd(fields.year));
    // Packet header: the clock in bytes 6 to 9.
    unsigned char *block = record.data() + GSE_BLOCK_OFFSET;
    block[6] = static_cast<unsigned char>(fields.clock >> 24);
    block[7] = static_cast<unsigned char>(fields.clock >> 16);
    block[8] = static_cast<unsigned char>(fields.clock >> 8);
    block[9] = static_cast<unsigned char>(fields.clock);
    // Minor frame header: format, sun sensor 3, C&DH 1; collection 1, counts.
    block[10] = static_cast<unsigned char>(fields.format << 4 | 0x0D);
    // The top bit is the collection flag, then three bits of major and four of minor count: major
    // 5 and minor 10 give 0xDA.
    block[11] = static_cast<unsigned char>(0x80 | fields.major << 4 | fields.minor);
    return record;
}

// One instrument's builder, run into a buffer that held a given filling,
// and the place of its data in the subset.
struct Instrument {
    const char *name;
    std::vector<unsigned char> (*build)(const std::vector<unsigned char> &record,
                                        unsigned char filling);
    size_t dataOffset;
    size_t dataSize;
    unsigned dataFirstBlockByte;
    // With the flag at subset byte 21 the data starts at 22, without it at 21.
    bool hasFlag;
};

// The builder is a template argument, so each instantiation is a plain function without state and
// fits the pointer Instrument::build, whatever the subset type.
template <typename Subset, void (*Build)(const unsigned char *, Subset *)>
std::vector<unsigned char> buildInto(const std::vector<unsigned char> &record, unsigned char filling)
{
    Subset subset;
    // The filling must go in before Build runs: a byte the builder skips keeps it, and build()
    // then sees two different results.
    std::memset(&subset, filling, sizeof subset);
    Build(record.data(), &subset);
    std::vector<unsigned char> bytes(sizeof subset);
    std::memcpy(bytes.data(), &subset, sizeof subset);
    return bytes;
}

// The data of Pim comes from block bytes 152 to 400 (249 bytes), that of Kvel from 94 to 151 (58
// bytes).
const Instrument kPim = {"Pim", buildInto<L1PimSubset, BuildL1PimSubset>, 22, 249, 152, true};
const Instrument kKvel = {"Kvel", buildInto<L1KvelSubset, BuildL1KvelSubset>, 21, 58, 94, false};
const Instrument *const kInstruments[] = {&kPim, &kKvel};

// Builds twice, into buffers of zeros and of ones: every byte is written,
// so both come out the same.
std::vector<unsigned char> build(const Instrument &instrument, const std::vector<unsigned char> &record)
{
    // Each call here runs the builder twice, so a record that takes the clock's time asks for the
    // conversion twice. Tests that count calls depend on this.
    const std::vector<unsigned char> fromZeros = instrument.build(record, 0x00);
    const std::vector<unsigned char> fromOnes = instrument.build(record, 0xFF);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(fromZeros, fromOnes) << instrument.name << ": a byte is left unwritten";
    return fromZeros;
}

// Reads in the host's byte order, as the builder stored the member; memcpy keeps this valid at any
// alignment.
uint32_t u32At(const std::vector<unsigned char> &subset, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, subset.data() + offset, sizeof value);
    return value;
}

// Negative, because 0 would be a valid block offset.
constexpr int kNone = -1;  // a cell naming no block byte

// The frame byte tables: block bytes for subset bytes 16 to 20, the Pim
// flag's block byte, and whether the format carries instrument data.
struct FrameRow {
    unsigned format;
    unsigned minor;
    std::array<int, 5> pim;
    int pimFlag;
    std::array<int, 5> kvel;
    bool data;
};

// All 16 values of the format field occur. Format 1 has six rows because its sources change with
// the minor frame: 3, 9 and 10 carry some, while 0, 4 and 15 stand for those that carry none.
const FrameRow kFrameRows[] = {
    {1, 3, {26, kNone, kNone, kNone, kNone}, kNone, {26, kNone, kNone, kNone, kNone}, true},
    {1, 9, {kNone, kNone, 31, 32, kNone}, kNone, {kNone, kNone, 29, 30, kNone}, true},
    {1, 10, {kNone, 19, kNone, kNone, kNone}, 17, {kNone, 18, kNone, kNone, kNone}, true},
    {1, 0, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, true},
    {1, 4, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, true},
    {1, 15, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, true},
    {2, 10, {520, 648, 642, 643, 785}, 646, {520, 647, 640, 641, 784}, true},
    {3, 3, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, true},
    {4, 9, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, true},
    {5, 0, {83, 211, 205, 206, 348}, 209, {83, 210, 203, 204, 347}, false},
    {6, 10, {80, 208, 202, 203, kNone}, 206, {80, 207, 200, 201, kNone}, false},
    {7, 3, {83, 211, 205, 206, 348}, 209, {83, 210, 203, 204, 347}, false},
    {8, 15, {83, 211, 205, 206, 348}, 209, {83, 210, 203, 204, 347}, false},
    {9, 9, {822, kNone, kNone, kNone, kNone}, kNone, {822, kNone, kNone, kNone, kNone}, false},
    {0, 3, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, false},
    {10, 10, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, false},
    {11, 1, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, false},
    {12, 2, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, false},
    {13, 9, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, false},
    {14, 14, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, false},
    {15, 7, {kNone, kNone, kNone, kNone, kNone}, kNone, {kNone, kNone, kNone, kNone, kNone}, false},
};

TEST(SubsetBuilders, EveryRowOfTheFrameByteTables)
{
    for (const FrameRow &row : kFrameRows) {
        RecordFields fields;
        fields.format = row.format;
        fields.minor = row.minor;
        const std::vector<unsigned char> record = makeRecord(fields);
        for (const Instrument *instrument : kInstruments) {
            SCOPED_TRACE(std::string(instrument->name) + " format " + std::to_string(row.format)
                         + " minor " + std::to_string(row.minor));
            const std::vector<unsigned char> subset = build(*instrument, record);

            EXPECT_EQ(subset[12], row.format);
            EXPECT_EQ(subset[13], fields.major);
            EXPECT_EQ(subset[14], row.minor);
            EXPECT_EQ(subset[15], 0);

            const std::array<int, 5> &sources = instrument->hasFlag ? row.pim : row.kvel;
            for (int i = 0; i < 5; ++i) {
                // An absent source must give 0. For format 2, Pim subset byte 17 comes from block
                // byte 648, whose value is 23987 & 0xFF = 179.
                const int want = sources[i] == kNone ? 0 : blockByteValue(sources[i]);
                EXPECT_EQ(subset[16 + i], want) << "frame byte " << 16 + i;
            }
            if (instrument->hasFlag) {
                // 255 marks a format without a flag, apart from the real values 0 and 1. Format 1,
                // minor 10 reads block byte 17, value 128, so the flag is 0; format 2 reads 646,
                // value 105, so it is 1.
                const int want
                    = row.pimFlag == kNone ? 255 : (blockByteValue(row.pimFlag) >> 6) & 1;
                EXPECT_EQ(subset[21], want) << "flag";
            }
            for (size_t i = 0; i < instrument->dataSize; ++i) {
                const int want = row.data ? blockByteValue(instrument->dataFirstBlockByte + i) : 0;
                // ASSERT ends the test at the first wrong byte; a wrong offset would otherwise
                // report nearly every data byte.
                ASSERT_EQ(subset[instrument->dataOffset + i], want) << "data byte " << i;
            }
            EXPECT_EQ(subset.back(), 0) << "last byte";
        }
    }
}

TEST(SubsetBuilders, FlagIsBitSixAloneOfItsBlockByte)
{
    struct Case {
        unsigned format;
        unsigned minor;
        unsigned blockByte;
    };
    // Format 1 has the flag only in minor frame 10; for the other formats here minor frame 0 will
    // do.
    const Case cases[] = {{1, 10, 17}, {2, 0, 646}, {5, 0, 209}, {6, 0, 206}, {7, 0, 209}, {8, 0, 209}};
    // Bit 6 alone, every bit but bit 6, all bits and none: a wrong mask or shift fails at least
    // one of them.
    const std::pair<unsigned char, int> values[] = {{0x40, 1}, {0xBF, 0}, {0xFF, 1}, {0x00, 0}};
    for (const Case &c : cases) {
        for (const auto &[value, flag] : values) {
            RecordFields fields;
            fields.format = c.format;
            fields.minor = c.minor;
            std::vector<unsigned char> record = makeRecord(fields);
            // Must follow makeRecord, which would otherwise put the pattern value back. None of
            // the chosen bytes lies in the headers at 6 to 11.
            record[GSE_BLOCK_OFFSET + c.blockByte] = value;
            const std::vector<unsigned char> subset = build(kPim, record);
            // The unary plus promotes the byte to int, so that it prints as a number and not as a
            // character.
            EXPECT_EQ(subset[21], flag) << "format " << c.format << " byte " << std::hex << +value;
        }
    }
}

struct StampCase {
    const char *what;
    unsigned year;
    unsigned dayOfYear;
    uint32_t timeOfDay;
    bool takesClock;
    // Seconds since the start of 1996. Rows with takesClock leave both values 0, and the test
    // doesn't read them.
    uint32_t seconds;       // when the DDD time stays
    uint32_t microseconds;
};

// The clock conversion answers 1998-03-15 12:34:56.25 whenever it is asked.
constexpr double kClockEpoch = 69510896.25;

// The limit is 1997 day 237, 00:00:00: 602 days of 86400 s and the leap second of June 1997 make
// 52012801. The DDD time stays through the whole of that second, so 99 hundredths still keep it
// and 100 take the clock.
const StampCase kStampCases[] = {
    {"at launch", 1997, 237, 0, false, 52012801, 0},
    {"at launch with hundredths", 1997, 237, 37, false, 52012801, 370000},
    {"at launch, last hundredth", 1997, 237, 99, false, 52012801, 990000},
    {"one second before launch", 1997, 236, 8639999, false, 52012800, 990000},
    {"one second after launch", 1997, 237, 100, true, 0, 0},
    {"1997-03-01 12:34:56.78", 1997, 60, 4529678, false, 36765296, 780000},
    {"epoch 0", 1996, 1, 0, false, 0, 0},
    {"before 1996 counts as later", 1995, 365, 0, true, 0, 0},
    {"1998, long after launch", 1998, 74, 4529678, true, 0, 0},
};

TEST(SubsetBuilders, TimeStampFromTheDddHeaderUntilLaunchThenFromTheClock)
{
    for (const StampCase &c : kStampCases) {
        RecordFields fields;
        fields.year = c.year;
        fields.dayOfYear = c.dayOfYear;
        fields.timeOfDay = c.timeOfDay;
        fields.format = 2;
        const std::vector<unsigned char> record = makeRecord(fields);
        for (const Instrument *instrument : kInstruments) {
            SCOPED_TRACE(std::string(instrument->name) + ": " + c.what);
            // Resetting before every build makes the call count below that of this one build.
            epoch_stub::reset(kClockEpoch);
            // Calls the instrument's own function, not build(), which would run the builder twice
            // and double the count. The filling 0xA5 would show through in a stamp left unwritten.
            const std::vector<unsigned char> subset = instrument->build(record, 0xA5);
            EXPECT_EQ(u32At(subset, 0), fields.clock);
            if (c.takesClock) {
                EXPECT_EQ(epoch_stub::calls, 1);
                // Exact comparison is sound because a double holds every 32-bit integer exactly.
                EXPECT_EQ(epoch_stub::lastReading, static_cast<double>(fields.clock));
                EXPECT_EQ(u32At(subset, 4), 69510896u);
                // The fraction .25 is exact in binary, so no rounding can move the microseconds.
                EXPECT_EQ(u32At(subset, 8), 250000u);
            } else {
                EXPECT_EQ(epoch_stub::calls, 0);
                EXPECT_EQ(u32At(subset, 4), c.seconds);
                EXPECT_EQ(u32At(subset, 8), c.microseconds);
            }
        }
    }
}

TEST(SubsetBuilders, DddMicrosecondsAreWholeHundredths)
{
    // Covers every hundredth of one second, because a conversion through a binary fraction could
    // come out one microsecond short for some of them and not for others.
    for (uint32_t hundredths = 0; hundredths < 100; ++hundredths) {
        RecordFields fields;
        fields.timeOfDay = 4529600 + hundredths;
        const std::vector<unsigned char> record = makeRecord(fields);
        for (const Instrument *instrument : kInstruments) {
            const std::vector<unsigned char> subset = build(*instrument, record);
            EXPECT_EQ(u32At(subset, 4), 36765296u);
            EXPECT_EQ(u32At(subset, 8), hundredths * 10000u) << instrument->name;
        }
    }
}

TEST(SubsetBuilders, SameRecordGivesIdenticalSubsetsAfterLaunchToo)
{
    RecordFields fields;
    fields.format = 1;
    fields.minor = 10;
    fields.year = 1998;
    fields.dayOfYear = 74;
    const std::vector<unsigned char> record = makeRecord(fields);
    for (const Instrument *instrument : kInstruments) {
        epoch_stub::reset(kClockEpoch);
        // The comparison is made inside build(); the returned bytes aren't needed here.
        build(*instrument, record);
        // One conversion for each of the two builds: the second asks again and doesn't reuse the
        // first answer.
        EXPECT_EQ(epoch_stub::calls, 2);
    }
}

} // namespace
