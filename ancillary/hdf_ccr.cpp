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
#include <cstdio>
#include <cstring>
#include <vector>

#include "hdf.h"
#include "mfhdf.h"

#include "hdf_fields.hpp"

using orv::ancillary::get_packed;
using orv::ancillary::put_packed;
using orv::ancillary::VdataField;

// Public state.
int32_t vgrp_id_ccr = 0;
char Vgrp_descrp_ccr_entry[CCR_DESCRIPTION_SIZE];

namespace {

// Private state: the attached Vdata and the record read last.
int32 vdata_id_ccr = 0;
int32 last_recnum = -1;

constexpr const char *kVgroupName = "VG_ccr_entry";
constexpr const char *kVgroupClass = "VG_CCR";
constexpr const char *kVdataName = "ccr_entry";
constexpr const char *kFieldList = "start, end, slope, offset, cdh, year, doy";

// The Vdata fields in definition order, with the packed layout.
constexpr std::array<VdataField, 7> kFields{{
    {"start", DFNT_UINT32, 1, CCR_PACKED_START},
    {"end", DFNT_UINT32, 1, CCR_PACKED_END},
    {"slope", DFNT_FLOAT64, 1, CCR_PACKED_SLOPE},
    {"offset", DFNT_FLOAT64, 1, CCR_PACKED_OFFSET},
    {"cdh", DFNT_UINT8, 1, CCR_PACKED_CDH},
    {"year", DFNT_UINT16, 1, CCR_PACKED_YEAR},
    {"doy", DFNT_UINT16, 1, CCR_PACKED_DOY},
}};

static_assert(CCR_PACKED_END == CCR_PACKED_START + sizeof(uint32_t));
static_assert(CCR_PACKED_SLOPE == CCR_PACKED_END + sizeof(uint32_t));
static_assert(CCR_PACKED_OFFSET == CCR_PACKED_SLOPE + sizeof(double));
static_assert(CCR_PACKED_CDH == CCR_PACKED_OFFSET + sizeof(double));
static_assert(CCR_PACKED_YEAR == CCR_PACKED_CDH + sizeof(uint8_t));
static_assert(CCR_PACKED_DOY == CCR_PACKED_YEAR + sizeof(uint16_t));
static_assert(CCR_PACKED_SIZE == CCR_PACKED_DOY + sizeof(uint16_t));
static_assert(sizeof(double) == 8);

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

}  // namespace

void print_ccr_error(const char *message) {
    std::fprintf(stderr, "\nERROR in  hdf_ccr -> %s\n", message);
    HEprint(stderr, 0);
}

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

int32_t wr_Vgrp_desc_ccr(char *buffer) {
    for (const char *piece : kDescriptionPieces)
        std::strcat(buffer, piece);
    return 0;
}

int32_t init_cr_ccr(int32_t file_id, int32_t /*sd_id*/, int32_t an_id, const char *vdata_class) {
    int32_t result = 0;
    // Every step runs whatever the steps before gave; a failure that is
    // tested prints its message and sets the result.
    auto tested = [&result](bool failed, const char *message) {
        if (failed) {
            print_ccr_error(message);
            result = -1;
        }
    };

    vgrp_id_ccr = Vattach(file_id, -1, "w");
    tested(vgrp_id_ccr == -1, "init_cr_ccr -> Vattach: Couldn't create Vgroup");
    Vsetname(vgrp_id_ccr, kVgroupName);
    Vsetclass(vgrp_id_ccr, kVgroupClass);
    const int32 vgroup_ref = Vfind(file_id, kVgroupName);
    tested(vgroup_ref == 0 || vgroup_ref == -1,
           "init_cr_ccr -> Vfind: Couldn't get Vgrp reference");

    std::memset(Vgrp_descrp_ccr_entry, 0, sizeof Vgrp_descrp_ccr_entry);
    wr_Vgrp_desc_ccr(Vgrp_descrp_ccr_entry);
    const int32 ann_id = ANcreate(an_id, DFTAG_VG, static_cast<uint16>(vgroup_ref), AN_DATA_DESC);
    tested(ann_id == -1, "init_cr_ccr -> ANcreate: Can't create Vgrp description");
    tested(ANwriteann(ann_id, Vgrp_descrp_ccr_entry, CCR_DESCRIPTION_SIZE) == -1,
           "init_cr_ccr -> ANwriteann: Can't write Vgrp description");
    ANendaccess(ann_id);

    vdata_id_ccr = VSattach(file_id, -1, "w");
    tested(vdata_id_ccr == -1, "init_cr_ccr -> VSattach: Couldn't attach to Vdata");
    VSsetname(vdata_id_ccr, kVdataName);
    VSsetclass(vdata_id_ccr, vdata_class);
    tested(Vinsert(vgrp_id_ccr, vdata_id_ccr) == -1,
           "init_cr_ccr -> Vinsert: Couldn't insert Vdata into Vgroup");
    for (const VdataField &field : kFields) {
        if (VSfdefine(vdata_id_ccr, field.name, field.number_type, field.order) != 0) {
            char message[96];
            std::snprintf(message, sizeof message,
                          "init_cr_ccr -> VSfdefine: Couldn't define %s", field.name);
            tested(true, message);
        }
    }
    tested(VSsetfields(vdata_id_ccr, kFieldList) != 0,
           "init_cr_ccr -> VSsetfields: Couldn't set fields");
    return result;
}

