// The HDF4 record modules hdf_aosr and hdf_ccr: packed layouts, description
// texts, files written and read back (through the modules, through HDF4's
// own interfaces and through hdp), and the access/read/write edge cases.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "anc_fixture.hpp"
#include "hdf_wrap.hpp"

using anc_test::FileContents;
using anc_test::good_contents;
using anc_test::hdp_output;
using anc_test::sample_aosr;
using anc_test::sample_ccr;
using anc_test::TempDir;
using anc_test::without_hdf_stack;
using anc_test::write_ancillary;

namespace {

// Expected description of the attitude/orbit record, compared byte for byte with the builder's
// output, the stored annotation and the printed text. Spaces, tabs and the final empty line all
// count. The struct quoted here includes pri2bdy, although that matrix is kept in a dataset and is
// not a field of the Vdata.
const std::string kAosrText =
    "The file 'aosr' is shown below, it was used to create the data in the Vgroup named "
    "'VG_attorb_entry'.\n"
    "\n"
    "/* $Id: hdf_aosr,v 1.2 1998/02/19 23:57:42 vqn Exp $ */\n"
    "\n"
    "#include \"hdfi\"\n"
    "\n"
    "struct attorb_entry {\n"
    "    uint32   sctime;      /* time of measurement in S/C clock ticks */\n"
    "\n"
    "    int32    istp_time[2]; /* time of measurement in ISTP format */\n"
    "                           /* YEARDOY,millsecond_of_day */\n"
    "\n"
    "    char8    UT_time[13];  /* UT time */\n"
    "\n"
    "    /* attitude */\n"
    "    float64  pri2bdy[3][3];    /* Primary to body rotation matrix */\n"
    "    uint8    state;    /* state status.  {Beg/end}_{pass/manuever} */\n"
    "\t\t       /* 1 = BP, 2= EP, 3= BM, 4=EM, other=error */\n"
    "    float64  att_J2GCI[3]; /* attitude direction cosines in J2000 */\n"
    "    float64  att_RTN[3]; /* attitude direction cosines in RTN */\n"
    "    float64  att_GSE[3]; /* attitude direction cosines in GSE */\n"
    "    float64  att_GSM[3]; /* attitude direction cosines in GSM */\n"
    "    float64  att_HSEb[3]; /* attitude direction cosines in HSEb */\n"
    "    float64  att_HSEa[3]; /* attitude direction cosines in HSEb */\n"
    "    float64  att_HS[3]; /* attitude direction cosines in HS */\n"
    "\n"
    "    float64  spin_J2GCI[3]; /* spin rate vector in J2000, rad/sec */\n"
    "    float64  spin_RTN[3]; /* spin rate vector in RTN, rad/sec */\n"
    "    float64  spin_GSE[3]; /* spin rate vector in GSE, rad/sec */\n"
    "    float64  spin_GSM[3]; /* spin rate vector in GSM, rad/sec */\n"
    "    float64  spin_HSEb[3]; /* spin rate vector in HSEb, rad/sec */\n"
    "    float64  spin_HSEa[3]; /* spin rate vector in HSEb, rad/sec */\n"
    "    float64  spin_HS[3]; /* spin rate vector in HS, rad/sec */\n"
    "\n"
    "    /* orbit */\n"
    "    float64  pos_J2GCI[3]; /* S/C position in J2000, km */\n"
    "    float64  pos_GSE[3]; /* S/C position in GSE, km */\n"
    "    float64  pos_GSM[3]; /* S/C position in GSM, km */\n"
    "    float64  pos_HSEb[3]; /* S/C position in HSEb, km */\n"
    "    float64  pos_HSEa[3]; /* S/C position in HSEb, km */\n"
    "    float64  pos_HS[3]; /* S/C position in HS, km */\n"
    "\n"
    "    float64  vel_J2GCI[3]; /* S/C velocity in J2000, km/s */\n"
    "    float64  vel_GSE[3]; /* S/C velocity in GSE, km/s */\n"
    "    float64  vel_GSM[3]; /* S/C velocity in GSM, km/s */\n"
    "    float64  vel_HSEb[3]; /* S/C velocity in HSEb, km/s */\n"
    "    float64  vel_HSEa[3]; /* S/C velocity in HSEb, km/s */\n"
    "    float64  vel_HS[3]; /* S/C velocity in HS, km/s */\n"
    "};\n"
    "\n";

// Expected description of the clock-correlation record, held to the same byte-exact comparisons.
// Unlike the attitude/orbit text it ends directly after the closing brace line, with no empty line
// behind it.
const std::string kCcrText =
    "The file 'ccr' is shown below, it was used to create the data in the Vgroup named "
    "'VG_ccr_entry'.\n"
    "\n"
    "/* $Id: hdf_ccr,v 1.2 1998/02/19 23:57:42 vqn Exp $ */\n"
    "#include \"hdfi\"\n"
    "\n"
    "/* The values here are used to convert the S/C values into seconds since */\n"
    "/* the S/C EPOCH which will be a short time after launch */\n"
    "/* S/C_EPOCH_TIME = SC_clock * SLOPE + OFFSET */\n"
    "\n"
    "struct ccr_entry {\n"
    "    uint32   start;    /* Start of range in S/C clock ticks */\n"
    "    uint32   end;      /* End of range in S/C clock ticks */\n"
    "    float64  slope;    /* slope for linear fit */\n"
    "    float64  offset;   /* offset for linear fit */\n"
    "    uint8    cdh;      /* =1: C&DH A, =2: C&DH B, error otherwise */\n"
    "    uint16   year;     /* 4 digit year for product */\n"
    "    uint16   doy;      /* Day of Year for product */\n"
    "};\n";

// Bitwise comparison of whole structs, so doubles must match exactly and bytes between members
// count too. Records passed in have to start out zeroed, as with attorb_entry e{}, before they are
// filled by a read or an unpack.
bool same_record(const attorb_entry &a, const attorb_entry &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;  // all padding zero in both
}

// Opens a file for reading with the Vgroup/Vdata and dataset interfaces.
struct ReadFile {
    // The same path is opened twice because the modules take both a file id for Vgroups and Vdatas
    // and a dataset id. Vinitialize has to follow Hopen, since it prepares that file id for the V
    // and VS calls.
    explicit ReadFile(const std::string &path)
        : file(Hopen(path.c_str(), DFACC_READ, 0)), sd(SDstart(path.c_str(), DFACC_READ)) {
        Vinitialize(file);
    }
    // The V interface is ended before Hclose because it works on the file id that Hclose gives up.
    // A test must close its module access before this object goes out of scope.
    ~ReadFile() {
        SDend(sd);
        Vfinish(file);
        Hclose(file);
    }
    int32 file;
    int32 sd;
};

// ---------------------------------------------------------------------------
// Packed records
// ---------------------------------------------------------------------------

TEST(PackedRecords, AttitudeOrbitFieldsLieAtTheirOffsets) {
    // Checks the packed layout field by field against fixed offsets, then unpacks the same bytes
    // to show that the two directions agree.
    const attorb_entry e = sample_aosr(3);
    // The packed size is 4 + 8 + 13 + 1 = 26 bytes of leading fields plus 26 vectors of three
    // 8-byte doubles, 26 + 624 = 650. No padding is stored.
    std::array<unsigned char, 650> packed;
    // A non-zero filler makes a byte that pack_aosr skips show up as a mismatch instead of passing
    // for a zero value.
    packed.fill(0xEE);
    pack_aosr(packed.data(), &e);

    EXPECT_EQ(0, std::memcmp(packed.data() + 0, &e.sctime, 4));
    EXPECT_EQ(0, std::memcmp(packed.data() + 4, &e.istp_time[0], 4));
    EXPECT_EQ(0, std::memcmp(packed.data() + 8, &e.istp_time[1], 4));
    EXPECT_EQ(0, std::memcmp(packed.data() + 12, e.UT_time, 13));
    EXPECT_EQ(e.state, packed[25]);
    // Treats the vectors from att_J2GCI to vel_HS as one run of 78 doubles, which relies on them
    // being adjacent in the struct in packed order. A member inserted between them would shift the
    // later comparisons.
    const double *vectors = &e.att_J2GCI[0];
    for (int k = 0; k < 26; ++k)
        for (int j = 0; j < 3; ++j) {
            double v;
            // Copied with memcpy because the packed doubles start at offset 26 and are not aligned
            // for direct access. The last one, k = 25 and j = 2, lies at 26 + 600 + 16 = 642 and
            // ends at 650.
            std::memcpy(&v, packed.data() + 26 + 24 * k + 8 * j, 8);
            EXPECT_EQ(vectors[3 * k + j], v) << "vector " << k << " element " << j;
        }

    attorb_entry back{};
    // A marker value in the matrix, which has no place in the packed bytes, shows whether
    // unpacking touches it.
    back.pri2bdy[1][1] = -7.0;
    unpack_aosr(packed.data(), &back);
    attorb_entry expected = e;
    // The sample's own matrix is removed from the expectation because it never travels through the
    // packed record. What should remain is the zeroed matrix of the target with its one marker.
    std::memset(expected.pri2bdy, 0, sizeof expected.pri2bdy);
    expected.pri2bdy[1][1] = -7.0;  // unpack leaves the matrix alone
    EXPECT_TRUE(same_record(expected, back));
}

TEST(PackedRecords, ClockCorrelationFieldsLieAtTheirOffsets) {
    const ccr_entry c = sample_ccr(2);
    // The packed size is 4 + 4 + 8 + 8 + 1 + 2 + 2 = 29 bytes. The one-byte cdh at 24 puts year
    // and doy at the odd offsets 25 and 27, so they are compared with memcmp and not through typed
    // pointers.
    std::array<unsigned char, 29> packed;
    packed.fill(0xEE);
    pack_ccr(packed.data(), &c);
    EXPECT_EQ(0, std::memcmp(packed.data() + 0, &c.start, 4));
    EXPECT_EQ(0, std::memcmp(packed.data() + 4, &c.end, 4));
    EXPECT_EQ(0, std::memcmp(packed.data() + 8, &c.slope, 8));
    EXPECT_EQ(0, std::memcmp(packed.data() + 16, &c.offset, 8));
    EXPECT_EQ(c.cdh, packed[24]);
    EXPECT_EQ(0, std::memcmp(packed.data() + 25, &c.year, 2));
    EXPECT_EQ(0, std::memcmp(packed.data() + 27, &c.doy, 2));

    ccr_entry back;
    // The final memcmp covers padding as well as fields, so the target is cleared first.
    // unpack_ccr has no packed bytes from which to set the padding.
    std::memset(&back, 0, sizeof back);
    unpack_ccr(packed.data(), &back);
    EXPECT_EQ(0, std::memcmp(&c, &back, sizeof c));
}

// ---------------------------------------------------------------------------
// Description texts
// ---------------------------------------------------------------------------

TEST(DescriptionTexts, BuiltByteForByteAndAppended) {
    // One builder, the text it must append, and the size of the buffer it works in. The sizes 2380
    // and 884 are also the lengths of the annotations stored in a file.
    struct Case {
        int32_t (*build)(char *);
        const std::string *text;
        size_t buffer_size;
    };
    for (const Case &c : {Case{wr_Vgrp_desc_aosr, &kAosrText, 2380},
                          Case{wr_Vgrp_desc_ccr, &kCcrText, 884}}) {
        std::vector<char> buffer(c.buffer_size, 0);
        // The builders append to the string already in the buffer, so the prefix must survive. It
        // also means that a caller who wants the bare text has to pass a buffer that begins with a
        // terminator.
        std::strcpy(buffer.data(), "head:");
        EXPECT_EQ(0, c.build(buffer.data()));
        EXPECT_EQ("head:" + *c.text, std::string(buffer.data()));
        // Text and prefix end at 5 + the text length. From there to the end of the buffer
        // everything must still be zero, which catches a builder that writes past its terminator.
        for (size_t i = 5 + c.text->size(); i < buffer.size(); ++i) ASSERT_EQ(0, buffer[i]) << i;
    }
    // Checks the constant itself: this line is indented with two tabs followed by spaces, and
    // turning the tabs into spaces would change the expected bytes.
    EXPECT_NE(std::string::npos, kAosrText.find("\n\t\t       /* 1 = BP,"));
}

// ---------------------------------------------------------------------------
// Files written and read back
// ---------------------------------------------------------------------------

struct FieldHeader {
    // The type is HDF4's number type code as hdp prints it, and the order is the count of elements
    // in the field. For example, istp_time, an int32 array of two, has type 24 and order 2.
    std::string name;
    int type;
    int order;
};

// Field list of a Vdata as hdp prints it in its header dump.
std::vector<FieldHeader> hdp_fields(const std::string &path, const std::string &vdata) {
    // Runs hdp on the named Vdata and picks the field lines out of its whole output. The result
    // keeps the order in which hdp lists the fields.
    std::istringstream in(hdp_output("dumpvd -n " + vdata, path));
    std::vector<FieldHeader> fields;
    std::string line;
    while (std::getline(in, line)) {
        char name[64];
        int index, type, order;
        // A line counts when all four conversions succeed, so other output is skipped. The scan
        // takes at most 63 characters up to the closing bracket, which leaves room for the
        // terminator in name. A line "- field index 1: [istp_time], type=24, order=2" gives
        // istp_time, 24, 2.
        if (std::sscanf(line.c_str(), "- field index %d: [%63[^]]], type=%d, order=%d", &index, name,
                        &type, &order) == 4)
            fields.push_back({name, type, order});
    }
    return fields;
}

// A description annotation read through HDF4's annotation interface: the
// whole annotation as stored, with its length.
std::string read_annotation(int32 file, int32 vgroup_ref) {
    // Returns an empty string unless the Vgroup carries exactly one description, so a missing or a
    // doubled annotation fails the caller's length check. The annotation interface is started and
    // ended within the call.
    const int32 an = ANstart(file);
    std::string text;
    int32 list[4];
    if (ANnumann(an, AN_DATA_DESC, DFTAG_VG, static_cast<uint16>(vgroup_ref)) == 1 &&
        ANannlist(an, AN_DATA_DESC, DFTAG_VG, static_cast<uint16>(vgroup_ref), list) == 1) {
        const int32 length = ANannlen(list[0]);
        // The spare 16 bytes and the 'x' filler keep bytes that were not read from looking like
        // the zero fill the tests expect.
        std::vector<char> buffer(static_cast<size_t>(length) + 16, 'x');
        ANreadann(list[0], buffer.data(), length + 16);
        // The explicit length keeps the zero bytes behind the text. Assigning from a plain C
        // string would stop at the first of them and lose the padding under test.
        text.assign(buffer.data(), static_cast<size_t>(length));
        ANendaccess(list[0]);
    }
    ANend(an);
    return text;
}

// Reads four bytes with the most significant first, whatever the byte order of the host. Each byte
// is widened before its shift so that a high bit never reaches the sign bit of an int. Bytes 00 00
// 03 E9 give 1001, the sctime of record 1.
uint32_t be32(const unsigned char *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Fixture whose file is written afresh for each test in that test's own directory. The members
// keep copies of what was written, and the tests compare every way of reading the file against
// them.
class WrittenFile : public ::testing::Test {
protected:
    // Writes attitude/orbit records 0, 1, 2 with -1, then 5 and (with -1) 6,
    // and clock-correlation records 0, 1, 2, all into one file.
    void SetUp() override {
        path = dir.file("anc.hdf");
        // The file has to be created here first, because SDstart below opens the same path for
        // writing and expects it to exist.
        const int32 file = Hopen(path.c_str(), DFACC_CREATE, 0);
        ASSERT_NE(-1, file);
        Vinitialize(file);
        const int32 sd = SDstart(path.c_str(), DFACC_WRITE);
        const int32 an = ANstart(file);
        // A buffer left dirty does not leak into the annotation.
        std::memset(Vgrp_descrp_attorb_entry, 'x', sizeof Vgrp_descrp_attorb_entry);
        // Both modules share the same file, dataset and annotation ids. The description builder
        // appends to its buffer, so create has to reset that buffer before building, and the dirty
        // bytes set above would expose it if it did not.
        ASSERT_EQ(0, init_cr_aosr(file, sd, an, "aosr class"));
        ASSERT_EQ(0, init_cr_ccr(file, sd, an, "ccr class"));
        // The number passed to write_aosr and the row it should land in. With -1 a record goes
        // behind the last one written: three calls fill rows 0 to 2, the 5 skips rows 3 and 4, and
        // the next -1 gives 6.
        const int numbers[] = {-1, -1, -1, 5, -1};
        const int rows[] = {0, 1, 2, 5, 6};
        for (int i = 0; i < 5; ++i) {
            attorb_entry e = sample_aosr(rows[i]);
            // The copy is taken before the write because write_aosr zeroes the caller's record.
            aosr[rows[i]] = e;
            ASSERT_EQ(0, write_aosr(&e, numbers[i]));
            EXPECT_TRUE(same_record(attorb_entry{}, e)) << "caller's record cleared";
        }
        for (int i = 0; i < 3; ++i) {
            ccr_entry c = sample_ccr(i);
            ccr.push_back(c);
            ASSERT_EQ(0, write_ccr(&c, -1));
            EXPECT_EQ(0, std::memcmp(&c, &zero_ccr, sizeof c));
        }
        // The modules let go of their Vdatas and Vgroups before the interfaces are ended, and the
        // file is closed last. HDF4 refuses to close a file that still has open access elements,
        // so the check on Hclose also covers the two close calls.
        close_wr_aosr();
        close_wr_ccr();
        ANend(an);
        SDend(sd);
        Vfinish(file);
        ASSERT_NE(-1, Hclose(file));
    }

    TempDir dir;
    std::string path;
    // Indexed by record number, so the array has seven slots for five written records. The two
    // unused slots stay zero and must not be compared with what the file holds there.
    std::array<attorb_entry, 7> aosr{};  // records 3 and 4 never written
    std::vector<ccr_entry> ccr;
    const ccr_entry zero_ccr{};
};

// Reads one module by explicit record number and the other with -1, so both ways of addressing
// records are run on the same file, with both modules open together.
TEST_F(WrittenFile, ReadsBackThroughTheModules) {
    ReadFile f(path);
    // Access returns the number of records. Row 6 is the highest one written, so the count is 7
    // even though just five records were written.
    ASSERT_EQ(7, init_acc_aosr(f.file, f.sd, "r"));
    ASSERT_EQ(3, init_acc_ccr(f.file, f.sd, "r"));
    for (int n = 0; n < 7; ++n) {
        attorb_entry e{};
        ASSERT_EQ(0, read_aosr(&e, n));
        if (n == 3 || n == 4) continue;  // never written: HDF4's fill
        EXPECT_TRUE(same_record(aosr[n], e)) << "record " << n;
    }
    for (int n = 0; n < 3; ++n) {
        ccr_entry c;
        std::memset(&c, 0, sizeof c);
        ASSERT_EQ(0, read_ccr(&c, -1));
        EXPECT_EQ(0, std::memcmp(&ccr[n], &c, sizeof c)) << "record " << n;
    }
    close_rd_aosr();
    close_rd_ccr();
}

TEST_F(WrittenFile, HdpSeesTheFieldsAndValues) {
    // Fields in packed order: four leading ones and 26 vectors, with no entry for pri2bdy. The
    // codes are HDF4's number types: 25 is uint32, 24 int32, 4 char8, 21 uint8, 23 uint16 and 6
    // float64.
    const std::vector<FieldHeader> expected_aosr = {
        {"sctime", 25, 1},     {"istp_time", 24, 2},  {"UT_time", 4, 13},    {"state", 21, 1},
        {"att_J2GCI", 6, 3},   {"att_RTN", 6, 3},     {"att_GSE", 6, 3},     {"att_GSM", 6, 3},
        {"att_HSEb", 6, 3},    {"att_HSEa", 6, 3},    {"att_HS", 6, 3},      {"spin_J2GCI", 6, 3},
        {"spin_RTN", 6, 3},    {"spin_GSE", 6, 3},    {"spin_GSM", 6, 3},    {"spin_HSEb", 6, 3},
        {"spin_HSEa", 6, 3},   {"spin_HS", 6, 3},     {"pos_J2GCI", 6, 3},   {"pos_GSE", 6, 3},
        {"pos_GSM", 6, 3},     {"pos_HSEb", 6, 3},    {"pos_HSEa", 6, 3},    {"pos_HS", 6, 3},
        {"vel_J2GCI", 6, 3},   {"vel_GSE", 6, 3},     {"vel_GSM", 6, 3},     {"vel_HSEb", 6, 3},
        {"vel_HSEa", 6, 3},    {"vel_HS", 6, 3}};
    const std::vector<FieldHeader> expected_ccr = {{"start", 25, 1}, {"end", 25, 1},
                                                   {"slope", 6, 1},  {"offset", 6, 1},
                                                   {"cdh", 21, 1},   {"year", 23, 1},
                                                   {"doy", 23, 1}};
    // Compares position by position, so a reordered field list fails even when it holds the same
    // fields.
    auto same = [](const std::vector<FieldHeader> &a, const std::vector<FieldHeader> &b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].order != b[i].order)
                return false;
        return true;
    };
    EXPECT_TRUE(same(expected_aosr, hdp_fields(path, "attorb_entry")));
    EXPECT_TRUE(same(expected_ccr, hdp_fields(path, "ccr_entry")));

