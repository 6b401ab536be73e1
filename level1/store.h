/* The daily subset file store of pimslice and kvelslice, with its path
 * rule and file helpers. The store is part of the two programs, not of the
 * installed library, so these declarations are not installed. */
#ifndef ORV_LEVEL1_STORE_H
#define ORV_LEVEL1_STORE_H

#include <stdint.h>
#include "orv/level1.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the buffer that receives a daily file path, end mark included. */
#define SUBSET_PATH_SIZE 256

/* File every record of the group up to the first whose seconds are 0. */
void putPimSubsetGroup(const L1PimSubset *group);
void putKvelSubsetGroup(const L1KvelSubset *group);

/* Path rule and file helpers: each succeeds or ends the process. */
void determineDataFilePathAndCreateDirsAsNeeded(uint32_t seconds, const char *suffix,
                                                char *path, char letter);
void createDirectory(const char *path);
int directoryExists(const char *path);
int openOrCreateFileToReadWrite(const char *path);
void readFromFile(int descriptor, void *buffer, uint32_t count);
void writeToFile(int descriptor, const void *buffer, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