int32_t init_wr_ccr(int32_t file_id, int32_t sd_id, int32_t an_id, const char *vdata_class) {
    return init_cr_ccr(file_id, sd_id, an_id, vdata_class);
}

int32_t write_ccr(ccr_entry *record, int32_t recnum) {
    int32_t result = 0;
    Packed packed{};
    pack_ccr(packed.data(), record);

    if (recnum != -1 && VSseek(vdata_id_ccr, recnum) == -1) {
        print_ccr_error("write_ccr -> VSseek: error.");
        result = -1;
    }
    if (VSwrite(vdata_id_ccr, packed.data(), 1, FULL_INTERLACE) == -1) {
        print_ccr_error("write_ccr -> VSwrite: Couldn't write data.");
        result = -1;
    }
    std::memset(record, 0, sizeof *record);
    return result;
}

void close_wr_ccr(void) {
    VSdetach(vdata_id_ccr);
    Vdetach(vgrp_id_ccr);
}

int32_t init_acc_ccr(int32_t file_id, int32_t /*sd_id*/, const char *access) {
    last_recnum = -1;  // a fresh attachment reads on from record 0

    const int32 vdata_ref = VSfind(file_id, kVdataName);
    if (vdata_ref <= 0) {
        print_ccr_error("init_acc_ccr -> VSfind: Found no vdata of specified type.");
        return 0;
    }
    vdata_id_ccr = VSattach(file_id, vdata_ref, access);
    if (vdata_id_ccr == -1) {
        print_ccr_error("init_acc_ccr -> VSattach: Couldn't attach to hdf file.");
        return -1;
    }
    int32 count = 0;
    if (VSinquire(vdata_id_ccr, &count, nullptr, nullptr, nullptr, nullptr) == FAIL) {
        print_ccr_error("init_acc_ccr -> VSinquire: Couldn't get number of records.");
        return -1;
    }
    if (count == 0) return 0;
    if (VSsetfields(vdata_id_ccr, kFieldList) != 0) {
        print_ccr_error("init_acc_ccr -> VSsetfields: Unable to set fields.");
        return -1;
    }
    return count;
}

int32_t init_rd_ccr(int32_t file_id, int32_t sd_id, const char *access) {
    return init_acc_ccr(file_id, sd_id, access);
}

int32_t read_ccr(ccr_entry *record, int32_t recnum) {
    int32_t result = 0;
    const int32 next = static_cast<int32>(static_cast<uint32_t>(last_recnum) + 1u);
    if (recnum == -1) recnum = next;

    int32 count = 0;
    if (VSinquire(vdata_id_ccr, &count, nullptr, nullptr, nullptr, nullptr) == FAIL) {
        print_ccr_error("read_ccr -> VSinquire: Couldn't get number of records.");
        return -1;
    }
    if (recnum >= count) return -1;

    // Reading on from the record read last needs no seek.
    if (recnum != next && VSseek(vdata_id_ccr, recnum) == -1) {
        print_ccr_error("read_ccr -> VSseek unsuccessful");
        result = -1;
    }
    last_recnum = recnum;

    Packed packed{};
    if (VSread(vdata_id_ccr, packed.data(), 1, FULL_INTERLACE) == -1) {
        print_ccr_error("read_ccr -> VSread: Couldn't read data.");
        result = -1;
    } else {
        unpack_ccr(packed.data(), record);
    }
    return result;
}

void close_rd_ccr(void) { VSdetach(vdata_id_ccr); }

char *rd_Vgrp_desc_ccr(int32_t file_id, int32_t an_id) {
    const int32 vgroup_ref = Vfind(file_id, kVgroupName);
    if (vgroup_ref == 0 || vgroup_ref == -1)
        print_ccr_error("rd_Vgrp_ccr -> Vfind: Couldn't get Vgrp reference.");

    const intn numann = ANnumann(an_id, AN_DATA_DESC, DFTAG_VG, static_cast<uint16>(vgroup_ref));
    if (numann == -1) print_ccr_error("rd_Vgrp_ccr -> ANnumann: Couldn't get number of annotations.");
    std::printf("1numann= %d \n", numann);

    std::vector<int32> list;
    intn listed = 0;
    if (numann > 0) {
        list.resize(static_cast<std::size_t>(numann));
        listed = ANannlist(an_id, AN_DATA_DESC, DFTAG_VG, static_cast<uint16>(vgroup_ref),
                           list.data());
        if (listed == -1) print_ccr_error("rd_Vgrp_ccr -> ANannlist: Couldn't");
    }
    std::printf("2numann= %d \n", listed);

    // The Vgroup's last data description is the one read.
    const int32 ann_id = listed > 0 ? list[static_cast<std::size_t>(listed) - 1] : FAIL;
    std::memset(Vgrp_descrp_ccr_entry, 0, sizeof Vgrp_descrp_ccr_entry);
    if (ann_id != FAIL && ANreadann(ann_id, Vgrp_descrp_ccr_entry, CCR_DESCRIPTION_SIZE) == -1)
        print_ccr_error("rd_Vgrp_ccr -> ANreadann: Couldn't");
    std::printf("AN: %.*s\n",
                static_cast<int>(strnlen(Vgrp_descrp_ccr_entry, sizeof Vgrp_descrp_ccr_entry)),
                Vgrp_descrp_ccr_entry);

    if (ann_id != FAIL) ANendaccess(ann_id);
    ANend(an_id);
    return Vgrp_descrp_ccr_entry;
}
