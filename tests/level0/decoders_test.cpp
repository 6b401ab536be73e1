// Byte-order probe and the three header decoders, checked against the
// layouts' worked examples and against fields cut byte by byte.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orv/level0.h"

namespace {

// Runs the probe and the three decoders on fixed byte arrays and compares whole records through
// text. The describe overloads turn a record into named values, so a failure shows which field
// differs and padding bytes stay out of the comparison; a field left out of describe would go
// unchecked. DDD input passes through decodeDdd into decodeTwice, which also checks that the
// outcome does not depend on what the record held before. Expected values are worked by hand or
// cut from single bytes, independent of the host's byte order.
std::string describe(const DddHeader &h)
{
    std::ostringstream out;
    out << "timeOfDay=" << h.timeOfDay << " dayOfYear=" << h.dayOfYear << " year=" << h.year
        << " bytes8to9=" << h.bytes8to9 << " bytes6to7=" << h.bytes6to7
        << " byte2Bits6to0=" << +h.byte2Bits6to0 << " byte3Bits7to4=" << +h.byte3Bits7to4
        << " byte3Bits3to1=" << +h.byte3Bits3to1 << " byte0Bits6to0=" << +h.byte0Bits6to0
        << " byte1Bits7to4=" << +h.byte1Bits7to4 << " byte1Bits3to1=" << +h.byte1Bits3to1
        << " byte4=" << +h.byte4 << " byte5Bits7to1=" << +h.byte5Bits7to1
        << " byte5Bit0=" << +h.byte5Bit0 << " byte10Bits7to2=" << +h.byte10Bits7to2
        << " byte15=" << +h.byte15 << " byte18=" << +h.byte18;
    return out.str();
}

std::string describe(const PacketHeader &h)
{
    std::ostringstream out;
    out << "packetSecondaryHeader=" << h.packetSecondaryHeader
        << " sourceSequenceCount=" << h.sourceSequenceCount << " packetLength=" << h.packetLength
        << " applicationProcessId=" << h.applicationProcessId << " versionNo=" << +h.versionNo
        << " typeIndicator=" << +h.typeIndicator
        << " secondaryHeaderFlag=" << +h.secondaryHeaderFlag << " groupFlags=" << +h.groupFlags;
    return out.str();
}

std::string describe(const MinorFrameHeader &h)
{
    std::ostringstream out;
    // Unary plus promotes one-byte fields to int; without it the stream would print them as
    // characters, and small values would be unreadable.
    out << "formatId=" << +h.formatId << " sunSensorIdBits=" << +h.sunSensorIdBits
        << " cdhId=" << +h.cdhId << " collectionFormat=" << +h.collectionFormat
        << " majorFrameCount=" << +h.majorFrameCount << " minorFrameCount=" << +h.minorFrameCount;
    return out.str();
}

// Decodes into records that held two different fillings before: every field
// must be written, so both must come out the same.
template <typename Record, typename Decoder>
Record decodeTwice(Decoder decode, const unsigned char *input)
{
    Record first;
    Record second;
    // 0xA5 and 0x5A are bitwise complements, so a field the decoder skips, or writes only in part,
    // keeps bits that differ between the two records. With equal fillings the leftover would pass
    // unnoticed.
    std::memset(&first, 0xA5, sizeof first);
    std::memset(&second, 0x5A, sizeof second);
    decode(input, &first);
    decode(input, &second);
    EXPECT_EQ(describe(first), describe(second)) << "a field is left unwritten";
    return first;
}

DddHeader decodeDdd(const std::array<unsigned char, 20> &bytes)
{
    return decodeTwice<DddHeader>(UnpackDddHeader, bytes.data());
}

// The DDD header as the record filler writes it for 1998-03-15 12:34:56.789.
constexpr std::array<unsigned char, 20> kFilledDdd = {
    0, 0, 0, 0, 0x5C, 0, 0, 0, 0, 0, 0x00, 0x74, 0x45, 0x1E, 0x0E, 0, 0x19, 0x98, 0, 0};

TEST(Byteorder, ReportsWhereEachByteOfANativeWordLies)
{
    // An index the probe fails to write stays -1 and is caught by the range assertions below,
    // which must come before it is used to index bytes.
    int32_t msb[4] = {-1, -1, -1, -1};
    const int result = byteorder(&msb[0], &msb[1], &msb[2], &msb[3]);

    // Lay a word whose bytes are 0, 1, 2, 3 from the most significant down
    // into memory, and find each byte where the probe says it lies.
    const uint32_t word = 0x00010203u;
    unsigned char bytes[4];
    std::memcpy(bytes, &word, sizeof bytes);
    for (int significance = 0; significance < 4; ++significance) {
        ASSERT_GE(msb[significance], 0);
        ASSERT_LE(msb[significance], 3);
        EXPECT_EQ(bytes[msb[significance]], significance) << "msb" << significance;
    }
    // The compile-time byte order is a second source for the answer. On a little-endian host the
    // word lies in memory as 03 02 01 00, so the indices are 3, 2, 1, 0 and the result is 1.
    if constexpr (std::endian::native == std::endian::big) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::vector<int32_t>(msb, msb + 4), (std::vector<int32_t>{0, 1, 2, 3}));
    } else {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(std::vector<int32_t>(msb, msb + 4), (std::vector<int32_t>{3, 2, 1, 0}));
    }
}