    const std::string header = hdp_output("dumpvd -h -n attorb_entry", path);
    // The record size of 650 ties the file to the packed layout. The class is the string handed to
    // init_cr_aosr, while the Vdata name comes from the module.
    EXPECT_NE(std::string::npos, header.find("number of records = 7;")) << header;
    EXPECT_NE(std::string::npos, header.find("record size (in bytes) = 650;"));
    EXPECT_NE(std::string::npos, header.find("name = attorb_entry; class = aosr class;"));

    // Clock-correlation values, one record to a line.
    std::istringstream values(hdp_output("dumpvd -d -n ccr_entry", path));
    for (int n = 0; n < 3; ++n) {
        unsigned long start, end;
        double slope, offset;
        unsigned cdh, year, doy;
        // The values are taken in field order. cdh goes into an unsigned int because hdp prints it
        // as a number, and a char type would pick up just its first digit.
        ASSERT_TRUE(values >> start >> end >> slope >> offset >> cdh >> year >> doy);
        EXPECT_EQ(ccr[n].start, start);
        EXPECT_EQ(ccr[n].end, end);
        // The tolerance allows for the limited decimals in which hdp prints a double. The integer
        // fields are compared exactly.
        EXPECT_NEAR(ccr[n].slope, slope, 1e-6);
        EXPECT_NEAR(ccr[n].offset, offset, 1e-6);
        EXPECT_EQ(ccr[n].cdh, cdh);
        EXPECT_EQ(ccr[n].year, year);
        EXPECT_EQ(ccr[n].doy, doy);
    }

