/* Record layers: decoders of the SFDU label, transfer frame header,
 * CLCW and header aggregation of a GSE record, and the printers of a whole
 * record and of its layers. */
#ifndef ORV_GSE_LAYERS_H
#define ORV_GSE_LAYERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SfduLabel {
    int32_t lengthAttribute;
    char controlAuthorityId[4];
    char versionId;
    char classId;
    char dataDescriptionId[4];
} SfduLabel;

/* On this virtual channel the transfer frame header carries the SSR
 * operating mode, read pointer and ID in place of the segment length ID and
 * the first header pointer. */
#define VCTF_SSR_VIRTUAL_CHANNEL 2

typedef struct VctfHeader {
    uint16_t spacecraftId;
    uint16_t firstHeaderPointer;
    uint16_t ssrReadPointer;
    uint8_t versionNumber;
    uint8_t virtualChannelId;
    uint8_t operationalControlFieldFlag;
    uint8_t masterChannelFrameCount;
    uint8_t virtualChannelFrameCount;
    uint8_t secondaryHeaderFlag;
    uint8_t syncFlag;
    uint8_t packetOrderFlag;
    uint8_t segmentLengthId;
    uint8_t ssrOperatingMode;
    uint8_t ssrId;
} VctfHeader;

typedef struct Clcw {
    uint8_t controlWordType;
    uint8_t commandExecutionCounter;
    uint8_t virtualChannelIdentification;
    uint8_t lowVoltageSense;
    uint8_t commandReject;
    uint8_t noRf;
    uint8_t bitLock;
    uint8_t lockout;
    uint8_t wait;
    uint8_t retransmit;
    uint8_t farmBCounter;
    uint8_t autonomyBinFiring;
    uint8_t reportValue;
} Clcw;

typedef struct HeaderAggregation {
    uint16_t primaryType;
    uint16_t primaryLength;
    uint8_t byte8;
    uint8_t byte9;
    uint16_t secondaryType;
    uint16_t secondaryLength;
    uint32_t bytes46to49;
    uint32_t bytes52to55;
    uint32_t bytes56to59;
    uint32_t bytes60to63;
    uint32_t bytes30to33;
    uint32_t millisecondsOfDay;
    uint16_t daysSince1958;
    uint16_t bytes20to21;
    uint16_t bytes38to39;
    uint16_t bytes70to71;
    uint8_t bytes16to19[4];
    uint8_t bytes34to37[4];
    uint8_t bytes40to45[6];
    uint8_t bytes50to51[2];
    uint8_t bytes66to69[4];
    uint8_t bytes72to73[2];
    uint16_t aggregationType;
    uint16_t aggregationLength;
} HeaderAggregation;

void UnpackSfduLabel(const unsigned char *sfduLabel, SfduLabel *label);
void UnpackVctfHeader(const unsigned char *vctfHeader, VctfHeader *header);
void UnpackClcw(const unsigned char *clcw, Clcw *word);
void UnpackHeaderAggregation(const unsigned char *headerAggregation, HeaderAggregation *aggregation);

void DumpOrvBlock(const unsigned char *record);
void DumpTelemetryChdo(const unsigned char *chdo);
void DumpSfduLabel(const unsigned char *sfduLabel);
void DumpVctfHeader(const unsigned char *vctfHeader);
void DumpPacketHeader(const unsigned char *packetHeader);
void DumpMinorFrameHeader(const unsigned char *minorFrameHeader);
void DumpClcw(const unsigned char *clcw);

/* Supplied by the tool that links DumpOrvBlock. */
void DumpDddHeader(const unsigned char *dddHeader);
void DumpHeaderAggregation(const unsigned char *headerAggregation);

#ifdef __cplusplus
}
#endif

#endif
