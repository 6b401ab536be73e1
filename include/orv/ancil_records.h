/* Ancillary records: attitude/orbit and clock-correlation records in
 * memory, and the sizes and layouts of their packed (HDF4 Vdata) forms. */
#ifndef ORV_ANCIL_RECORDS_H
#define ORV_ANCIL_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One attitude/orbit record. */
typedef struct attorb_entry {
    uint32_t sctime;        /* time of measurement, S/C clock ticks */
    int32_t istp_time[2];   /* YEARDOY, millisecond of day */
    char UT_time[13];       /* UT time text, not always zero-terminated */
    double pri2bdy[3][3];   /* primary-to-body rotation matrix [row][col] */
    uint8_t state;          /* 1 BP, 2 EP, 3 BM, 4 EM, other: error */
    double att_J2GCI[3];
    double att_RTN[3];
    double att_GSE[3];
    double att_GSM[3];
    double att_HSEb[3];
    double att_HSEa[3];
    double att_HS[3];
    double spin_J2GCI[3];
    double spin_RTN[3];
    double spin_GSE[3];
    double spin_GSM[3];
    double spin_HSEb[3];
    double spin_HSEa[3];
    double spin_HS[3];
    double pos_J2GCI[3];
    double pos_GSE[3];
    double pos_GSM[3];
    double pos_HSEb[3];
    double pos_HSEa[3];
    double pos_HS[3];
    double vel_J2GCI[3];
    double vel_GSE[3];
    double vel_GSM[3];
    double vel_HSEb[3];
    double vel_HSEa[3];
    double vel_HS[3];
} attorb_entry;

/* The 26 vectors from att_J2GCI to vel_HS lie one after another. */
#define ATTORB_VECTOR_COUNT 26

/* One clock-correlation record. */
typedef struct ccr_entry {
    uint32_t start;   /* start of the clock range, S/C clock ticks */
    uint32_t end;     /* end of the clock range, S/C clock ticks */
    double slope;     /* slope of the linear fit */
    double offset;    /* offset of the linear fit */
    uint8_t cdh;      /* 1: C&DH A, 2: C&DH B, other: error */
    uint16_t year;    /* four-digit year of the product */
    uint16_t doy;     /* day of year of the product */
} ccr_entry;

/* Packed record sizes and field offsets (Vdata records). */
#define AOSR_PACKED_SIZE 650
#define AOSR_PACKED_SCTIME 0
#define AOSR_PACKED_ISTP_TIME 4
#define AOSR_PACKED_UT_TIME 12
#define AOSR_PACKED_STATE 25
#define AOSR_PACKED_VECTORS 26 /* vector k at 26 + 24k */

#define CCR_PACKED_SIZE 29
#define CCR_PACKED_START 0
#define CCR_PACKED_END 4
#define CCR_PACKED_SLOPE 8
#define CCR_PACKED_OFFSET 16
#define CCR_PACKED_CDH 24
#define CCR_PACKED_YEAR 25
#define CCR_PACKED_DOY 27

/* Sizes of the two description buffers (and of the annotations written). */
#define AOSR_DESCRIPTION_SIZE 2380
#define CCR_DESCRIPTION_SIZE 884

#ifdef __cplusplus
}
#endif

#endif
