// Ancillary files that do not hold the layout the records need, written
// with plain HDF4 calls: the access refuses them with one message naming
// the field or the dataset and what differs, the loader ends with status
// 255, a program that loads them files nothing, and no read or write of a
// record module hands HDF4 a record it could overrun.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "anc_fixture.hpp"
#include "plain_ancillary.hpp"

#include "orv/ancil_subs.h"
#include "orv/hdf_aosr.h"
#include "orv/hdf_ccr.h"

using anc_test::ChildResult;
using anc_test::in_child;
using anc_test::load_in_child;
using anc_test::PlainField;
using anc_test::PlainFile;
using anc_test::TempDir;
using anc_test::without_hdf_stack;
using anc_test::write_plain_ancillary;

namespace {

// Changes the definition of one field of a field table.
void change_field(std::vector<PlainField> &fields, const std::string &name, int32 type,
                  int32 order) {
    for (PlainField &f : fields)
        if (f.name == name) f = {name, type, order};
}

const std::string kAosrFailure = "init_ORVancillary: no aosr data!\n";
const std::string kCcrFailure = "init_ORVancillary: no ccr data!\n";

std::string aosr_message(const std::string &what) {
    return "\nERROR in  hdf_aosr -> init_acc_aosr -> " + what + "\n";
}
std::string ccr_message(const std::string &what) {
    return "\nERROR in  hdf_ccr -> init_acc_ccr -> " + what + "\n";
}

struct HostileCase {
    const char *name;
    void (*damage)(PlainFile &);
    std::string expected;  // standard error without HDF4's error stack
};

// One wrong order, one wrong number type and one field of another size
// for each Vdata; the matrix dataset of rank 2, rank 4, float32 and of
// another shape; an empty Vdata whose record is longer than the packed one.
const HostileCase kHostile[] = {
    {"aosr UT_time of order 1000 (1637-byte record)",
     [](PlainFile &f) { change_field(f.attorb, "UT_time", DFNT_CHAR8, 1000); },
     aosr_message("layout: field UT_time has order 1000, expected 13") + kAosrFailure},
    {"aosr sctime as float32 (650-byte record)",
     [](PlainFile &f) { change_field(f.attorb, "sctime", DFNT_FLOAT32, 1); },
     aosr_message("layout: field sctime has number type 5, expected 25") + kAosrFailure},
    {"aosr state as float64 (657-byte record)",
     [](PlainFile &f) { change_field(f.attorb, "state", DFNT_FLOAT64, 1); },
     aosr_message("layout: field state has number type 6, expected 21") + kAosrFailure},
    {"ccr cdh of order 5 (33-byte record)",
     [](PlainFile &f) { change_field(f.ccr, "cdh", DFNT_UINT8, 5); },
     ccr_message("layout: field cdh has order 5, expected 1") + kCcrFailure},
    {"ccr year as int16 (29-byte record)",
     [](PlainFile &f) { change_field(f.ccr, "year", DFNT_INT16, 1); },
     ccr_message("layout: field year has number type 22, expected 23") + kCcrFailure},
    {"ccr doy as 64 float64 (539-byte record)",
     [](PlainFile &f) { change_field(f.ccr, "doy", DFNT_FLOAT64, 64); },
     ccr_message("layout: field doy has number type 6, expected 23") + kCcrFailure},
    {"matrix dataset of rank 2", [](PlainFile &f) { f.matrix_dims = {SD_UNLIMITED, 9}; },
     aosr_message("layout: dataset attorb_entry_pri2bdy has rank 2, expected 3") + kAosrFailure},
    {"matrix dataset of rank 4", [](PlainFile &f) { f.matrix_dims = {SD_UNLIMITED, 3, 3, 2}; },
     aosr_message("layout: dataset attorb_entry_pri2bdy has rank 4, expected 3") + kAosrFailure},
    {"matrix dataset of float32", [](PlainFile &f) { f.matrix_type = DFNT_FLOAT32; },
     aosr_message("layout: dataset attorb_entry_pri2bdy has number type 5, expected 6") +
         kAosrFailure},
    {"matrix dataset of 3 x 4 matrices", [](PlainFile &f) { f.matrix_dims = {SD_UNLIMITED, 3, 4}; },
     aosr_message("layout: dataset attorb_entry_pri2bdy has dimensions 2 x 3 x 4, expected any x 3 x 3") +
         kAosrFailure},
    {"empty aosr Vdata with a further field (658-byte record)",
     [](PlainFile &f) {
         f.attorb_records = 0;
         f.attorb.push_back({"spare", DFNT_FLOAT64, 1});
     },
     aosr_message("layout: record size 658, expected 650") + kAosrFailure},
};

TEST(HostileFiles, LoaderRefusesEachWithItsLayoutMessage) {
    TempDir dir;
    for (const HostileCase &c : kHostile) {
        PlainFile file;
        c.damage(file);
        const std::string path = dir.file("OrvAncillaryData");
        std::filesystem::remove(path);
        ASSERT_TRUE(write_plain_ancillary(path, file)) << c.name;
        const ChildResult r = load_in_child(path.c_str());
        EXPECT_EQ(255, r.status) << c.name;
        EXPECT_EQ(c.expected, without_hdf_stack(r.stderr_text)) << c.name;
    }
}

// Well-formed plain files load: the clock fits give the epoch seconds
// worked out here from the written fits, and a Vdata with a further field
// beside the layout's is read through the layout's fields.
TEST(HostileFiles, WellFormedPlainFilesLoad) {
    TempDir dir;
    PlainFile with_spare;
    with_spare.attorb.push_back({"spare", DFNT_FLOAT64, 4});
    with_spare.ccr.insert(with_spare.ccr.begin() + 2, {"note", DFNT_CHAR8, 40});
    for (const PlainFile &file : {PlainFile{}, with_spare}) {
        const std::string path = dir.file("anc" + std::to_string(file.ccr.size()));
        ASSERT_TRUE(write_plain_ancillary(path, file));
        const ChildResult r = in_child([&path] {
            init_ORVancillary(path.c_str());
            const bool ok = SCclock_to_ORVepoch(3500.0) == 3500.0 * 2.0 - 5.0 + 52069705.0 &&
                            SCclock_to_ORVepoch(2000000.0) == 2000000.0 + 999995.0 + 52069705.0;
            std::fflush(nullptr);
            _exit(ok ? 0 : 3);
        });
        EXPECT_EQ(0, r.status) << path;
        EXPECT_EQ("", r.stderr_text) << path;
    }
}

// After a refused access the module holds nothing attached: a read or a
// write fails with its own message, and HDF4 is never handed the packed
// record to fill from or write into the refused Vdata or dataset. A field
// list that HDF4 could set only in part (a field missing after one of
// another order) is refused the same way.
TEST(HostileFiles, NothingIsReadOrWrittenAfterARefusedAccess) {
    const std::string after =
        "\nERROR in  hdf_aosr -> read_aosr -> VSinquire: Couldn't get number of records.\n"
        "\nERROR in  hdf_ccr -> read_ccr -> VSinquire: Couldn't get number of records.\n"
        "\nERROR in  hdf_aosr -> write_aosr -> VSseek: error.\n"
        "\nERROR in  hdf_aosr -> write_aosr -> VSwrite: Couldn't write data.\n"
        "\nERROR in  hdf_aosr -> write_aosr -> SDwritedata: Problem writing pri2bdy data.\n"
        "\nERROR in  hdf_ccr -> write_ccr -> VSseek: error.\n"
        "\nERROR in  hdf_ccr -> write_ccr -> VSwrite: Couldn't write data.\n";
    struct Case {
        void (*damage)(PlainFile &);
        std::string refusals;
    };
    const Case cases[] = {
        {[](PlainFile &f) {
             f.matrix_dims = {SD_UNLIMITED, 3, 3, 2};
             change_field(f.ccr, "doy", DFNT_FLOAT64, 64);
         },
         aosr_message("layout: dataset attorb_entry_pri2bdy has rank 4, expected 3") +
             ccr_message("layout: field doy has number type 6, expected 23")},
        {[](PlainFile &f) {
             change_field(f.attorb, "UT_time", DFNT_CHAR8, 1000);
             change_field(f.ccr, "cdh", DFNT_UINT8, 5);
             f.ccr.pop_back();  // no doy
         },
         aosr_message("layout: field UT_time has order 1000, expected 13") +
             ccr_message("VSsetfields: Unable to set fields.")},
    };
    TempDir dir;
    const std::string hdp = anc_test::shell_word(ORV_HDP);
    for (const Case &c : cases) {
        PlainFile file;
        c.damage(file);
        const std::string path = dir.file("hostile");
        std::filesystem::remove(path);
        ASSERT_TRUE(write_plain_ancillary(path, file));
        const auto dump = [&] {
            const std::string quoted = anc_test::shell_word(path);
            return anc_test::command_output(hdp + " dumpvd " + quoted + " 2>&1; " + hdp + " dumpsds " +
                                            quoted);
        };
        // hdp must have read the file: two dumps of nothing would compare
        // equal whatever the access did to it.
        const std::string before = dump();
        ASSERT_NE(std::string::npos, before.find("name = ccr_entry;")) << before;

        const int32 file_id = Hopen(path.c_str(), DFACC_WRITE, 0);
        ASSERT_NE(FAIL, file_id);
        Vinitialize(file_id);
        const int32 sd = SDstart(path.c_str(), DFACC_WRITE);
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, init_acc_aosr(file_id, sd, "w"));
        EXPECT_EQ(-1, init_acc_ccr(file_id, sd, "w"));
        attorb_entry a{};
        ccr_entry r{};
        EXPECT_EQ(-1, read_aosr(&a, 0));
        EXPECT_EQ(-1, read_ccr(&r, 0));
        EXPECT_EQ(-1, write_aosr(&a, 0));
        EXPECT_EQ(-1, write_ccr(&r, 0));
        close_rd_aosr();
        close_rd_ccr();
        EXPECT_EQ(c.refusals + after, without_hdf_stack(testing::internal::GetCapturedStderr()));
        SDend(sd);
        Vfinish(file_id);
        Hclose(file_id);
        EXPECT_EQ(before, dump());
    }
}