    // The matrices: 7 rows of nine values; rows 3 and 4 were never written
    // and hold the dataset's fill value.
    const std::string sds = hdp_output("dumpsds -h", path);
    EXPECT_NE(std::string::npos, sds.find("Variable Name = attorb_entry_pri2bdy")) << sds;
    // The first dimension can grow, and its current size follows the highest row written, so the
    // skipped rows are counted.
    EXPECT_NE(std::string::npos, sds.find("Size = UNLIMITED (currently 7)"));
    EXPECT_NE(std::string::npos, sds.find("Type= 64-bit floating point"));
    const std::string dump = hdp_output("dumpsds -d -n attorb_entry_pri2bdy", path);
    std::istringstream rows(dump);
    for (int n = 0; n < 7; ++n)
        for (int i = 0; i < 9; ++i) {
            std::string v;
            // Each value is taken as text and converted when its row was written. The tokens of
            // rows 3 and 4 still have to be consumed, or later rows would be compared with the
            // wrong values. With three columns, i = 5 is element [1][2].
            ASSERT_TRUE(rows >> v) << dump;
            if (n == 3 || n == 4) continue;
            EXPECT_EQ(aosr[n].pri2bdy[i / 3][i % 3], std::stod(v)) << "row " << n << " value " << i;
        }
}

