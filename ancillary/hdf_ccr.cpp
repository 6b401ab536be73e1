// Module hdf_ccr: clock-correlation records (ccr_entry) in an HDF4
// ancillary file.
//
// A file holds the Vgroup "VG_ccr_entry" (class "VG_CCR") with a
// data-description annotation and the Vdata "ccr_entry" of packed 29-byte
// records. The twin of hdf_aosr without a matrix dataset: the dataset
// interface identifier is taken for symmetry and not used.

#include "orv/hdf_ccr.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "hdf.h"
#include "mfhdf.h"

#include "hdf_vdata.hpp"

using orv::ancillary::get_packed;
using orv::ancillary::put_packed;
using orv::ancillary::VdataField;
using orv::ancillary::VdataModule;

// Public state.
int32_t vgrp_id_ccr = 0;
// One buffer serves both directions: a create builds the text here and writes all of it as the
// annotation, and rd_Vgrp_desc_ccr reads into it and returns its address. Either one overwrites
// what the other left.
char Vgrp_descrp_ccr_entry[CCR_DESCRIPTION_SIZE];

namespace {

// Private state: the attached Vdata and the record read last.
int32 vdata_id_ccr = 0;
// With -1 here, a read of "the next record" resolves to -1 + 1 = 0; each access of the Vdata sets
// it back to -1.
int32 last_recnum = -1;

constexpr const char *kVgroupName = "VG_ccr_entry";
constexpr const char *kVgroupClass = "VG_CCR";
constexpr const char *kVdataName = "ccr_entry";
// Names and order must agree with kFields: the table defines the fields, while this list sets the
// order in which their bytes lie in the packed buffer.
constexpr const char *kFieldList = "start, end, slope, offset, cdh, year, doy";

// The layout check copies the list into a buffer of this capacity. The strict comparison leaves
// room for the terminating zero, without which the list would be cut short and the wrong record
// size computed.
static_assert(std::string_view(kFieldList).size() < orv::ancillary::kFieldListCapacity);

// The Vdata fields in definition order; the packed layout follows it.
constexpr std::array<VdataField, 7> kFields{{
    {"start", DFNT_UINT32, 1},
    {"end", DFNT_UINT32, 1},
    {"slope", DFNT_FLOAT64, 1},
    {"offset", DFNT_FLOAT64, 1},
    {"cdh", DFNT_UINT8, 1},
    {"year", DFNT_UINT16, 1},
    {"doy", DFNT_UINT16, 1},
}};

// These checks leave no padding between fields. Counted from start, end lies at 4, slope at 8,
// offset at 16, cdh at 24, year at 25 and doy at 27, and the record ends at 29. A new or resized
// field must change the offsets, kFields and both copy functions together.
static_assert(CCR_PACKED_END == CCR_PACKED_START + sizeof(uint32_t));
static_assert(CCR_PACKED_SLOPE == CCR_PACKED_END + sizeof(uint32_t));
static_assert(CCR_PACKED_OFFSET == CCR_PACKED_SLOPE + sizeof(double));
static_assert(CCR_PACKED_CDH == CCR_PACKED_OFFSET + sizeof(double));
static_assert(CCR_PACKED_YEAR == CCR_PACKED_CDH + sizeof(uint8_t));
static_assert(CCR_PACKED_DOY == CCR_PACKED_YEAR + sizeof(uint16_t));
static_assert(CCR_PACKED_SIZE == CCR_PACKED_DOY + sizeof(uint16_t));

using Packed = std::array<unsigned char, CCR_PACKED_SIZE>;

// The description text of the clock-correlation record, piece by piece.
constexpr std::array<const char *, 17> kDescriptionPieces{{
    "The file 'ccr' is shown below, it was used to create the data in the Vgroup named "
    "'VG_ccr_entry'.\n\n",
    "/* $Id: hdf_ccr,v 1.2 1998/02/19 23:57:42 vqn Exp $ */\n",
    "#include \"hdfi\"\n",
    "\n",
    "/* The values here are used to convert the S/C values into seconds since */\n",
    "/* the S/C EPOCH which will be a short time after launch */\n",
    "/* S/C_EPOCH_TIME = SC_clock * SLOPE + OFFSET */\n",
    "\n",
    "struct ccr_entry {\n",
    "    uint32   start;    /* Start of range in S/C clock ticks */\n",
    "    uint32   end;      /* End of range in S/C clock ticks */\n",
    "    float64  slope;    /* slope for linear fit */\n",
    "    float64  offset;   /* offset for linear fit */\n",
    "    uint8    cdh;      /* =1: C&DH A, =2: C&DH B, error otherwise */\n",
    "    uint16   year;     /* 4 digit year for product */\n",
    "    uint16   doy;      /* Day of Year for product */\n",
    "};\n",
}};

// What the shared Vgroup, Vdata and annotation steps take from this module.
constexpr VdataModule kModule{
    .name = "ccr",
    .vgroup_name = kVgroupName, .vgroup_class = kVgroupClass,
    .vdata_name = kVdataName, .field_list = kFieldList, .fields = kFields,
    .packed_size = CCR_PACKED_SIZE,
    .description = Vgrp_descrp_ccr_entry, .description_size = sizeof Vgrp_descrp_ccr_entry,
    .build_description = wr_Vgrp_desc_ccr, .print_error = print_ccr_error,
    .vgrp_id = vgrp_id_ccr, .vdata_id = vdata_id_ccr, .last_recnum = last_recnum,
};

}  // namespace