TEST(UnpackDddHeader, BcdDayOfYearAndYear)
{
    struct Case {
        unsigned char byte10, byte11;
        uint16_t dayOfYear;
        unsigned char byte16, byte17;
        uint16_t year;
    };
    // Day of year is hundreds from the low two bits of byte 10 plus two digits from byte 11: 01 FA
    // gives 100 + 15 * 10 + 10 = 260. Year uses four digits: 1F 9A gives 1000 + 1500 + 90 + 10 =
    // 2600.
    const Case cases[] = {
        {0x03, 0x66, 366, 0x19, 0x98, 1998},
        {0x00, 0x74, 74, 0x1F, 0x9A, 2600},  // digits above 9 count at face value
        {0x01, 0xFA, 260, 0x20, 0x37, 2037},
        {0xFC, 0x01, 1, 0x00, 0x00, 0},      // bits 7-2 of byte 10 are not a digit
    };
    for (const Case &c : cases) {
        std::array<unsigned char, 20> ddd{};
        ddd[10] = c.byte10;
        ddd[11] = c.byte11;
        ddd[16] = c.byte16;
        ddd[17] = c.byte17;
        const DddHeader h = decodeDdd(ddd);
        EXPECT_EQ(h.dayOfYear, c.dayOfYear) << std::hex << +c.byte10 << " " << +c.byte11;
        EXPECT_EQ(h.year, c.year) << std::hex << +c.byte16 << " " << +c.byte17;
    }
}

TEST(UnpackDddHeader, AllOnesGivesEveryFieldItsMaximum)
{
    std::array<unsigned char, 20> ddd;
    ddd.fill(0xFF);
    DddHeader expected{};
    expected.timeOfDay = 16777215;
    // The hundreds digit has two bits, so the most is 3 * 100 + 15 * 10 + 15 = 465; four digits of
    // 15 give the year 15 * 1111 = 16665.
    expected.dayOfYear = 465;
    expected.year = 16665;
    expected.bytes8to9 = 65535;
    expected.bytes6to7 = 65535;
    expected.byte2Bits6to0 = 127;
    expected.byte3Bits7to4 = 15;
    expected.byte3Bits3to1 = 7;
    expected.byte0Bits6to0 = 127;
    expected.byte1Bits7to4 = 15;
    expected.byte1Bits3to1 = 7;
    expected.byte4 = 255;
    expected.byte5Bits7to1 = 127;
    expected.byte5Bit0 = 1;
    expected.byte10Bits7to2 = 63;
    expected.byte15 = 255;
    expected.byte18 = 255;
    EXPECT_EQ(describe(decodeDdd(ddd)), describe(expected));
}

TEST(UnpackDddHeader, HeaderAsTheRecordFillerWritesIt)
{
    // Value-initialising leaves every field not set below at 0, so a stray bit in any of them
    // fails the comparison.
    DddHeader expected{};
    expected.timeOfDay = 4529678;
    expected.dayOfYear = 74;
    expected.year = 1998;
    expected.byte4 = 92;
    EXPECT_EQ(describe(decodeDdd(kFilledDdd)), describe(expected));
}