TEST_F(WrittenFile, StoredRecordsAreBigEndian) {
    // The Vdata's records as HDF4 stores them, read as one raw element.
    const int32 file = Hopen(path.c_str(), DFACC_READ, 0);
    Vinitialize(file);
    // VSfind gives a reference number, or 0 when there is no such Vdata. The same number under the
    // tag DFTAG_VS addresses the stored data below the Vdata interface.
    const int32 ref = VSfind(file, "attorb_entry");
    ASSERT_GT(ref, 0);
    const int32 length = Hlength(file, DFTAG_VS, static_cast<uint16>(ref));
    // Rows 3 and 4 take up space in the element as well, so 7 * 650 = 4550 bytes are stored.
    ASSERT_EQ(7 * 650, length);
    std::vector<unsigned char> raw(static_cast<size_t>(length));
    // Hgetelement hands over the bytes as they lie in the file. VSread would convert them to the
    // host's number format and hide the stored byte order.
    ASSERT_EQ(length, Hgetelement(file, DFTAG_VS, static_cast<uint16>(ref), raw.data()));
    Vfinish(file);
    Hclose(file);

    for (int n : {0, 1, 2, 5, 6}) {
        // Records lie back to back, so record 5 starts at byte 3250. The gap records are left out
        // of the loop because no field values were written to them.
        const unsigned char *rec = raw.data() + 650 * n;
        EXPECT_EQ(1u + 1000u * n, be32(rec)) << n;               // sctime
        // The first time word is the year times 1000 plus the day of the year, so record 0 holds
        // day 237 of 1997 and each further sample adds one day.
        EXPECT_EQ(uint32_t(1997237 + n), be32(rec + 4)) << n;    // istp_time[0]
        EXPECT_EQ(0, std::memcmp(rec + 12, aosr[n].UT_time, 13)); // all 13 characters
        EXPECT_EQ(aosr[n].state, rec[25]);
    }
    const unsigned char first_sctime[] = {0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(0, std::memcmp(raw.data(), first_sctime, 4));
    // Vector 0 of record 0 begins with 1/8: 3F C0 00 .. 00 in IEEE big-endian.
    const unsigned char eighth[] = {0x3F, 0xC0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(raw.data() + 26, eighth, 8));
}

// The annotations are stored at the full size of the buffer and not at the length of the text.
// This fixes both the total length and the zero bytes after the text.
TEST_F(WrittenFile, AnnotationsHoldTheTextsZeroFilled) {
    const int32 file = Hopen(path.c_str(), DFACC_READ, 0);
    Vinitialize(file);
    struct Case {
        const char *vgroup;
        const std::string *text;
        size_t size;
    };
    for (const Case &c : {Case{"VG_attorb_entry", &kAosrText, 2380},
                          Case{"VG_ccr_entry", &kCcrText, 884}}) {
        const int32 ref = Vfind(file, c.vgroup);
        ASSERT_GT(ref, 0) << c.vgroup;
        const std::string stored = read_annotation(file, ref);
        // Checked with ASSERT because the substr call below throws if the stored text is shorter
        // than the position asked for.
        ASSERT_EQ(c.size, stored.size()) << c.vgroup;
        EXPECT_EQ(*c.text, stored.substr(0, c.text->size()));
        EXPECT_EQ(std::string(c.size - c.text->size(), '\0'), stored.substr(c.text->size()));
    }
    Vfinish(file);
    Hclose(file);

    const std::string vgroups = hdp_output("dumpvg -h", path);
    // The Vgroup class is fixed by the module, unlike the Vdata class, which the caller chooses
    // when creating.
    EXPECT_NE(std::string::npos, vgroups.find("name = VG_attorb_entry; class = VG_AOSR;"));
    EXPECT_NE(std::string::npos, vgroups.find("name = VG_ccr_entry; class = VG_CCR;"));
}

TEST_F(WrittenFile, DescriptionReadersPrintAndReturnTheText) {
    const int32 file = Hopen(path.c_str(), DFACC_READ, 0);
    Vinitialize(file);
    struct Case {
        // Each reader takes the file id and an annotation interface id, and is checked for what it
        // prints, for the pointer it returns and for the text behind that pointer.
        char *(*reader)(int32_t, int32_t);
        const char *buffer;
        const std::string *text;
    };
    for (const Case &c : {Case{rd_Vgrp_desc_ccr, Vgrp_descrp_ccr_entry, &kCcrText},
                          Case{rd_Vgrp_desc_aosr, Vgrp_descrp_attorb_entry, &kAosrText}}) {
        testing::internal::CaptureStdout();
        // Every pass needs a new ANstart, because the id from the previous pass is no longer
        // usable once its reader has returned.
        char *result = c.reader(file, ANstart(file));  // the reader ends the interface
        std::fflush(stdout);
        EXPECT_EQ("1numann= 1 \n2numann= 1 \nAN: " + *c.text + "\n",
                  testing::internal::GetCapturedStdout());
        // The reader returns the module's own global buffer, so the caller must not free it.
        // Reading it as a C string ends at the first zero byte and leaves out the stored fill.
        EXPECT_EQ(c.buffer, result);
        EXPECT_EQ(*c.text, std::string(result));
    }
    Vfinish(file);
    Hclose(file);
}

// ---------------------------------------------------------------------------
// Reading: positions and seeks
// ---------------------------------------------------------------------------

TEST(Reading, SeeksOnlyWhenNotReadingOn) {
    // Follows one access through a series of reads and checks for each the result, the seeks made
    // and the record left in the buffer.
    TempDir dir;
    const std::string path = dir.file("a.hdf");
    ASSERT_TRUE(write_ancillary(path, good_contents(4, 1)));
    ReadFile f(path);
    ASSERT_EQ(4, init_acc_aosr(f.file, f.sd, "r"));

    struct Step {
        int32_t recnum;
        int32_t result;
        std::vector<int32_t> seeks;  // seeks this read makes
        int record;                  // record expected in the buffer
    };
    // A seek is made when the number asked for is not the next position. After record 2 the
    // position is 3, so 0 seeks. The position is then 1, so 0 seeks again, and so does 3. That
    // leaves the position at 4, the record count, where -1 and 7 both fail without a seek.
    const Step steps[] = {
        {0, 0, {}, 0},  {1, 0, {}, 1},  {2, 0, {}, 2},     // in order: no seek
        {0, 0, {0}, 0},                                     // back to 0
        {0, 0, {0}, 0},                                     // the same record again
        {3, 0, {3}, 3},  {-1, -1, {}, 3},                   // past the end: silent
        {-1, -1, {}, 3}, {7, -1, {}, 3},
    };
    // One buffer serves all steps, so that after a failed read it can be seen still to hold record
    // 3.
    attorb_entry e{};
    for (const Step &s : steps) {
        // The log of seeks is global and keeps growing, so it is emptied before each read to hold
        // the seeks of that step alone.
        hdf_wrap::seeks.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(s.result, read_aosr(&e, s.recnum)) << "record " << s.recnum;
        // Reaching the end prints nothing, even though the read returns -1. A caller has to go by
        // the return value.
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(s.seeks, hdf_wrap::seeks) << "record " << s.recnum;
        EXPECT_TRUE(same_record(sample_aosr(s.record), e)) << "record " << s.recnum;
    }
    close_rd_aosr();
}

// The read position is kept in the module and not in the file object. Each pass stops after two of
// three records, so without a reset on access the second pass would begin at record 2.
TEST(Reading, ANewAccessReadsOnFromRecordZero) {
    TempDir dir;
    const std::string path = dir.file("a.hdf");
    ASSERT_TRUE(write_ancillary(path, good_contents(3, 3)));
    for (int pass = 0; pass < 2; ++pass) {
        ReadFile f(path);
        ASSERT_EQ(3, init_acc_aosr(f.file, f.sd, "r"));
        ASSERT_EQ(3, init_acc_ccr(f.file, f.sd, "r"));
        // Emptied after both accesses are set up, so the check below covers the sequential reads
        // alone.
        hdf_wrap::seeks.clear();
        for (int n = 0; n < 2; ++n) {
            attorb_entry e{};
            ccr_entry c{};
            ASSERT_EQ(0, read_aosr(&e, -1));
            ASSERT_EQ(0, read_ccr(&c, -1));
            EXPECT_TRUE(same_record(sample_aosr(n), e)) << "pass " << pass;
            EXPECT_EQ(sample_ccr(n).start, c.start) << "pass " << pass;
        }
        EXPECT_TRUE(hdf_wrap::seeks.empty());
        close_rd_aosr();
        close_rd_ccr();
    }
}

// ---------------------------------------------------------------------------
// Access edge cases
// ---------------------------------------------------------------------------

const char kNoDatasetMessages[] =
    "\nERROR in  hdf_aosr -> init_acc_aosr -> SDnametoindex: Couldn't find attorb_entry_pri2bdy\n"
    "\nERROR in  hdf_aosr -> init_acc_aosr -> SDselect: Couldn't select sds_index1\n";

TEST(Access, MissingOrEmptyVdata) {
    TempDir dir;
    FileContents only_ccr = good_contents(0, 2);
    // Leaves the module's objects out of the file altogether, which differs from a file whose
    // Vdata exists with zero records. Access returns 0 for both, and the message on stderr is what
    // tells them apart.
    only_ccr.aosr = false;
    FileContents only_aosr = good_contents(2, 0);
    only_aosr.ccr = false;
    FileContents empty = good_contents(0, 0);
    ASSERT_TRUE(write_ancillary(dir.file("only_ccr"), only_ccr));
    ASSERT_TRUE(write_ancillary(dir.file("only_aosr"), only_aosr));
    ASSERT_TRUE(write_ancillary(dir.file("empty"), empty));

    struct Case {
        const char *file;
        int32_t (*access)(int32_t, int32_t, const char *);
        void (*close)();
        std::string messages;
    };
    // The attitude/orbit access looks for its dataset before its Vdata and goes on after the
    // dataset fails, hence three messages in that order. The clock-correlation module has no
    // dataset and prints one. The Vdatas that exist but are empty print none.
    const Case cases[] = {
        {"only_ccr", init_acc_aosr, close_rd_aosr,
         std::string(kNoDatasetMessages) +
             "\nERROR in  hdf_aosr -> init_acc_aosr -> VSfind: Found no vdata of specified type.\n"},
        {"only_aosr", init_acc_ccr, close_rd_ccr,
         "\nERROR in  hdf_ccr -> init_acc_ccr -> VSfind: Found no vdata of specified type.\n"},
        {"empty", init_acc_aosr, close_rd_aosr, ""},
        {"empty", init_acc_ccr, close_rd_ccr, ""},
    };
    for (const Case &c : cases) {
        ReadFile f(dir.file(c.file));
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, c.access(f.file, f.sd, "r")) << c.file;
        EXPECT_EQ(c.messages, without_hdf_stack(testing::internal::GetCapturedStderr())) << c.file;
        c.close();  // an empty Vdata stays attached
    }
}

