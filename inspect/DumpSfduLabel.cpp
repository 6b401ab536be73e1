// Printer of the SFDU label of a GSE record. Each character field is printed
// as the byte itself, so a zero byte writes a NUL character.
#include <stdio.h>

#include "orv/gse_layers.h"

void DumpSfduLabel(const unsigned char *sfduLabel)
{
    SfduLabel label;
    UnpackSfduLabel(sfduLabel, &label);

    printf("SFDU LABEL - %c%c%c%c Control Authority Identifier", label.controlAuthorityId[0],
           label.controlAuthorityId[1], label.controlAuthorityId[2], label.controlAuthorityId[3]);
    printf("     %c Version ID", label.versionId);
    printf("     %c Class ID\n", label.classId);
    printf("%c%c%c%c Data Description Identifier", label.dataDescriptionId[0],
           label.dataDescriptionId[1], label.dataDescriptionId[2], label.dataDescriptionId[3]);
    printf("     %d Length Attribute\n", label.lengthAttribute);
}
