// Record and layer printers: the exact text on standard output, against
// literal expected text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include "capture_stdout.hpp"
#include "orv/gse_layers.h"
#include "record_fixture.hpp"

using namespace std::string_literals;
using orv_test::CaptureStdout;

namespace {
// The record being dumped, so that the two printers a linking tool supplies
// can tell which address they were handed.
const unsigned char *g_record = nullptr;
} // namespace

// The linking tool's printers: here they print where their layer lies.
extern "C" void DumpDddHeader(const unsigned char *dddHeader)
{
    // Prints the distance from the start of the record. The subtraction is defined only when both
    // pointers lie in the same array, so a test must set g_record to the record it dumps before
    // calling DumpOrvBlock.
    std::printf("<DDD HEADER at %td>\n", dddHeader - g_record);
}

// DumpOrvBlock reaches this function by its C name, so it needs C linkage and has to stand outside
// the unnamed namespace.
extern "C" void DumpHeaderAggregation(const unsigned char *headerAggregation)
{
    std::printf("<HEADER AGGREGATION at %td>\n", headerAggregation - g_record);
}

namespace {

// The markers from the two local printers show both that DumpOrvBlock calls them in the right
// place and that it hands over the right addresses, 4 and 44.
TEST(DumpOrvBlock, PrintsRecordAsBlockwrapWritesIt)
{
    const orv_test::Record record = orv_test::BlockwrapRecord();
    g_record = record.data();
    const std::string text = CaptureStdout([&] { DumpOrvBlock(record.data()); });

    // The s suffix applies to the whole run of joined literals and keeps their full length.
    // Without it the text would end at the first NUL, which the zeroed SFDU label prints where its
    // characters belong.
    const std::string expected =
        "\n"
        "\n"
        "SYNC - fe6b2840\n"
        "\n"
        "<DDD HEADER at 4>\n"
        "\n"
        "SFDU LABEL - \0\0\0\0 Control Authority Identifier     \0 Version ID     \0 Class ID\n"
        "\0\0\0\0 Data Description Identifier     0 Length Attribute\n"
        "\n"
        "<HEADER AGGREGATION at 44>\n"
        "\n"s +
        orv_test::kBlockwrapChdoText +
        "\n"
        "DDD TRAILER - 0000\n";
    EXPECT_EQ(text, expected);
}

// Values such as 01 and 0f check that each byte is printed as two digits in memory order. The two
// trailer bytes are the last of the 1122-byte record.
TEST(DumpOrvBlock, PrintsSyncAndTrailerBytesAsTheyStand)
{
    orv_test::Record record{};
    record[0] = 0x01;
    record[3] = 0xAB;
    record[1120] = 0x0F;
    record[1121] = 0xF0;
    g_record = record.data();
    const std::string text = CaptureStdout([&] { DumpOrvBlock(record.data()); });

    const std::string sync = "\n\nSYNC - 010000ab\n\n";
    // Only the start and the end are compared, as the layers between them have their own
    // expectations elsewhere.
    EXPECT_EQ(text.substr(0, sync.size()), sync);
    const std::string trailer = "\nDDD TRAILER - 0ff0\n";
    // The subtraction below is unsigned. For a text shorter than the trailer it would wrap to a
    // huge position and substr would throw, so the test stops here instead.
    ASSERT_GE(text.size(), trailer.size());
    EXPECT_EQ(text.substr(text.size() - trailer.size()), trailer);
}

// The layers lie at fixed offsets: attributes at 0, sync at 4, transfer frame header at 8, packet
// header at 14, minor frame header at 24, data at 26, CLCW at 868 and Reed-Solomon code at 872.
// The code is printed before the CLCW although it follows it in memory.
TEST(DumpTelemetryChdo, PrintsEveryLayerFromItsPlace)
{
    // Distinct contents in every part of the CHDO: attributes 4660 and 65534,
    // frame sync 1A CF FC 1D, a channel-2 transfer frame header, an all-ones
    // packet header, minor frame header 1A B5, zero data, CLCW 12 34 56 78 and
    // Reed-Solomon byte j holding j + 1.
    std::array<unsigned char, 1000> chdo{};
    // FF FE must print as 65534, which shows that the length attribute is unsigned here, unlike
    // the length in the SFDU label.
    const unsigned char head[] = {0x12, 0x34, 0xFF, 0xFE, 0x1A, 0xCF, 0xFC, 0x1D,
                                  0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    std::copy(std::begin(head), std::end(head), chdo.begin());
    // Ten bytes of ones give each packet header field its largest value: 7 for three bits, 2047
    // for eleven, 16383 for fourteen, 65535 for sixteen and 4294967295 for the four-byte secondary
    // header.
    std::fill(chdo.begin() + 14, chdo.begin() + 24, 0xFF);
    // Read from the top bit, 1A B5 splits into 00011, 0101, 01, 10, 10 and 1. These are the values
    // 3, 5, 1, 2, 2 and 1 in the order they are printed.
    chdo[24] = 0x1A;
    chdo[25] = 0xB5;
    const unsigned char clcw[] = {0x12, 0x34, 0x56, 0x78};
    std::copy(std::begin(clcw), std::end(clcw), chdo.begin() + 868);
    // Rising values make a lost, repeated or swapped byte visible. The last one, for j = 127, is
    // 0x80.
    for (std::size_t j = 0; j < 128; ++j)
        chdo[872 + j] = static_cast<unsigned char>(j + 1);

    // The data part has 868 - 26 = 842 bytes. At 32 bytes a row that makes 26 full rows and a last
    // one of 10 bytes, which is why it ends in a group of only two bytes.
    const std::string text = CaptureStdout([&] { DumpTelemetryChdo(chdo.data()); });
    EXPECT_EQ(text,
              "TELEMETRY CHDO -     4660 Type Attribute    65534 Length Attribute    1acffc1d Sync\n"
              "VCTF HEADER - 0 Transfer Frame Version Number     0 Operational Control Field\n"
              "291 Spacecraft ID     2 Virtual Channel ID\n"
              "1 Transfer Frame Secondary Header Flag     0 Sync Flag     0 Packet Order Flag\n"
              "86 Master Channel Frame Count     120 Virtual Channel Frame Count\n"
              "3 SSR Operating Mode     350 SSR Read Pointer     0 SSR ID\n"
              "PACKET HEADER - 7 Version No.    1 Secondary Header Flag    65535 Packet Length\n"
              "1 Type Indicator     2047 Application Process Identifier     3 Group Flags\n"
              "16383 Source Sequence Count     4294967295 Packet Secondary Header\n"
              "MINOR FRAME HEADER - 3 Major Frame Count     5 Minor Frame Count\n"
              "1 Collection Format     2 C&DH ID     2 Sun Sensor ID Bits     1 Format ID\n"
              "DATA 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
              "     00000000 00000000 0000\n"
              "REED SOLOMON CODE \n"
              "     01020304 05060708 090a0b0c 0d0e0f10 11121314 15161718 191a1b1c 1d1e1f20 \n"
              "     21222324 25262728 292a2b2c 2d2e2f30 31323334 35363738 393a3b3c 3d3e3f40 \n"
              "     41424344 45464748 494a4b4c 4d4e4f50 51525354 55565758 595a5b5c 5d5e5f60 \n"
              "     61626364 65666768 696a6b6c 6d6e6f70 71727374 75767778 797a7b7c 7d7e7f80\n"
              "CLCW - 0 Control Word Type   18 Command Execution Counter   0 Low Voltage Sense\n"
              "13 Virtual Channel Identification    0 Command Reject    0 No RF    1 Bit Lock\n"
              "0 Lockout    1 Wait    0 Retransmit    3 Farm B Counter    0 Autonomy Bin Firing\n"
              "120 Report Value\n");
}

// Byte 3A selects channel 5, so the last line must show the segment length and first header
// pointer in place of the SSR fields. FF FF fills them to their limits, 3 and 2047.
TEST(DumpVctfHeader, OtherChannelPrintsSegmentLengthAndFirstHeaderPointer)
{
    const unsigned char header[6] = {0x12, 0x3A, 0x56, 0x78, 0xFF, 0xFF};
    EXPECT_EQ(CaptureStdout([&] { DumpVctfHeader(header); }),
              "VCTF HEADER - 0 Transfer Frame Version Number     0 Operational Control Field\n"
              "291 Spacecraft ID     5 Virtual Channel ID\n"
              "1 Transfer Frame Secondary Header Flag     1 Sync Flag     1 Packet Order Flag\n"
              "86 Master Channel Frame Count     120 Virtual Channel Frame Count\n"
              "3 Segment Length ID     2047 First Header Pointer\n");
}

// The length bytes 80 00 00 00 are the smallest signed 32-bit number. An unsigned format would
// print 2147483648 without the minus sign.
TEST(DumpSfduLabel, PrintsCharactersAndSignedLength)
{
    const unsigned char label[20] = {'N', 'J', 'P', 'L', '3', 'K', 0, 0, '0', '0',
                                     '1', '3', 0, 0, 0, 0, 0x80, 0x00, 0x00, 0x00};
    EXPECT_EQ(CaptureStdout([&] { DumpSfduLabel(label); }),
              "SFDU LABEL - NJPL Control Authority Identifier     3 Version ID     K Class ID\n"
              "0013 Data Description Identifier     -2147483648 Length Attribute\n");
}

// With every bit set each field shows its full width: 127 for seven bits, 63 for six, 3 for two,
// 255 for eight and 1 for the single flags. A mask that is too narrow or too wide would change a
// number.
TEST(DumpClcw, PrintsLargestValues)
{
    const unsigned char clcw[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(CaptureStdout([&] { DumpClcw(clcw); }),
              "CLCW - 1 Control Word Type   127 Command Execution Counter   1 Low Voltage Sense\n"
              "63 Virtual Channel Identification    1 Command Reject    1 No RF    1 Bit Lock\n"
              "1 Lockout    1 Wait    1 Retransmit    3 Farm B Counter    1 Autonomy Bin Firing\n"
              "255 Report Value\n");
}

} // namespace
