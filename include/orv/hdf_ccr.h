/* Module hdf_ccr: clock-correlation records in an HDF4 ancillary file. The
 * twin of hdf_aosr without the matrix dataset. */
#ifndef ORV_HDF_CCR_H
#define ORV_HDF_CCR_H

#include <stdint.h>
#include "ancil_records.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int32_t vgrp_id_ccr;
/* Holds CCR_DESCRIPTION_SIZE (884) bytes, the size of the annotation written too, so a longer
   description text needs that constant raised with it. */
extern char Vgrp_descrp_ccr_entry[CCR_DESCRIPTION_SIZE];

int32_t init_cr_ccr(int32_t file_id, int32_t sd_id, int32_t an_id, const char *vdata_class);
int32_t init_wr_ccr(int32_t file_id, int32_t sd_id, int32_t an_id, const char *vdata_class);
int32_t write_ccr(ccr_entry *record, int32_t recnum);
void close_wr_ccr(void);
int32_t init_acc_ccr(int32_t file_id, int32_t sd_id, const char *access);
int32_t init_rd_ccr(int32_t file_id, int32_t sd_id, const char *access);
int32_t read_ccr(ccr_entry *record, int32_t recnum);
void close_rd_ccr(void);
char *rd_Vgrp_desc_ccr(int32_t file_id, int32_t an_id);
void print_ccr_error(const char *message);
/* The packed form is 29 bytes with no gaps, year at 25 and doy at 27, while the struct is padded
   to suit its doubles. Fields therefore have to move one by one, as a copy of the whole struct
   would misplace them. */
void pack_ccr(unsigned char *packed, const ccr_entry *record);
void unpack_ccr(const unsigned char *packed, ccr_entry *record);
int32_t get_vgrp_id_ccr(void);
int32_t wr_Vgrp_desc_ccr(char *buffer);

#ifdef __cplusplus
}
#endif

#endif
