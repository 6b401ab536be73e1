// Ancillary files written with plain HDF4 calls, independently of the
// record modules: the Vdatas "attorb_entry" and "ccr_entry" and the dataset
// "attorb_entry_pri2bdy" laid out as the file layout table says, or with one
// field, the dataset's shape or its number type changed, as damaged or
// foreign files may come.
#ifndef ORV_TESTS_ANCILLARY_PLAIN_ANCILLARY_HPP
#define ORV_TESTS_ANCILLARY_PLAIN_ANCILLARY_HPP

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hdf.h"
#include "mfhdf.h"

namespace anc_test {

// One field of a Vdata as it is defined in the file.
struct PlainField {
    std::string name;
    int32 type;
    int32 order;
};

// The attitude/orbit fields of the file layout table, written out here
// rather than taken from the modules.
inline std::vector<PlainField> attorb_layout() {
    std::vector<PlainField> fields{
        {"sctime", DFNT_UINT32, 1},
        {"istp_time", DFNT_INT32, 2},
        {"UT_time", DFNT_CHAR8, 13},
        {"state", DFNT_UINT8, 1},
    };
    for (const char *vector :
         {"att_J2GCI", "att_RTN", "att_GSE", "att_GSM", "att_HSEb", "att_HSEa", "att_HS",
          "spin_J2GCI", "spin_RTN", "spin_GSE", "spin_GSM", "spin_HSEb", "spin_HSEa", "spin_HS",
          "pos_J2GCI", "pos_GSE", "pos_GSM", "pos_HSEb", "pos_HSEa", "pos_HS",
          "vel_J2GCI", "vel_GSE", "vel_GSM", "vel_HSEb", "vel_HSEa", "vel_HS"})
        fields.push_back({vector, DFNT_FLOAT64, 3});
    return fields;
}

inline std::vector<PlainField> ccr_layout() {
    return {
        {"start", DFNT_UINT32, 1}, {"end", DFNT_UINT32, 1},  {"slope", DFNT_FLOAT64, 1},
        {"offset", DFNT_FLOAT64, 1}, {"cdh", DFNT_UINT8, 1}, {"year", DFNT_UINT16, 1},
        {"doy", DFNT_UINT16, 1},
    };
}

// Two clock ranges: [0, 1000000) with slope 2 and offset -5, then
// [1000000, 4294967295) with slope 1 and offset 999995; they meet.
struct PlainCcr {
    double start, end, slope, offset, cdh, year, doy;
};
inline const PlainCcr kPlainCcr[2] = {
    {0.0, 1000000.0, 2.0, -5.0, 1.0, 1997.0, 237.0},
    {1000000.0, 4294967295.0, 1.0, 999995.0, 2.0, 1998.0, 12.0},
};

// What a plain file holds; the defaults make a well-formed file.
struct PlainFile {
    std::vector<PlainField> attorb = attorb_layout();
    std::vector<PlainField> ccr = ccr_layout();
    int attorb_records = 2;
    int32 matrix_type = DFNT_FLOAT64;
    std::vector<int32> matrix_dims{SD_UNLIMITED, 3, 3};  // first: unlimited, grows per record
};

// Stores value v as one element of the given HDF4 number type, in the
// host's form.
inline void put_element(unsigned char *at, int32 type, double v) {
    switch (type) {
    case DFNT_CHAR8: case DFNT_UCHAR8: case DFNT_UINT8: *at = static_cast<unsigned char>(v); break;
    case DFNT_INT8: { const int8_t x = static_cast<int8_t>(v); std::memcpy(at, &x, 1); break; }
    case DFNT_UINT16: { const uint16_t x = static_cast<uint16_t>(v); std::memcpy(at, &x, 2); break; }
    case DFNT_INT16: { const int16_t x = static_cast<int16_t>(v); std::memcpy(at, &x, 2); break; }
    case DFNT_UINT32: { const uint32_t x = static_cast<uint32_t>(v); std::memcpy(at, &x, 4); break; }
    case DFNT_INT32: { const int32_t x = static_cast<int32_t>(v); std::memcpy(at, &x, 4); break; }
    case DFNT_FLOAT32: { const float x = static_cast<float>(v); std::memcpy(at, &x, 4); break; }
    case DFNT_FLOAT64: std::memcpy(at, &v, 8); break;
    default: break;
    }
}

inline std::size_t element_size(int32 type) { return static_cast<std::size_t>(DFKNTsize(type | DFNT_NATIVE)); }

// Writes one Vdata of the given fields with `records` records; element e
// of the field named f in record n takes value(n, f, e).
template <typename Value>
bool write_plain_vdata(int32 file, const char *name, const std::vector<PlainField> &fields,
                       int records, Value value) {
    const int32 vdata = VSattach(file, -1, "w");
    if (vdata == FAIL) return false;
    VSsetname(vdata, name);
    std::string list;
    std::size_t size = 0;
    bool ok = true;
    for (const PlainField &f : fields) {
        ok = VSfdefine(vdata, f.name.c_str(), f.type, f.order) == 0 && ok;
        list += (list.empty() ? "" : ",") + f.name;
        size += element_size(f.type) * static_cast<std::size_t>(f.order);
    }
    ok = VSsetfields(vdata, list.c_str()) == 0 && ok;
    for (int n = 0; n < records && ok; ++n) {
        std::vector<unsigned char> record(size);
        std::size_t at = 0;
        for (const PlainField &f : fields)
            for (int32 e = 0; e < f.order; ++e, at += element_size(f.type))
                put_element(record.data() + at, f.type, value(n, f.name, e));
        ok = VSwrite(vdata, record.data(), 1, FULL_INTERLACE) == 1;
    }
    return VSdetach(vdata) != FAIL && ok;
}

// Writes the file; returns whether every HDF4 call succeeded.
inline bool write_plain_ancillary(const std::string &path, const PlainFile &file) {
    const int32 file_id = Hopen(path.c_str(), DFACC_CREATE, 0);
    if (file_id == FAIL) return false;
    Vinitialize(file_id);
    bool ok = write_plain_vdata(file_id, "attorb_entry", file.attorb, file.attorb_records,
                                [](int n, const std::string &f, int32 e) {
                                    if (f == "sctime") return 1000.0 * n;
                                    if (f == "UT_time") return static_cast<double>('0' + e % 10);
                                    if (f == "state") return 1.0;
                                    return n + e / 4.0;
                                });
    ok = write_plain_vdata(file_id, "ccr_entry", file.ccr, 2,
                           [](int n, const std::string &f, int32) {
                               const PlainCcr &c = kPlainCcr[n];
                               if (f == "start") return c.start;
                               if (f == "end") return c.end;
                               if (f == "slope") return c.slope;
                               if (f == "offset") return c.offset;
                               if (f == "cdh") return c.cdh;
                               if (f == "year") return c.year;
                               return c.doy;
                           }) && ok;
    Vfinish(file_id);
    ok = Hclose(file_id) != FAIL && ok;

    // One row of the matrix dataset to every attitude/orbit record.
    const int32 sd = SDstart(path.c_str(), DFACC_WRITE);
    if (sd == FAIL) return false;
    std::vector<int32> dims = file.matrix_dims;
    const int32 rank = static_cast<int32>(dims.size());
    const int32 sds = SDcreate(sd, "attorb_entry_pri2bdy", file.matrix_type, rank, dims.data());
    ok = sds != FAIL && ok;
    if (file.attorb_records > 0) {
        std::vector<int32> start(dims.size(), 0), edges = dims;
        edges[0] = file.attorb_records;
        std::size_t values = 1;
        for (int32 d : edges) values *= static_cast<std::size_t>(d);
        std::vector<unsigned char> data(values * element_size(file.matrix_type));
        for (std::size_t i = 0; i < values; ++i)
            put_element(data.data() + i * element_size(file.matrix_type), file.matrix_type,
                        static_cast<double>(i) / 8.0);
        ok = SDwritedata(sds, start.data(), nullptr, edges.data(), data.data()) != FAIL && ok;
    }
    SDendaccess(sds);
    return SDend(sd) != FAIL && ok;
}

}  // namespace anc_test

#endif