TEST(Access, MissingDatasetFailsTheFirstRead) {
    TempDir dir;
    FileContents contents = good_contents(2, 1);
    // The records are present but their matrices are not. Access still reports two records, so the
    // missing dataset does not stop it, and the failure reaches the caller with the first read.
    contents.dataset = false;
    ASSERT_TRUE(write_ancillary(dir.file("a"), contents));
    ReadFile f(dir.file("a"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(2, init_acc_aosr(f.file, f.sd, "r"));
    EXPECT_EQ(kNoDatasetMessages, without_hdf_stack(testing::internal::GetCapturedStderr()));

    attorb_entry e{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, read_aosr(&e, 0));
    EXPECT_EQ("\nERROR in  hdf_aosr -> read_aosr -> SDreaddata: Couldn't read pri2bdy\n",
              without_hdf_stack(testing::internal::GetCapturedStderr()));
    // Even with a result of -1 the buffer holds the Vdata fields of record 0. The matrix keeps the
    // zeros the caller put there, since nothing was read into it.
    attorb_entry expected = sample_aosr(0);
    std::memset(expected.pri2bdy, 0, sizeof expected.pri2bdy);
    EXPECT_TRUE(same_record(expected, e)) << "the Vdata fields are still read";
    close_rd_aosr();
}

TEST(Access, FailedRecordCountFailsAccessAndRead) {
    TempDir dir;
    ASSERT_TRUE(write_ancillary(dir.file("a"), good_contents(2, 2)));
    ReadFile f(dir.file("a"));
    struct Case {
        int32_t (*access)(int32_t, int32_t, const char *);
        void (*close)();
        const char *module;
        const char *op;
    };
    for (const Case &c : {Case{init_acc_aosr, close_rd_aosr, "hdf_aosr", "aosr"},
                          Case{init_acc_ccr, close_rd_ccr, "hdf_ccr", "ccr"}}) {
        const std::string head = std::string("\nERROR in  ") + c.module + " -> ";
        // The switch makes the record count query fail until it is turned off again. Access then
        // returns -1, which a caller can tell from the 0 given for a missing or empty Vdata.
        hdf_wrap::fail_inquire = true;
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, c.access(f.file, f.sd, "r"));
        hdf_wrap::fail_inquire = false;
        EXPECT_EQ(head + "init_acc_" + c.op + " -> VSinquire: Couldn't get number of records.\n",
                  without_hdf_stack(testing::internal::GetCapturedStderr()));
        // Closing comes after the failed access too, before the same file is opened through the
        // module again further down.
        c.close();
    }
    ASSERT_EQ(2, init_acc_aosr(f.file, f.sd, "r"));
    ASSERT_EQ(2, init_acc_ccr(f.file, f.sd, "r"));
    attorb_entry e{};
    ccr_entry c{};
    // Turned on after a successful access: the reads ask for the record count again and do not
    // rely on the one found at access, so they fail as well.
    hdf_wrap::fail_inquire = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, read_aosr(&e, 0));
    EXPECT_EQ(-1, read_ccr(&c, 0));
    hdf_wrap::fail_inquire = false;
    EXPECT_EQ("\nERROR in  hdf_aosr -> read_aosr -> VSinquire: Couldn't get number of records.\n"
              "\nERROR in  hdf_ccr -> read_ccr -> VSinquire: Couldn't get number of records.\n",
              without_hdf_stack(testing::internal::GetCapturedStderr()));
    close_rd_aosr();
    close_rd_ccr();
}

