// Printer of the CLCW of a GSE record.
#include <stdio.h>

#include "orv/gse_layers.h"

// Prints the CLCW as four lines of text on standard output. UnpackClcw first splits the raw bytes
// into a local Clcw, so no bit positions appear here, and the values are then printed as unsigned
// decimals, each followed by its label.
void DumpClcw(const unsigned char *clcw)
{
    Clcw word;
    UnpackClcw(clcw, &word);

    // Brace initialisation widens each uint8_t to the unsigned int that %u expects, and would
    // reject a field type that could lose value.
    printf("CLCW - %u Control Word Type", unsigned{word.controlWordType});
    printf("   %u Command Execution Counter", unsigned{word.commandExecutionCounter});
    printf("   %u Low Voltage Sense\n", unsigned{word.lowVoltageSense});
    printf("%u Virtual Channel Identification", unsigned{word.virtualChannelIdentification});
    printf("    %u Command Reject", unsigned{word.commandReject});
    printf("    %u No RF", unsigned{word.noRf});
    printf("    %u Bit Lock\n", unsigned{word.bitLock});
    printf("%u Lockout", unsigned{word.lockout});
    printf("    %u Wait", unsigned{word.wait});
    printf("    %u Retransmit", unsigned{word.retransmit});
    printf("    %u Farm B Counter", unsigned{word.farmBCounter});
    printf("    %u Autonomy Bin Firing\n", unsigned{word.autonomyBinFiring});
    printf("%u Report Value\n", unsigned{word.reportValue});
}
