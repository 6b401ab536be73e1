// A GSE record as blockwrap writes it, and the literal text of the parts of
// its dump that the record layer objects print, shared by the printer tests
// and the dump tool's tests.
#ifndef ORV_TESTS_LAYERS_RECORD_FIXTURE_HPP
#define ORV_TESTS_LAYERS_RECORD_FIXTURE_HPP

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace orv_test {

using namespace std::string_literals;

using Record = std::array<unsigned char, 1122>;

// Zero everywhere but the block and the bytes that the framing writes: the
// sync pattern and the time fields of 1998-03-15 12:34:56.789 UTC (DDD
// header: 92, day 074, 4529678 hundredths, year 1998; header aggregation: 92,
// day 14683 since 1958, 45296789 ms). The block's packet header is
// 08 F3 C1 23 03 4F 12 34 56 78, its minor frame header 1A B5, and data byte
// i holds i mod 256.
inline Record BlockwrapRecord()
{
    Record r{};
    const auto put = [&r](std::size_t offset, std::initializer_list<unsigned char> bytes) {
        for (unsigned char b : bytes)
            r[offset++] = b;
    };
    put(0, {0xFE, 0x6B, 0x28, 0x40});
    put(8, {0x5C});
    put(14, {0x00, 0x74, 0x45, 0x1E, 0x0E});
    put(20, {0x19, 0x98});
    put(62, {0x5C});
    put(66, {0x39, 0x5B, 0x02, 0xB3, 0x2C, 0x95});
    put(134, {0x08, 0xF3, 0xC1, 0x23, 0x03, 0x4F, 0x12, 0x34, 0x56, 0x78});
    put(144, {0x1A, 0xB5});
    for (std::size_t i = 0; i < 842; ++i)
        r[146 + i] = static_cast<unsigned char>(i % 256);
    return r;
}

// The dump up to the DDD header printer's call.
inline const std::string kSyncText = "\n\nSYNC - fe6b2840\n\n";

// An all-zero SFDU label: NUL characters in the identifier fields (the ""s
// literal keeps them).
inline const std::string kZeroSfduLabelText =
    "SFDU LABEL - \0\0\0\0 Control Authority Identifier     \0 Version ID     \0 Class ID\n"
    "\0\0\0\0 Data Description Identifier     0 Length Attribute\n"s;

// The telemetry CHDO of BlockwrapRecord().
inline const std::string kBlockwrapChdoText =
    "TELEMETRY CHDO -     0 Type Attribute    0 Length Attribute    00000000 Sync\n"
    "VCTF HEADER - 0 Transfer Frame Version Number     0 Operational Control Field\n"
    "0 Spacecraft ID     0 Virtual Channel ID\n"
    "0 Transfer Frame Secondary Header Flag     0 Sync Flag     0 Packet Order Flag\n"
    "0 Master Channel Frame Count     0 Virtual Channel Frame Count\n"
    "0 Segment Length ID     0 First Header Pointer\n"
    "PACKET HEADER - 0 Version No.    1 Secondary Header Flag    847 Packet Length\n"
    "0 Type Indicator     243 Application Process Identifier     3 Group Flags\n"
    "291 Source Sequence Count     305419896 Packet Secondary Header\n"
    "MINOR FRAME HEADER - 3 Major Frame Count     5 Minor Frame Count\n"
    "1 Collection Format     2 C&DH ID     2 Sun Sensor ID Bits     1 Format ID\n"
    "DATA 00010203 04050607 08090a0b 0c0d0e0f 10111213 14151617 18191a1b 1c1d1e1f \n"
    "     20212223 24252627 28292a2b 2c2d2e2f 30313233 34353637 38393a3b 3c3d3e3f \n"
    "     40414243 44454647 48494a4b 4c4d4e4f 50515253 54555657 58595a5b 5c5d5e5f \n"
    "     60616263 64656667 68696a6b 6c6d6e6f 70717273 74757677 78797a7b 7c7d7e7f \n"
    "     80818283 84858687 88898a8b 8c8d8e8f 90919293 94959697 98999a9b 9c9d9e9f \n"
    "     a0a1a2a3 a4a5a6a7 a8a9aaab acadaeaf b0b1b2b3 b4b5b6b7 b8b9babb bcbdbebf \n"
    "     c0c1c2c3 c4c5c6c7 c8c9cacb cccdcecf d0d1d2d3 d4d5d6d7 d8d9dadb dcdddedf \n"
    "     e0e1e2e3 e4e5e6e7 e8e9eaeb ecedeeef f0f1f2f3 f4f5f6f7 f8f9fafb fcfdfeff \n"
    "     00010203 04050607 08090a0b 0c0d0e0f 10111213 14151617 18191a1b 1c1d1e1f \n"
    "     20212223 24252627 28292a2b 2c2d2e2f 30313233 34353637 38393a3b 3c3d3e3f \n"
    "     40414243 44454647 48494a4b 4c4d4e4f 50515253 54555657 58595a5b 5c5d5e5f \n"
    "     60616263 64656667 68696a6b 6c6d6e6f 70717273 74757677 78797a7b 7c7d7e7f \n"
    "     80818283 84858687 88898a8b 8c8d8e8f 90919293 94959697 98999a9b 9c9d9e9f \n"
    "     a0a1a2a3 a4a5a6a7 a8a9aaab acadaeaf b0b1b2b3 b4b5b6b7 b8b9babb bcbdbebf \n"
    "     c0c1c2c3 c4c5c6c7 c8c9cacb cccdcecf d0d1d2d3 d4d5d6d7 d8d9dadb dcdddedf \n"
    "     e0e1e2e3 e4e5e6e7 e8e9eaeb ecedeeef f0f1f2f3 f4f5f6f7 f8f9fafb fcfdfeff \n"
    "     00010203 04050607 08090a0b 0c0d0e0f 10111213 14151617 18191a1b 1c1d1e1f \n"
    "     20212223 24252627 28292a2b 2c2d2e2f 30313233 34353637 38393a3b 3c3d3e3f \n"
    "     40414243 44454647 48494a4b 4c4d4e4f 50515253 54555657 58595a5b 5c5d5e5f \n"
    "     60616263 64656667 68696a6b 6c6d6e6f 70717273 74757677 78797a7b 7c7d7e7f \n"
    "     80818283 84858687 88898a8b 8c8d8e8f 90919293 94959697 98999a9b 9c9d9e9f \n"
    "     a0a1a2a3 a4a5a6a7 a8a9aaab acadaeaf b0b1b2b3 b4b5b6b7 b8b9babb bcbdbebf \n"
    "     c0c1c2c3 c4c5c6c7 c8c9cacb cccdcecf d0d1d2d3 d4d5d6d7 d8d9dadb dcdddedf \n"
    "     e0e1e2e3 e4e5e6e7 e8e9eaeb ecedeeef f0f1f2f3 f4f5f6f7 f8f9fafb fcfdfeff \n"
    "     00010203 04050607 08090a0b 0c0d0e0f 10111213 14151617 18191a1b 1c1d1e1f \n"
    "     20212223 24252627 28292a2b 2c2d2e2f 30313233 34353637 38393a3b 3c3d3e3f \n"
    "     40414243 44454647 4849\n"
    "REED SOLOMON CODE \n"
    "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
    "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
    "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"
    "     00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000\n"
    "CLCW - 0 Control Word Type   0 Command Execution Counter   0 Low Voltage Sense\n"
    "0 Virtual Channel Identification    0 Command Reject    0 No RF    0 Bit Lock\n"
    "0 Lockout    0 Wait    0 Retransmit    0 Farm B Counter    0 Autonomy Bin Firing\n"
    "0 Report Value\n";

// The dump after the telemetry CHDO printer returns.
inline const std::string kZeroTrailerText = "\nDDD TRAILER - 0000\n";

} // namespace orv_test

#endif
