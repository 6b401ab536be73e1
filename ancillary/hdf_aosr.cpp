// Module hdf_aosr: attitude/orbit records (attorb_entry) in an HDF4
// ancillary file.
//
// A file holds the Vgroup "VG_attorb_entry" (class "VG_AOSR") with a
// data-description annotation, the Vdata "attorb_entry" of packed 650-byte
// records, and the dataset "attorb_entry_pri2bdy" (float64, unlimited x 3 x
// 3) whose row n is the matrix of record n. The caller opens the file and
// starts the HDF4 interfaces; this module attaches one file's structures at
// a time and reports every failure through print_aosr_error.

#include "orv/hdf_aosr.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "hdf.h"
#include "mfhdf.h"

#include "attorb_vectors.hpp"
#include "hdf_vdata.hpp"

using orv::ancillary::get_packed;
using orv::ancillary::kAttorbVectors;
using orv::ancillary::put_packed;
using orv::ancillary::VdataField;
using orv::ancillary::VdataModule;

// Public state.
int32_t vgrp_id_aosr = 0;
char Vgrp_descrp_attorb_entry[AOSR_DESCRIPTION_SIZE];

namespace {

// Private state: the attached structures and the record positions.
int32 vdata_id_aosr = 0;
int32 sds_id_aosr1 = 0;
int32 sds_index1 = 0;
int32 recnum_wr = 0;    // dataset row of the next write
int32 last_recnum = -1; // record read last

constexpr const char *kVgroupName = "VG_attorb_entry";
constexpr const char *kVgroupClass = "VG_AOSR";
constexpr const char *kVdataName = "attorb_entry";
constexpr const char *kDatasetName = "attorb_entry_pri2bdy";
constexpr const char *kFieldList =
    "sctime, istp_time, UT_time, state, att_J2GCI, att_RTN, att_GSE, att_GSM, "
    "att_HSEb, att_HSEa, att_HS, spin_J2GCI, spin_RTN, spin_GSE, spin_GSM, "
    "spin_HSEb, spin_HSEa, spin_HS, pos_J2GCI, pos_GSE, pos_GSM, pos_HSEb, "
    "pos_HSEa, pos_HS, vel_J2GCI, vel_GSE, vel_GSM, vel_HSEb, vel_HSEa, vel_HS";

static_assert(std::string_view(kFieldList).size() < orv::ancillary::kFieldListCapacity);

// The 26 float64 triples follow in record order, vector k packed at
// AOSR_PACKED_VECTORS + 24k.
constexpr std::size_t kVectorSize = 3 * sizeof(double);

constexpr std::size_t kFieldCount = 4 + ATTORB_VECTOR_COUNT;

// The Vdata fields in definition order; the packed layout follows it.
constexpr std::array<VdataField, kFieldCount> make_fields() {
    std::array<VdataField, kFieldCount> f{{
        {"sctime", DFNT_UINT32, 1},
        {"istp_time", DFNT_INT32, 2},
        {"UT_time", DFNT_CHAR8, 13},
        {"state", DFNT_UINT8, 1},
    }};
    for (std::size_t k = 0; k < kAttorbVectors.size(); ++k)
        f[4 + k] = {kAttorbVectors[k].name, DFNT_FLOAT64, 3};
    return f;
}
constexpr std::array<VdataField, kFieldCount> kFields = make_fields();

static_assert(AOSR_PACKED_ISTP_TIME == AOSR_PACKED_SCTIME + sizeof(uint32_t));
static_assert(AOSR_PACKED_UT_TIME == AOSR_PACKED_ISTP_TIME + 2 * sizeof(int32_t));
static_assert(AOSR_PACKED_STATE == AOSR_PACKED_UT_TIME + 13);
static_assert(AOSR_PACKED_VECTORS == AOSR_PACKED_STATE + 1);
static_assert(AOSR_PACKED_SIZE == AOSR_PACKED_VECTORS + ATTORB_VECTOR_COUNT * kVectorSize);
static_assert(sizeof(attorb_entry::UT_time) == 13);
static_assert(sizeof(attorb_entry::istp_time) == 8);
static_assert(sizeof(attorb_entry::pri2bdy) == 9 * sizeof(double));

using Packed = std::array<unsigned char, AOSR_PACKED_SIZE>;

// The description text of the attitude/orbit record, piece by piece.
constexpr std::array<const char *, 49> kDescriptionPieces{{
    "The file 'aosr' is shown below, it was used to create the data in the Vgroup named "
    "'VG_attorb_entry'.\n\n",
    "/* $Id: hdf_aosr,v 1.2 1998/02/19 23:57:42 vqn Exp $ */\n",
    "\n",
    "#include \"hdfi\"\n",
    "\n",
    "struct attorb_entry {\n",
    "    uint32   sctime;      /* time of measurement in S/C clock ticks */\n",
    "\n",
    "    int32    istp_time[2]; /* time of measurement in ISTP format */\n",
    "                           /* YEARDOY,millsecond_of_day */\n",
    "\n",
    "    char8    UT_time[13];  /* UT time */\n",
    "\n",
    "    /* attitude */\n",
    "    float64  pri2bdy[3][3];    /* Primary to body rotation matrix */\n",
    "    uint8    state;    /* state status.  {Beg/end}_{pass/manuever} */\n",
    "\t\t       /* 1 = BP, 2= EP, 3= BM, 4=EM, other=error */\n",
    "    float64  att_J2GCI[3]; /* attitude direction cosines in J2000 */\n",
    "    float64  att_RTN[3]; /* attitude direction cosines in RTN */\n",
    "    float64  att_GSE[3]; /* attitude direction cosines in GSE */\n",
    "    float64  att_GSM[3]; /* attitude direction cosines in GSM */\n",
    "    float64  att_HSEb[3]; /* attitude direction cosines in HSEb */\n",
    "    float64  att_HSEa[3]; /* attitude direction cosines in HSEb */\n",
    "    float64  att_HS[3]; /* attitude direction cosines in HS */\n",
    "\n",
    "    float64  spin_J2GCI[3]; /* spin rate vector in J2000, rad/sec */\n",
    "    float64  spin_RTN[3]; /* spin rate vector in RTN, rad/sec */\n",
    "    float64  spin_GSE[3]; /* spin rate vector in GSE, rad/sec */\n",
    "    float64  spin_GSM[3]; /* spin rate vector in GSM, rad/sec */\n",
    "    float64  spin_HSEb[3]; /* spin rate vector in HSEb, rad/sec */\n",
    "    float64  spin_HSEa[3]; /* spin rate vector in HSEb, rad/sec */\n",
    "    float64  spin_HS[3]; /* spin rate vector in HS, rad/sec */\n",
    "\n",
    "    /* orbit */\n",
    "    float64  pos_J2GCI[3]; /* S/C position in J2000, km */\n",
    "    float64  pos_GSE[3]; /* S/C position in GSE, km */\n",
    "    float64  pos_GSM[3]; /* S/C position in GSM, km */\n",
    "    float64  pos_HSEb[3]; /* S/C position in HSEb, km */\n",
    "    float64  pos_HSEa[3]; /* S/C position in HSEb, km */\n",
    "    float64  pos_HS[3]; /* S/C position in HS, km */\n",
    "\n",
    "    float64  vel_J2GCI[3]; /* S/C velocity in J2000, km/s */\n",
    "    float64  vel_GSE[3]; /* S/C velocity in GSE, km/s */\n",
    "    float64  vel_GSM[3]; /* S/C velocity in GSM, km/s */\n",
    "    float64  vel_HSEb[3]; /* S/C velocity in HSEb, km/s */\n",
    "    float64  vel_HSEa[3]; /* S/C velocity in HSEb, km/s */\n",
    "    float64  vel_HS[3]; /* S/C velocity in HS, km/s */\n",
    "};\n",
    "\n",
}};

// The matrix slab of one record: row n of the dataset.
struct Slab {
    int32 start[3];
    int32 edges[3];
};
Slab matrix_slab(int32 recnum) { return {{recnum, 0, 0}, {1, 3, 3}}; }

// What the shared Vgroup, Vdata and annotation steps take from this module.
constexpr VdataModule kModule{
    .name = "aosr",
    .vgroup_name = kVgroupName, .vgroup_class = kVgroupClass,
    .vdata_name = kVdataName, .field_list = kFieldList, .fields = kFields,
    .packed_size = AOSR_PACKED_SIZE,
    .description = Vgrp_descrp_attorb_entry, .description_size = sizeof Vgrp_descrp_attorb_entry,
    .build_description = wr_Vgrp_desc_aosr, .print_error = print_aosr_error,
    .vgrp_id = vgrp_id_aosr, .vdata_id = vdata_id_aosr, .last_recnum = last_recnum,
};

// Checks the selected dataset against the matrix layout: rank 3, dimension
// sizes (any, 3, 3) and float64, so that a slab of edges (1, 3, 3) is the
// nine float64 of a record's pri2bdy and HDF4 takes no more than the three
// start and edge values handed to it. The first difference prints one
// message.
bool matrix_layout_matches() {
    char what[160];
    int32 rank = 0;
    int32 number_type = 0;
    int32 attributes = 0;
    // The rank comes first, without the dimension sizes: HDF4 writes one
    // size for every dimension the file claims.
    if (SDgetinfo(sds_id_aosr1, nullptr, &rank, nullptr, &number_type, &attributes) == FAIL) {
        print_aosr_error("init_acc_aosr -> SDgetinfo: Couldn't get layout of attorb_entry_pri2bdy");
        return false;
    }
    if (rank != 3) {
        std::snprintf(what, sizeof what,
                      "init_acc_aosr -> layout: dataset attorb_entry_pri2bdy has rank %d, expected 3",
                      static_cast<int>(rank));
        print_aosr_error(what);
        return false;
    }
    int32 dims[H4_MAX_VAR_DIMS] = {};
    if (SDgetinfo(sds_id_aosr1, nullptr, &rank, dims, &number_type, &attributes) == FAIL || rank != 3) {
        print_aosr_error("init_acc_aosr -> SDgetinfo: Couldn't get layout of attorb_entry_pri2bdy");
        return false;
    }
    if (dims[1] != 3 || dims[2] != 3) {
        std::snprintf(what, sizeof what,
                      "init_acc_aosr -> layout: dataset attorb_entry_pri2bdy has dimensions "
                      "%d x %d x %d, expected any x 3 x 3",
                      static_cast<int>(dims[0]), static_cast<int>(dims[1]), static_cast<int>(dims[2]));
        print_aosr_error(what);
        return false;
    }
    if (number_type != DFNT_FLOAT64) {
        std::snprintf(what, sizeof what,
                      "init_acc_aosr -> layout: dataset attorb_entry_pri2bdy has number type %d, "
                      "expected %d",
                      static_cast<int>(number_type), DFNT_FLOAT64);
        print_aosr_error(what);
        return false;
    }
    return true;
}

}  // namespace