// ---------------------------------------------------------------------------
// Create and write edge cases
// ---------------------------------------------------------------------------

TEST(Create, FailedDatasetStepsAreReportedOnly) {
    TempDir dir;
    const std::string path = dir.file("a");
    const int32 file = Hopen(path.c_str(), DFACC_CREATE, 0);
    Vinitialize(file);
    const int32 an = ANstart(file);
    // No dataset interface: SDcreate and SDidtoref fail (HDF4 takes the
    // Vaddtagref of the invalid reference without complaint).
    testing::internal::CaptureStderr();
    // The -1 stands in for the dataset id. Both failing dataset steps print a message, yet create
    // returns 0, so its result says nothing about whether a dataset exists.
    EXPECT_EQ(0, init_cr_aosr(file, -1, an, "class"));
    EXPECT_EQ(
        "\nERROR in  hdf_aosr -> init_cr_aosr -> SDcreate: Couldn't create attorb_entry_pri2bdy\n"
        "\nERROR in  hdf_aosr -> init_cr_aosr -> SDidtoref: Couldn't get ref for attorb_entry_pri2bdy\n",
        without_hdf_stack(testing::internal::GetCapturedStderr()));
    close_wr_aosr();
    ANend(an);
    Vfinish(file);
    Hclose(file);
}