#if defined(ORV_PIMSLICE) && defined(ORV_SAMPLE_TOOL)
// A real program on a hostile ancillary file ends at its start with status
// 255 and files nothing.
TEST(HostileFiles, PimsliceStopsWithStatus255AndFilesNothing) {
    TempDir dir;
    const std::filesystem::path ancillary = dir.path() / "ancillary";
    const std::filesystem::path base = dir.path() / "data" / "pim";
    std::filesystem::create_directories(ancillary);
    std::filesystem::create_directories(base);
    PlainFile file;
    change_field(file.ccr, "doy", DFNT_FLOAT64, 64);
    ASSERT_TRUE(write_plain_ancillary((ancillary / "OrvAncillaryData").string(), file));
    const std::string level0 = dir.file("level0");
    using anc_test::shell_word;
    const std::string make_level0 =
        shell_word(ORV_SAMPLE_TOOL) + " level0 " + shell_word(level0) + " --blocks 20";
    ASSERT_EQ(0, std::system(make_level0.c_str()));

    const std::string errors = dir.file("stderr");
    const std::string command = "ORV_DATA=" + shell_word(ancillary.string()) +
                                " L1_PIM_DATA_BASE_DIRECTORY=" + shell_word(base.string()) + " " +
                                shell_word(ORV_PIMSLICE) + " " + shell_word(level0) + " > /dev/null 2> " +
                                shell_word(errors);
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(255, WEXITSTATUS(status));
    std::string text;
    if (FILE *in = std::fopen(errors.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, n);
        std::fclose(in);
    }
    EXPECT_EQ(ccr_message("layout: field doy has number type 6, expected 23") + kCcrFailure,
              without_hdf_stack(text));
    EXPECT_TRUE(std::filesystem::is_empty(base));
}
#endif