TEST(UnpackDddHeader, FieldsByPositionTakeTheirOwnBits)
{
    // Each by-position field gets a distinct pattern; BCD and time bytes 0.
    std::array<unsigned char, 20> ddd{};
    ddd[0] = 0x2B;  // bits 6-0: 43
    // 0x9C is 1001 1100: the high nibble is 9, bits 3-1 are 110 = 6, and bit 0 belongs to no
    // field.
    ddd[1] = 0x9C;  // bits 7-4: 9, bits 3-1: 6
    ddd[2] = 0x51;  // 81
    ddd[3] = 0x6A;  // 6, 5
    ddd[4] = 0xC3;
    ddd[5] = 0x87;  // bits 7-1: 67, bit 0: 1
    ddd[6] = 0x12;
    ddd[7] = 0x34;
    ddd[8] = 0xAB;
    ddd[9] = 0xCD;
    ddd[10] = 0xB4;  // bits 7-2: 45, hundreds digit 0
    ddd[15] = 0x7E;
    ddd[18] = 0x99;
    DddHeader expected{};
    expected.byte0Bits6to0 = 43;
    expected.byte1Bits7to4 = 9;
    expected.byte1Bits3to1 = 6;
    expected.byte2Bits6to0 = 81;
    expected.byte3Bits7to4 = 6;
    expected.byte3Bits3to1 = 5;
    expected.byte4 = 0xC3;
    expected.byte5Bits7to1 = 67;
    expected.byte5Bit0 = 1;
    expected.bytes6to7 = 0x1234;
    expected.bytes8to9 = 0xABCD;
    expected.byte10Bits7to2 = 45;
    expected.byte15 = 0x7E;
    expected.byte18 = 0x99;
    EXPECT_EQ(describe(decodeDdd(ddd)), describe(expected));
}

TEST(UnpackDddHeader, UndecodedBitsChangeNoField)
{
    struct Change {
        int byte;
        unsigned char mask;
    };
    // These are the bits between decoded fields: bit 7 of bytes 0 and 2, bit 0 of bytes 1 and 3,
    // and the whole of byte 19. A field that cut one bit too many would change with them.
    const Change changes[] = {{0, 0x80}, {2, 0x80}, {1, 0x01}, {3, 0x01}, {19, 0xFF}};
    const std::string reference = describe(decodeDdd(kFilledDdd));
    for (const Change &change : changes) {
        std::array<unsigned char, 20> ddd = kFilledDdd;
        ddd[change.byte] ^= change.mask;
        EXPECT_EQ(describe(decodeDdd(ddd)), reference) << "byte " << change.byte;
    }
}

TEST(UnpackPacketHeader, WorkedExamples)
{
    struct Case {
        std::array<unsigned char, 10> bytes;
        PacketHeader expected;
    };
    // Fields in declaration order: clock, sequence count, length, APID,
    // version, type, secondary header flag, group flags.
    const Case cases[] = {
        {{0x08, 0xF3, 0xC1, 0x23, 0x03, 0x4F, 0x12, 0x34, 0x56, 0x78},
         {305419896, 291, 847, 243, 0, 0, 1, 3}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {4294967295u, 16383, 65535, 2047, 7, 1, 1, 3}},
        {{0xA0, 0x01, 0x40, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x01},
         {0x80000001u, 0, 0x8000, 1, 5, 0, 0, 1}},
    };
    // The third case sets the top bits of length and clock, where sign extension would show, and
    // its 0xA001 splits into version 5, type 0, flag 0 and identifier 1.
    for (const Case &c : cases) {
        const PacketHeader h = decodeTwice<PacketHeader>(UnpackPacketHeader, c.bytes.data());
        EXPECT_EQ(describe(h), describe(c.expected));
    }
}

TEST(UnpackMinorFrameHeader, WorkedExample)
{
    const unsigned char bytes[2] = {0x1A, 0xB5};
    // 0x1A is 0001 10 10 and 0xB5 is 1 011 0101; the initialisers follow the members in
    // declaration order.
    const MinorFrameHeader expected = {1, 2, 2, 1, 3, 5};
    EXPECT_EQ(describe(decodeTwice<MinorFrameHeader>(UnpackMinorFrameHeader, bytes)),
              describe(expected));
}

TEST(UnpackMinorFrameHeader, EveryPatternMatchesTheBitsOfEachByte)
{
    // Two bytes are few enough to try all 65536 values. The expected fields come from shifts
    // within one byte, so they do not share the decoder's dependence on byte order.
    for (unsigned value = 0; value < 65536; ++value) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value & 0xFF)};
        MinorFrameHeader h;
        // A filling other than zero keeps an unwritten field from passing where the expected value
        // is 0.
        std::memset(&h, 0xEE, sizeof h);
        UnpackMinorFrameHeader(bytes, &h);
        const MinorFrameHeader expected = {
            static_cast<uint8_t>(bytes[0] >> 4),        static_cast<uint8_t>((bytes[0] >> 2) & 3),
            static_cast<uint8_t>(bytes[0] & 3),         static_cast<uint8_t>(bytes[1] >> 7),
            static_cast<uint8_t>((bytes[1] >> 4) & 7), static_cast<uint8_t>(bytes[1] & 15)};
        ASSERT_EQ(describe(h), describe(expected)) << "bytes " << std::hex << value;
    }
}

} // namespace