// Creates the record set twice in one file and fixes what each create leaves behind: its own
// Vgroup and dataset, with both descriptions on the first Vgroup.
TEST(Create, SecondCreateWritesFromRowZeroAndAnnotatesTheFirstVgroup) {
    TempDir dir;
    const std::string path = dir.file("a");
    const int32 file = Hopen(path.c_str(), DFACC_CREATE, 0);
    Vinitialize(file);
    const int32 sd = SDstart(path.c_str(), DFACC_WRITE);
    const int32 an = ANstart(file);
    ASSERT_EQ(0, init_cr_aosr(file, sd, an, "first"));
    for (int n = 0; n < 3; ++n) {
        attorb_entry e = sample_aosr(n);
        ASSERT_EQ(0, write_aosr(&e, -1));
    }
    // The reference has to be taken before closing, because VQueryref needs a Vgroup that is still
    // attached. Unlike the id, it stays valid in the file and can be used after reopening.
    const int32 first_ref = VQueryref(vgrp_id_aosr);
    close_wr_aosr();
    ASSERT_EQ(0, init_cr_aosr(file, sd, an, "second"));
    EXPECT_EQ(vgrp_id_aosr, get_vgrp_id_aosr());
    const int32 second_ref = VQueryref(vgrp_id_aosr);
    // Samples 10 and 11 differ from the 0 to 2 written first, so values from the wrong dataset
    // cannot pass the check at the end.
    for (int n = 10; n < 12; ++n) {
        attorb_entry e = sample_aosr(n);
        ASSERT_EQ(0, write_aosr(&e, -1));
    }
    close_wr_aosr();
    ANend(an);
    SDend(sd);
    Vfinish(file);
    Hclose(file);

    ASSERT_NE(first_ref, second_ref);
    const std::string vgroups = hdp_output("dumpvg -h", path);
    size_t named = 0;
    // Counts the matches by moving one character past each hit before searching again. Without
    // that step the search would find the same place forever.
    for (size_t at = 0; (at = vgroups.find("name = VG_attorb_entry;", at)) != std::string::npos; ++at)
        ++named;
    EXPECT_EQ(2u, named) << vgroups;

    const int32 rfile = Hopen(path.c_str(), DFACC_READ, 0);
    Vinitialize(rfile);
    const int32 ran = ANstart(rfile);
    // Both creates attach their description to the first Vgroup, which ends up with two while the
    // second has none. Code that looks up the description of the second Vgroup by its reference
    // finds nothing.
    EXPECT_EQ(2, ANnumann(ran, AN_DATA_DESC, DFTAG_VG, static_cast<uint16>(first_ref)));
    EXPECT_EQ(0, ANnumann(ran, AN_DATA_DESC, DFTAG_VG, static_cast<uint16>(second_ref)));
    ANend(ran);
    Vfinish(rfile);
    Hclose(rfile);

    // Two datasets of the same name: the second create's rows start at 0.
    std::istringstream rows(hdp_output("dumpsds -d -i 1", path));
    // The second dataset is picked by its index, counted from 0, since the name fits both. Its 18
    // values must be those of samples 10 and 11 from the very start, with no fill rows ahead of
    // them.
    for (int n = 10; n < 12; ++n)
        for (int i = 0; i < 9; ++i) {
            double v;
            ASSERT_TRUE(rows >> v);
            EXPECT_EQ(sample_aosr(n).pri2bdy[i / 3][i % 3], v) << "row " << n - 10;
        }
    double extra;
    // Running out of values here proves the row count. Had the row counter carried on from the
    // first create, rows 0 to 2 would come first and there would be five.
    EXPECT_FALSE(rows >> extra) << "the second dataset has two rows";
}