void print_aosr_error(const char *message) { orv::ancillary::print_module_error("hdf_aosr", message); }

void pack_aosr(unsigned char *packed, const attorb_entry *record) {
    put_packed(packed, AOSR_PACKED_SCTIME, &record->sctime, sizeof record->sctime);
    put_packed(packed, AOSR_PACKED_ISTP_TIME, record->istp_time, sizeof record->istp_time);
    put_packed(packed, AOSR_PACKED_UT_TIME, record->UT_time, sizeof record->UT_time);
    put_packed(packed, AOSR_PACKED_STATE, &record->state, sizeof record->state);
    for (std::size_t k = 0; k < kAttorbVectors.size(); ++k)
        put_packed(packed, AOSR_PACKED_VECTORS + kVectorSize * k, record->*kAttorbVectors[k].member,
                   kVectorSize);
}

void unpack_aosr(const unsigned char *packed, attorb_entry *record) {
    get_packed(packed, AOSR_PACKED_SCTIME, &record->sctime, sizeof record->sctime);
    get_packed(packed, AOSR_PACKED_ISTP_TIME, record->istp_time, sizeof record->istp_time);
    get_packed(packed, AOSR_PACKED_UT_TIME, record->UT_time, sizeof record->UT_time);
    get_packed(packed, AOSR_PACKED_STATE, &record->state, sizeof record->state);
    for (std::size_t k = 0; k < kAttorbVectors.size(); ++k)
        get_packed(packed, AOSR_PACKED_VECTORS + kVectorSize * k, record->*kAttorbVectors[k].member,
                   kVectorSize);
}

