// Decoder of the 4-byte CLCW (command link control word) of a GSE record.
//
// The word keeps the CCSDS positions of the control word type, virtual
// channel identification, no RF, bit lock, lockout, wait, retransmit, FARM-B
// counter and report value; the command execution counter takes bits 30-24,
// and low voltage sense (17), command reject (16) and autonomy bin firing (8)
// take the bits that the CCSDS word leaves spare.
#include <stdint.h>

#include "big_endian_word.hpp"
#include "orv/gse_layers.h"

// This decoder's own byte indices, filled on its first call.
static int32_t msb0, msb1, msb2, msb3;

namespace {
// A field of the word, right-aligned: (word >> shift) & mask.
constexpr uint8_t Bits(uint32_t word, unsigned shift, uint32_t mask)
{
    return static_cast<uint8_t>((word >> shift) & mask);
}
} // namespace

void UnpackClcw(const unsigned char *clcw, Clcw *word)
{
    fillByteIndices(&msb0, &msb1, &msb2, &msb3);

    const uint32_t w = bigEndian32(clcw, msb0, msb1, msb2, msb3);
    word->controlWordType = Bits(w, 31, 1u);
    word->commandExecutionCounter = Bits(w, 24, 0x7Fu);
    word->virtualChannelIdentification = Bits(w, 18, 0x3Fu);
    word->lowVoltageSense = Bits(w, 17, 1u);
    word->commandReject = Bits(w, 16, 1u);
    word->noRf = Bits(w, 15, 1u);
    word->bitLock = Bits(w, 14, 1u);
    word->lockout = Bits(w, 13, 1u);
    word->wait = Bits(w, 12, 1u);
    word->retransmit = Bits(w, 11, 1u);
    word->farmBCounter = Bits(w, 9, 3u);
    word->autonomyBinFiring = Bits(w, 8, 1u);
    word->reportValue = Bits(w, 0, 0xFFu);
}