// A caller cannot retry a failed write with the same struct, because the record is zeroed whether
// or not the write succeeded. Keep a copy if it may be needed again.
TEST(Write, FailedWriteStillClearsTheRecord) {
    TempDir dir;
    const std::string path = dir.file("a");
    const int32 file = Hopen(path.c_str(), DFACC_CREATE, 0);
    Vinitialize(file);
    const int32 sd = SDstart(path.c_str(), DFACC_WRITE);
    const int32 an = ANstart(file);
    ASSERT_EQ(0, init_cr_aosr(file, sd, an, "c"));
    ASSERT_EQ(0, init_cr_ccr(file, sd, an, "c"));
    // Closing straight after creating leaves the modules without an attached Vdata, which is how
    // the two writes below are made to fail.
    close_wr_aosr();
    close_wr_ccr();

    attorb_entry e = sample_aosr(1);
    ccr_entry c = sample_ccr(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, write_aosr(&e, -1));  // nothing attached any more
    EXPECT_EQ(-1, write_ccr(&c, -1));
    const std::string messages = without_hdf_stack(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(same_record(attorb_entry{}, e));
    const ccr_entry zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &c, sizeof c));
    // Position 0 means that the failed Vdata write is the first thing reported. The other module's
    // message is looked for anywhere in the output, so further messages may stand between the two.
    EXPECT_EQ(0u, messages.find("\nERROR in  hdf_aosr -> write_aosr -> VSwrite: Couldn't write data.\n"))
        << messages;
    EXPECT_NE(std::string::npos,
              messages.find("\nERROR in  hdf_ccr -> write_ccr -> VSwrite: Couldn't write data.\n"));
    ANend(an);
    SDend(sd);
    Vfinish(file);
    Hclose(file);
}

}  // namespace