int32_t get_vgrp_id_aosr(void) { return vgrp_id_aosr; }

int32_t wr_Vgrp_desc_aosr(char *buffer) {
    orv::ancillary::append_description(buffer, kDescriptionPieces);
    return 0;
}

int32_t init_cr_aosr(int32_t file_id, int32_t sd_id, int32_t an_id, const char *vdata_class) {
    recnum_wr = 0;  // a fresh Vdata and dataset fill from record 0

    int32_t result = orv::ancillary::create_vgroup_and_vdata(kModule, file_id, an_id, vdata_class);

    // The dataset steps run whatever the steps before gave; their failures
    // are reported and leave the result as it is.
    int32 dims[3] = {SD_UNLIMITED, 3, 3};
    sds_id_aosr1 = SDcreate(sd_id, kDatasetName, DFNT_FLOAT64, 3, dims);
    if (sds_id_aosr1 == -1) print_aosr_error("init_cr_aosr -> SDcreate: Couldn't create attorb_entry_pri2bdy");
    const int32 sds_ref = SDidtoref(sds_id_aosr1);
    if (sds_ref == -1) print_aosr_error("init_cr_aosr -> SDidtoref: Couldn't get ref for attorb_entry_pri2bdy");
    if (Vaddtagref(vgrp_id_aosr, DFTAG_NDG, sds_ref) == -1)
        print_aosr_error("init_cr_aosr -> Vaddtagref: Couldn't add SDS attorb_entry_pri2bdy to Vgrp");
    return result;
}

