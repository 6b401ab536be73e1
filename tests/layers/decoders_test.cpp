// Record layer decoders: SFDU label, transfer frame header, CLCW and header
// aggregation, against values worked out by hand from the layer layouts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "orv/gse_layers.h"
#include "record_fixture.hpp"

namespace {

// Each record is compared through a text of all its fields, which names the
// field that differs. Decoders write into records first filled with 0xA5, so
// a field left unwritten shows up too.
constexpr unsigned char kGarbage = 0xA5;

// A new field of the struct must be added to this text by hand. Both sides of each comparison go
// through it, so a field left out here would never be checked.
std::string Describe(const VctfHeader &h)
{
    std::ostringstream s;
    // The unary plus promotes a narrow field to int. A field held in a character type would
    // otherwise be streamed as a character, so a count of 86 would come out as the letter V.
    s << "spacecraftId=" << h.spacecraftId << " firstHeaderPointer=" << h.firstHeaderPointer
      << " ssrReadPointer=" << h.ssrReadPointer << " versionNumber=" << +h.versionNumber
      << " virtualChannelId=" << +h.virtualChannelId
      << " operationalControlFieldFlag=" << +h.operationalControlFieldFlag
      << " masterChannelFrameCount=" << +h.masterChannelFrameCount
      << " virtualChannelFrameCount=" << +h.virtualChannelFrameCount
      << " secondaryHeaderFlag=" << +h.secondaryHeaderFlag << " syncFlag=" << +h.syncFlag
      << " packetOrderFlag=" << +h.packetOrderFlag << " segmentLengthId=" << +h.segmentLengthId
      << " ssrOperatingMode=" << +h.ssrOperatingMode << " ssrId=" << +h.ssrId;
    return s.str();
}

// Two words count as equal when their texts match, so every CLCW field has to appear here, each
// under its own name.
std::string Describe(const Clcw &c)
{
    std::ostringstream s;
    s << "controlWordType=" << +c.controlWordType
      << " commandExecutionCounter=" << +c.commandExecutionCounter
      << " virtualChannelIdentification=" << +c.virtualChannelIdentification
      << " lowVoltageSense=" << +c.lowVoltageSense << " commandReject=" << +c.commandReject
      << " noRf=" << +c.noRf << " bitLock=" << +c.bitLock << " lockout=" << +c.lockout
      << " wait=" << +c.wait << " retransmit=" << +c.retransmit
      << " farmBCounter=" << +c.farmBCounter << " autonomyBinFiring=" << +c.autonomyBinFiring
      << " reportValue=" << +c.reportValue;
    return s.str();
}

// Takes the array by reference so that its length comes from the type and the caller cannot pass a
// wrong one. Two digits per byte keep leading zeros: 00 00 5c 00 becomes 00005c00.
template <std::size_t N> std::string Hex(const uint8_t (&bytes)[N])
{
    std::string text;
    // Room for two hex digits and the terminating NUL that snprintf writes.
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

// Byte arrays go through Hex and the other fields are written as decimal numbers, so both kinds
// can be compared in one string.
std::string Describe(const HeaderAggregation &a)
{
    std::ostringstream s;
    s << "aggregationType=" << a.aggregationType << " aggregationLength=" << a.aggregationLength
      << " primaryType=" << a.primaryType << " primaryLength=" << a.primaryLength
      << " byte8=" << +a.byte8 << " byte9=" << +a.byte9 << " secondaryType=" << a.secondaryType
      << " secondaryLength=" << a.secondaryLength << " bytes16to19=" << Hex(a.bytes16to19)
      << " bytes20to21=" << a.bytes20to21 << " daysSince1958=" << a.daysSince1958
      << " millisecondsOfDay=" << a.millisecondsOfDay << " bytes30to33=" << a.bytes30to33
      << " bytes34to37=" << Hex(a.bytes34to37) << " bytes38to39=" << a.bytes38to39
      << " bytes40to45=" << Hex(a.bytes40to45) << " bytes46to49=" << a.bytes46to49
      << " bytes50to51=" << Hex(a.bytes50to51) << " bytes52to55=" << a.bytes52to55
      << " bytes56to59=" << a.bytes56to59 << " bytes60to63=" << a.bytes60to63
      << " bytes66to69=" << Hex(a.bytes66to69) << " bytes70to71=" << a.bytes70to71
      << " bytes72to73=" << Hex(a.bytes72to73);
    return s.str();
}

// Gives a decoder a record whose every byte is already non-zero. A decoder that skips a field it
// should set to 0 then fails the comparison, which a zeroed record would hide. The memset is valid
// only while Record is a plain, trivially copyable struct.
template <typename Record> Record Garbage()
{
    Record r;
    std::memset(&r, kGarbage, sizeof r);
    return r;
}

struct VctfCase {
    const char *name;
    std::array<unsigned char, 6> bytes;
    // The tables fill this by position, so reordering the struct's members would silently move the
    // expected values to other fields.
    VctfHeader expected; // in declaration order
};

// In 12 34 the top two bits give version 0, the next ten give spacecraft 0x123 = 291, then 010 is
// channel 2 and the last bit is the control field flag. The final two bytes depend on the channel.
// After three flags and a two-bit 3, the eleven low bits of 9A BC are 700. Channel 5 takes them
// whole as the first header pointer, while channel 2 splits them into read pointer 350 and a final
// SSR ID bit of 0.
TEST(UnpackVctfHeader, DecodesBothKindsOfChannel)
{
    // Fields: spacecraftId, firstHeaderPointer, ssrReadPointer, versionNumber,
    // virtualChannelId, operationalControlFieldFlag, masterChannelFrameCount,
    // virtualChannelFrameCount, secondaryHeaderFlag, syncFlag,
    // packetOrderFlag, segmentLengthId, ssrOperatingMode, ssrId.
    const std::vector<VctfCase> cases = {
        {"channel 2", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
         {291, 0, 350, 0, 2, 0, 86, 120, 1, 0, 0, 0, 3, 0}},
        {"channel 5", {0x12, 0x3A, 0x56, 0x78, 0x9A, 0xBC},
         {291, 700, 0, 0, 5, 0, 86, 120, 1, 0, 0, 3, 0, 0}},
        {"channel 2, FF FF ending", {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF},
         {291, 0, 1023, 0, 2, 0, 86, 120, 1, 1, 1, 0, 3, 1}},
        {"channel 5, FF FF ending", {0x12, 0x3A, 0x56, 0x78, 0xFF, 0xFF},
         {291, 2047, 0, 0, 5, 0, 86, 120, 1, 1, 1, 3, 0, 0}},
        {"all ones: channel 7", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {1023, 2047, 0, 3, 7, 1, 255, 255, 1, 1, 1, 3, 0, 0}},
        {"all zero", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const VctfCase &c : cases) {
        // A fresh garbage record for each case, so that no value can carry over from the case
        // before.
        auto header = Garbage<VctfHeader>();
        UnpackVctfHeader(c.bytes.data(), &header);
        EXPECT_EQ(Describe(header), Describe(c.expected)) << c.name;
    }
}

// The fields that belong to only one kind of channel must be cleared when the other kind is
// decoded into the same record, otherwise a caller that reuses a record would see values of an
// earlier frame.
TEST(UnpackVctfHeader, RecordReusedAcrossChannelsKeepsNoTrace)
{
    // The FF FF ending makes the channel-specific fields non-zero: 1023, 3 and 1 on channel 2,
    // 2047 and 3 on channel 5. With zeros there, a leftover value could not be told from a cleared
    // one.
    const unsigned char channel2[6] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF};
    const unsigned char channel5[6] = {0x12, 0x3A, 0x56, 0x78, 0xFF, 0xFF};
    VctfHeader fresh2{}, fresh5{}, reused{};
    UnpackVctfHeader(channel2, &fresh2);
    UnpackVctfHeader(channel5, &fresh5);

    // Channel 5 goes first to leave its pointer and segment length behind, then channel 2 must
    // wipe them. The last decode checks the opposite direction on the same record.
    UnpackVctfHeader(channel5, &reused);
    UnpackVctfHeader(channel2, &reused);
    EXPECT_EQ(Describe(reused), Describe(fresh2));
    UnpackVctfHeader(channel5, &reused);
    EXPECT_EQ(Describe(reused), Describe(fresh5));
}

// The word 12 34 56 78 splits from the top bit down. 12 gives type 0 and counter 18, and the upper
// six bits of 34 give channel 13. In 56, which is 01010110, bit lock and wait are set and the two
// bits before the last are FARM B counter 3. 78 is report value 120.
TEST(UnpackClcw, DecodesEveryField)
{
    struct Case {
        std::array<unsigned char, 4> bytes;
        Clcw expected; // in declaration order
    };
    const std::vector<Case> cases = {
        {{0x12, 0x34, 0x56, 0x78}, {0, 18, 13, 0, 0, 0, 1, 0, 1, 0, 3, 0, 120}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, {1, 127, 63, 1, 1, 1, 1, 1, 1, 1, 3, 1, 255}},
        {{0x00, 0x00, 0x00, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // One bit each for the fields next to each other in the low bytes:
        // wait (12) and autonomy bin firing (8).
        {{0x00, 0x00, 0x11, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        auto word = Garbage<Clcw>();
        UnpackClcw(c.bytes.data(), &word);
        EXPECT_EQ(Describe(word), Describe(c.expected))
            << std::hex << +c.bytes[0] << ' ' << +c.bytes[1] << ' ' << +c.bytes[2] << ' '
            << +c.bytes[3];
    }
}

// The length is read as a signed 32-bit big-endian number from the last four bytes alone. The
// third and fourth cases differ only in the upper bytes and must both give 1104.
TEST(UnpackSfduLabel, CopiesIdentifiersAndTakesLowerLengthBytesSigned)
{
    struct Case {
        std::array<unsigned char, 4> upperLength; // bytes 12-15, never read
        std::array<unsigned char, 4> lowerLength; // bytes 16-19
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, {0x80, 0x00, 0x00, 0x00}, INT32_MIN}, // -2147483648
        {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {{0, 0, 0, 0}, {0x00, 0x00, 0x04, 0x50}, 1104},
        {{0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x04, 0x50}, 1104},
        {{0x12, 0x34, 0x56, 0x78}, {0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const Case &c : cases) {
        // Bytes 6 and 7 hold EE, a value that appears in none of the expected fields, so a decoder
        // reading one byte too far would be noticed.
        std::array<unsigned char, 20> label{'N', 'J', 'P', 'L', '3', 'K', 0xEE, 0xEE,
                                            '0', '0', '1', '3'};
        std::memcpy(label.data() + 12, c.upperLength.data(), 4);
        std::memcpy(label.data() + 16, c.lowerLength.data(), 4);

        auto decoded = Garbage<SfduLabel>();
        UnpackSfduLabel(label.data(), &decoded);
        EXPECT_EQ(decoded.lengthAttribute, c.expected);
        // The identifiers are compared with an explicit length of 4 because the text in them has
        // no terminator to rely on.
        EXPECT_EQ(std::string(decoded.controlAuthorityId, 4), "NJPL");
        EXPECT_EQ(decoded.versionId, '3');
        EXPECT_EQ(decoded.classId, 'K');
        EXPECT_EQ(std::string(decoded.dataDescriptionId, 4), "0013");
    }
}

// Zero bytes must be copied as NUL characters and not replaced by blanks or digits. The expected
// strings are four NULs long, since std::string compares lengths as well as contents.
TEST(UnpackSfduLabel, AllZeroLabelGivesNulCharacters)
{
    const unsigned char label[20] = {};
    auto decoded = Garbage<SfduLabel>();
    UnpackSfduLabel(label, &decoded);
    EXPECT_EQ(decoded.lengthAttribute, 0);
    EXPECT_EQ(std::string(decoded.controlAuthorityId, 4), std::string(4, '\0'));
    EXPECT_EQ(decoded.versionId, '\0');
    EXPECT_EQ(decoded.classId, '\0');
    EXPECT_EQ(std::string(decoded.dataDescriptionId, 4), std::string(4, '\0'));
}

// With 76 bytes the values run from 0x01 to 0x4C without a repeat, so a wrong offset or a swapped
// byte order always changes the result. For example, the day count lies in bytes 22 and 23 and
// must read 0x1718.
TEST(UnpackHeaderAggregation, TakesEveryFieldFromItsBytes)
{
    // Byte k holds k + 1, so each field shows which bytes it came from.
    std::array<unsigned char, 76> layer;
    for (std::size_t k = 0; k < layer.size(); ++k)
        layer[k] = static_cast<unsigned char>(k + 1);

    // Starts from zero so that only the fields set below hold values. The array members are filled
    // with memcpy because C arrays cannot be assigned.
    HeaderAggregation expected{};
    expected.aggregationType = 0x0102;
    expected.aggregationLength = 0x0304;
    expected.primaryType = 0x0506;
    expected.primaryLength = 0x0708;
    expected.byte8 = 0x09;
    expected.byte9 = 0x0A;
    expected.secondaryType = 0x0D0E;
    expected.secondaryLength = 0x0F10;
    const uint8_t b16[] = {0x11, 0x12, 0x13, 0x14};
    std::memcpy(expected.bytes16to19, b16, 4);
    expected.bytes20to21 = 0x1516;
    expected.daysSince1958 = 0x1718;
    expected.millisecondsOfDay = 0x191A1B1C;
    expected.bytes30to33 = 0x1F202122;
    const uint8_t b34[] = {0x23, 0x24, 0x25, 0x26};
    std::memcpy(expected.bytes34to37, b34, 4);
    expected.bytes38to39 = 0x2728;
    const uint8_t b40[] = {0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E};
    std::memcpy(expected.bytes40to45, b40, 6);
    expected.bytes46to49 = 0x2F303132;
    const uint8_t b50[] = {0x33, 0x34};
    std::memcpy(expected.bytes50to51, b50, 2);
    expected.bytes52to55 = 0x35363738;
    expected.bytes56to59 = 0x393A3B3C;
    expected.bytes60to63 = 0x3D3E3F40;
    const uint8_t b66[] = {0x43, 0x44, 0x45, 0x46};
    std::memcpy(expected.bytes66to69, b66, 4);
    expected.bytes70to71 = 0x4748;
    const uint8_t b72[] = {0x49, 0x4A};
    std::memcpy(expected.bytes72to73, b72, 2);

    auto decoded = Garbage<HeaderAggregation>();
    UnpackHeaderAggregation(layer.data(), &decoded);
    EXPECT_EQ(Describe(decoded), Describe(expected));

    // The bytes that are not read change nothing.
    for (std::size_t k : {10, 11, 28, 29, 64, 65, 74, 75})
        layer[k] = 0xEE;
    // Decoded into new garbage, so equality shows that the skipped bytes have no influence and
    // that every described field is still written.
    auto again = Garbage<HeaderAggregation>();
    UnpackHeaderAggregation(layer.data(), &again);
    EXPECT_EQ(Describe(again), Describe(expected));
}

TEST(UnpackHeaderAggregation, FramedRecordGivesItsTimeAndZeroElsewhere)
{
    // The day count is 40 years of 365 days plus 10 leap days, 14610, up to 1 January 1998, and 73
    // more to 15 March. The time is 45296 seconds, 12:34:56, followed by 789 milliseconds.
    const orv_test::Record record = orv_test::BlockwrapRecord();
    HeaderAggregation expected{};
    expected.bytes16to19[2] = 92;
    expected.daysSince1958 = 14683;        // 1998-03-15
    expected.millisecondsOfDay = 45296789; // 12:34:56.789

    auto decoded = Garbage<HeaderAggregation>();
    UnpackHeaderAggregation(record.data() + 44, &decoded);
    EXPECT_EQ(Describe(decoded), Describe(expected));

    // The record still holds the time decoded above, so an all-zero layer must overwrite it with
    // zeros.
    const unsigned char zero[76] = {};
    UnpackHeaderAggregation(zero, &decoded);
    EXPECT_EQ(Describe(decoded), Describe(HeaderAggregation{}));
}

} // namespace