// A data description longer than the module's buffer is read only as far
// as the buffer goes.
TEST(HostileFiles, LongDescriptionIsReadToTheBufferOnly) {
    TempDir dir;
    const std::string path = dir.file("described");
    const int32 file_id = Hopen(path.c_str(), DFACC_CREATE, 0);
    ASSERT_NE(FAIL, file_id);
    Vinitialize(file_id);
    const int32 group = Vattach(file_id, -1, "w");
    Vsetname(group, "VG_ccr_entry");
    Vdetach(group);
    int32 an = ANstart(file_id);
    const int32 ann = ANcreate(an, DFTAG_VG, static_cast<uint16>(Vfind(file_id, "VG_ccr_entry")),
                               AN_DATA_DESC);
    std::string text(3 * CCR_DESCRIPTION_SIZE, 'y');
    ASSERT_NE(FAIL, ANwriteann(ann, text.data(), static_cast<int32>(text.size())));
    ANendaccess(ann);
    ANend(an);

    testing::internal::CaptureStdout();
    const char *read = rd_Vgrp_desc_ccr(file_id, ANstart(file_id));
    std::fflush(stdout);
    EXPECT_EQ("1numann= 1 \n2numann= 1 \nAN: " + std::string(CCR_DESCRIPTION_SIZE, 'y') + "\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::string(CCR_DESCRIPTION_SIZE, 'y'), std::string(read, CCR_DESCRIPTION_SIZE));
    Vfinish(file_id);
    Hclose(file_id);
}

}  // namespace
