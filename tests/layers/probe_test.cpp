// Each decoder of the record layers, and the telemetry CHDO printer, probes
// the host's byte order through byteorder on its own first call only. This
// program supplies a byteorder that counts its calls, and runs alone in its
// process so that every decoder starts with its byte indices unfilled.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "capture_stdout.hpp"
#include "orv/gse_layers.h"
#include "orv/level0.h"

namespace {
int g_probes = 0;
} // namespace

extern "C" int byteorder(int32_t *msb0, int32_t *msb1, int32_t *msb2, int32_t *msb3)
{
    ++g_probes;
    const uint32_t one = 1;
    unsigned char bytes[4];
    std::memcpy(bytes, &one, sizeof bytes);
    const bool bigEndian = bytes[3] != 0;
    *msb0 = bigEndian ? 0 : 3;
    *msb1 = bigEndian ? 1 : 2;
    *msb2 = bigEndian ? 2 : 1;
    *msb3 = bigEndian ? 3 : 0;
    return bigEndian ? 0 : 1;
}

namespace {

TEST(ByteOrderProbe, EachDecoderProbesOnItsFirstCallOnly)
{
    const unsigned char layer[1000] = {};
    SfduLabel label;
    VctfHeader vctf;
    Clcw clcw;
    HeaderAggregation aggregation;

    // The packet and minor frame header decoders that the CHDO printer calls
    // probe for themselves; let them do so first.
    PacketHeader packet;
    MinorFrameHeader minor;
    UnpackPacketHeader(layer, &packet);
    UnpackMinorFrameHeader(layer, &minor);

    int expected = g_probes;
    const auto twice = [&](auto call) {
        call();
        EXPECT_EQ(g_probes, ++expected) << "first call";
        call();
        EXPECT_EQ(g_probes, expected) << "second call";
    };
    twice([&] { UnpackSfduLabel(layer, &label); });
    twice([&] { UnpackVctfHeader(layer, &vctf); });
    twice([&] { UnpackClcw(layer, &clcw); });
    twice([&] { UnpackHeaderAggregation(layer, &aggregation); });
    twice([&] { orv_test::CaptureStdout([&] { DumpTelemetryChdo(layer); }); });
}

} // namespace
