/* Module hdf_aosr: attitude/orbit records in an HDF4 ancillary file. The
 * caller opens the file and starts the HDF4 interfaces; identifiers are
 * HDF4's 32-bit integers. */
#ifndef ORV_HDF_AOSR_H
#define ORV_HDF_AOSR_H

#include <stdint.h>
#include "ancil_records.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int32_t vgrp_id_aosr;
extern char Vgrp_descrp_attorb_entry[AOSR_DESCRIPTION_SIZE];

int32_t init_cr_aosr(int32_t file_id, int32_t sd_id, int32_t an_id, const char *vdata_class);
int32_t init_wr_aosr(int32_t file_id, int32_t sd_id, int32_t an_id, const char *vdata_class);
int32_t write_aosr(attorb_entry *record, int32_t recnum);
void close_wr_aosr(void);
int32_t init_acc_aosr(int32_t file_id, int32_t sd_id, const char *access);
int32_t init_rd_aosr(int32_t file_id, int32_t sd_id, const char *access);
int32_t read_aosr(attorb_entry *record, int32_t recnum);
void close_rd_aosr(void);
char *rd_Vgrp_desc_aosr(int32_t file_id, int32_t an_id);
void print_aosr_error(const char *message);
void pack_aosr(unsigned char *packed, const attorb_entry *record);
void unpack_aosr(const unsigned char *packed, attorb_entry *record);
int32_t get_vgrp_id_aosr(void);
int32_t wr_Vgrp_desc_aosr(char *buffer);

#ifdef __cplusplus
}
#endif

#endif