// A failed Vattach in a create, for example, prints "ERROR in  hdf_ccr -> init_cr_ccr -> Vattach:
// Couldn't create Vgroup".
void print_ccr_error(const char *message) { orv::ancillary::print_module_error("hdf_ccr", message); }

// Copying field by field drops the padding that ccr_entry may have, for instance after the
// one-byte cdh.
void pack_ccr(unsigned char *packed, const ccr_entry *record) {
    put_packed(packed, CCR_PACKED_START, &record->start, sizeof record->start);
    put_packed(packed, CCR_PACKED_END, &record->end, sizeof record->end);
    put_packed(packed, CCR_PACKED_SLOPE, &record->slope, sizeof record->slope);
    put_packed(packed, CCR_PACKED_OFFSET, &record->offset, sizeof record->offset);
    put_packed(packed, CCR_PACKED_CDH, &record->cdh, sizeof record->cdh);
    put_packed(packed, CCR_PACKED_YEAR, &record->year, sizeof record->year);
    put_packed(packed, CCR_PACKED_DOY, &record->doy, sizeof record->doy);
}

void unpack_ccr(const unsigned char *packed, ccr_entry *record) {
    get_packed(packed, CCR_PACKED_START, &record->start, sizeof record->start);
    get_packed(packed, CCR_PACKED_END, &record->end, sizeof record->end);
    get_packed(packed, CCR_PACKED_SLOPE, &record->slope, sizeof record->slope);
    get_packed(packed, CCR_PACKED_OFFSET, &record->offset, sizeof record->offset);
    get_packed(packed, CCR_PACKED_CDH, &record->cdh, sizeof record->cdh);
    get_packed(packed, CCR_PACKED_YEAR, &record->year, sizeof record->year);
    get_packed(packed, CCR_PACKED_DOY, &record->doy, sizeof record->doy);
}

int32_t get_vgrp_id_ccr(void) { return vgrp_id_ccr; }

// The pieces are appended, so the buffer must already hold a zero-terminated text and have room
// for them all; a create clears it first.
int32_t wr_Vgrp_desc_ccr(char *buffer) {
    orv::ancillary::append_description(buffer, kDescriptionPieces);
    return 0;
}

int32_t init_cr_ccr(int32_t file_id, int32_t /*sd_id*/, int32_t an_id, const char *vdata_class) {
    return orv::ancillary::create_vgroup_and_vdata(kModule, file_id, an_id, vdata_class);
}

// This creates a new Vgroup and Vdata on each call and does not reopen existing ones; init_acc_ccr
// attaches a Vdata already in the file.
int32_t init_wr_ccr(int32_t file_id, int32_t sd_id, int32_t an_id, const char *vdata_class) {
    return init_cr_ccr(file_id, sd_id, an_id, vdata_class);
}

int32_t write_ccr(ccr_entry *record, int32_t recnum) {
    Packed packed{};
    pack_ccr(packed.data(), record);
    const int32_t result = orv::ancillary::write_packed(kModule, packed.data(), recnum);
    // The caller's record is zeroed even when the write failed, so a caller that wants to retry
    // must keep its own copy.
    std::memset(record, 0, sizeof *record);
    return result;
}

// The ids keep their old values after detaching, so another init call must come before the next
// write.
void close_wr_ccr(void) {
    VSdetach(vdata_id_ccr);
    Vdetach(vgrp_id_ccr);
}

// A result of 0 means either a missing Vdata, with nothing attached, or an empty one, which stays
// attached.
int32_t init_acc_ccr(int32_t file_id, int32_t /*sd_id*/, const char *access) {
    return orv::ancillary::access_vdata(kModule, file_id, access);
}

int32_t init_rd_ccr(int32_t file_id, int32_t sd_id, const char *access) {
    return init_acc_ccr(file_id, sd_id, access);
}

// With recnum -1 and two records, successive calls after an access read records 0 and 1, then
// return -1 without a message because 2 is not below the count. The caller's record is then left
// untouched.
int32_t read_ccr(ccr_entry *record, int32_t recnum) {
    int32_t result = 0;
    if (!orv::ancillary::position_for_read(kModule, recnum, result)) return -1;
    Packed packed{};
    // After a failed seek the read still runs, so the record can be filled although the result is
    // -1.
    if (orv::ancillary::read_packed(kModule, packed.data(), result)) unpack_ccr(packed.data(), record);
    return result;
}

// Access attaches no Vgroup, so only the Vdata is released here.
void close_rd_ccr(void) { VSdetach(vdata_id_ccr); }

// The returned pointer is the module's own buffer and must not be freed. The call also ends an_id,
// so the caller needs a new annotation interface afterwards.
char *rd_Vgrp_desc_ccr(int32_t file_id, int32_t an_id) {
    return orv::ancillary::read_description(kModule, file_id, an_id);
}