int32_t init_wr_aosr(int32_t file_id, int32_t sd_id, int32_t an_id, const char *vdata_class) {
    return init_cr_aosr(file_id, sd_id, an_id, vdata_class);
}

int32_t write_aosr(attorb_entry *record, int32_t recnum) {
    Packed packed{};
    pack_aosr(packed.data(), record);

    // An explicit record number places the matrix row too.
    if (recnum != -1) recnum_wr = recnum;
    int32_t result = orv::ancillary::write_packed(kModule, packed.data(), recnum);

    Slab slab = matrix_slab(recnum_wr);
    const intn written = SDwritedata(sds_id_aosr1, slab.start, nullptr, slab.edges, record->pri2bdy);
    // The row advances whether or not the matrix was written.
    recnum_wr = static_cast<int32>(static_cast<uint32_t>(recnum_wr) + 1u);
    if (written == -1) {
        print_aosr_error("write_aosr -> SDwritedata: Problem writing pri2bdy data.");
        result = -1;
    }
    std::memset(record, 0, sizeof *record);
    return result;
}

void close_wr_aosr(void) {
    VSdetach(vdata_id_aosr);
    Vdetach(vgrp_id_aosr);
    SDendaccess(sds_id_aosr1);
}

int32_t init_acc_aosr(int32_t file_id, int32_t sd_id, const char *access) {
    // The dataset steps come first; their failures never reach the result.
    sds_index1 = SDnametoindex(sd_id, kDatasetName);
    if (sds_index1 == -1)
        print_aosr_error("init_acc_aosr -> SDnametoindex: Couldn't find attorb_entry_pri2bdy");
    sds_id_aosr1 = SDselect(sd_id, sds_index1);
    if (sds_id_aosr1 == -1) print_aosr_error("init_acc_aosr -> SDselect: Couldn't select sds_index1");

    int32_t count = orv::ancillary::access_vdata(kModule, file_id, access);
    // A dataset that is there must hold the matrices as the records need
    // them; one that is not is left to the first read, as before. A wrong
    // one fails the access, and the Vdata is detached.
    if (count >= 0 && sds_id_aosr1 != -1 && !matrix_layout_matches()) {
        VSdetach(vdata_id_aosr);
        vdata_id_aosr = FAIL;
        count = -1;
    }
    // After a failed access no matrix is read or written either.
    if (count == -1 && sds_id_aosr1 != -1) {
        SDendaccess(sds_id_aosr1);
        sds_id_aosr1 = FAIL;
    }
    return count;
}

int32_t init_rd_aosr(int32_t file_id, int32_t sd_id, const char *access) {
    return init_acc_aosr(file_id, sd_id, access);
}

int32_t read_aosr(attorb_entry *record, int32_t recnum) {
    int32_t result = 0;
    const std::optional<int32_t> position = orv::ancillary::position_for_read(kModule, recnum, result);
    if (!position) return -1;

    Slab slab = matrix_slab(*position);
    if (SDreaddata(sds_id_aosr1, slab.start, nullptr, slab.edges, record->pri2bdy) == -1) {
        print_aosr_error("read_aosr -> SDreaddata: Couldn't read pri2bdy");
        result = -1;
    }
    Packed packed{};
    if (orv::ancillary::read_packed(kModule, packed.data(), result)) unpack_aosr(packed.data(), record);
    return result;
}

void close_rd_aosr(void) {
    VSdetach(vdata_id_aosr);
    SDendaccess(sds_id_aosr1);
}

char *rd_Vgrp_desc_aosr(int32_t file_id, int32_t an_id) {
    return orv::ancillary::read_description(kModule, file_id, an_id);
}
