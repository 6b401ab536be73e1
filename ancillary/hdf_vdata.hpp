// Shared by the two HDF4 record modules: the Vgroup, Vdata and annotation
// steps that both modules take the same way, told apart only by a module's
// names, message prefixes, field table, sizes, error printer and state; the
// check of a file's Vdata against the packed layout; and the copying of
// packed fields.
//
// Nothing here needs the C++ runtime: no allocation but malloc/free, no
// exceptions, no library containers; a plain C program links the modules.
//
// Each module keeps its public procedures and composes them from these
// steps, putting its own steps (the matrix dataset of the attitude/orbit
// records) between them where they belong.
#ifndef ORV_ANCILLARY_HDF_VDATA_HPP
#define ORV_ANCILLARY_HDF_VDATA_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "hdf.h"
#include "mfhdf.h"

namespace orv::ancillary {

// The records' int32_t and double members go to and from HDF4's int32 and
// float64 fields byte for byte.
static_assert(std::is_same_v<int32, int32_t>);
static_assert(sizeof(double) == 8 && sizeof(float64) == 8);

// One field of a packed Vdata record: its name, HDF4 number type and order
// (number of values).
struct VdataField {
    const char *name;
    int32_t number_type;
    int32_t order;
};

// Room for a module's field list where HDF4 wants it as a modifiable text.
inline constexpr std::size_t kFieldListCapacity = 512;

// Packed fields lie at any byte offset and are therefore moved bytewise,
// never accessed in place.

// Copies `size` bytes of a record field into the packed record at `offset`.
inline void put_packed(unsigned char *packed, std::size_t offset, const void *field,
                       std::size_t size) {
    std::memcpy(packed + offset, field, size);
}

// Copies `size` bytes at `offset` of the packed record into a record field.
inline void get_packed(const unsigned char *packed, std::size_t offset, void *field,
                       std::size_t size) {
    std::memcpy(field, packed + offset, size);
}

// What tells one record module from the other.
struct VdataModule {
    // Ends the message prefix of every operation: "init_cr_<name> -> ...".
    const char *name;

    const char *vgroup_name;   // Vgroup made by a create, found by the description reader
    const char *vgroup_class;
    const char *vdata_name;    // Vdata made by a create, found by an access
    const char *field_list;    // set for writing and again for reading
    std::span<const VdataField> fields;  // defined in this order by a create
    std::size_t packed_size;   // bytes of one packed record of the field list

    // The description buffer, written and read whole, and its text's builder.
    char *description;
    std::size_t description_size;
    int32_t (*build_description)(char *buffer);

    void (*print_error)(const char *message);

    // Module state.
    int32_t &vgrp_id;
    int32_t &vdata_id;
    int32_t &last_recnum;
};

namespace detail {

// Prints "<operation>_<module name> -> <what>" through the module's error
// printer.
inline void report(const VdataModule &module, const char *operation, const char *what) {
    char message[256];
    std::snprintf(message, sizeof message, "%s_%s -> %s", operation, module.name, what);
    module.print_error(message);
}

}  // namespace detail

// Prints "\nERROR in  <module> -> <message>\n" and then HDF4's error stack,
// both on standard error.
inline void print_module_error(const char *module, const char *message) {
    std::fprintf(stderr, "\nERROR in  %s -> %s\n", module, message);
    HEprint(stderr, 0);
}

// Appends the description pieces, in order, to the text the buffer holds.
inline void append_description(char *buffer, std::span<const char *const> pieces) {
    for (const char *piece : pieces)
        std::strcat(buffer, piece);
}

// Create steps from the new Vgroup to the Vdata's field list: the Vgroup, its
// description annotation, the Vdata in it and its fields. Every step runs
// whatever the steps before gave; a tested failure prints its message and
// makes the result -1, an untested step prints nothing.
inline int32_t create_vgroup_and_vdata(const VdataModule &module, int32_t file_id, int32_t an_id,
                                const char *vdata_class) {
    int32_t result = 0;
    auto tested = [&](bool failed, const char *what) {
        if (failed) {
            detail::report(module, "init_cr", what);
            result = -1;
        }
    };

    module.vgrp_id = Vattach(file_id, -1, "w");
    tested(module.vgrp_id == -1, "Vattach: Couldn't create Vgroup");
    Vsetname(module.vgrp_id, module.vgroup_name);
    Vsetclass(module.vgrp_id, module.vgroup_class);
    const int32 vgroup_ref = Vfind(file_id, module.vgroup_name);
    tested(vgroup_ref == 0 || vgroup_ref == -1, "Vfind: Couldn't get Vgrp reference");

    // A cleared buffer holds exactly one text, whatever an earlier create left.
    std::memset(module.description, 0, module.description_size);
    module.build_description(module.description);
    const int32 ann_id = ANcreate(an_id, DFTAG_VG, static_cast<uint16>(vgroup_ref), AN_DATA_DESC);
    tested(ann_id == -1, "ANcreate: Can't create Vgrp description");
    tested(ANwriteann(ann_id, module.description, static_cast<int32>(module.description_size)) == -1,
           "ANwriteann: Can't write Vgrp description");
    ANendaccess(ann_id);

    module.vdata_id = VSattach(file_id, -1, "w");
    tested(module.vdata_id == -1, "VSattach: Couldn't attach to Vdata");
    VSsetname(module.vdata_id, module.vdata_name);
    VSsetclass(module.vdata_id, vdata_class);
    tested(Vinsert(module.vgrp_id, module.vdata_id) == -1, "Vinsert: Couldn't insert Vdata into Vgroup");
    for (const VdataField &field : module.fields) {
        if (VSfdefine(module.vdata_id, field.name, field.number_type, field.order) != 0) {
            char what[96];
            std::snprintf(what, sizeof what, "VSfdefine: Couldn't define %s", field.name);
            tested(true, what);
        }
    }
    tested(VSsetfields(module.vdata_id, module.field_list) != 0, "VSsetfields: Couldn't set fields");
    return result;
}

// Write steps of the Vdata record: the seek to an explicit record number
// (-1: none) and the write of the packed record. Returns 0, or -1 after a
// failure of either, each with its message.
inline int32_t write_packed(const VdataModule &module, const unsigned char *packed, int32_t recnum) {
    int32_t result = 0;
    // A failed seek leaves the record to be written at the current position.
    if (recnum != -1 && VSseek(module.vdata_id, recnum) == -1) {
        detail::report(module, "write", "VSseek: error.");
        result = -1;
    }
    if (VSwrite(module.vdata_id, packed, 1, FULL_INTERLACE) == -1) {
        detail::report(module, "write", "VSwrite: Couldn't write data.");
        result = -1;
    }
    return result;
}

namespace detail {

// Checks the attached Vdata against the packed layout: every field of the
// layout must have exactly its number type and order, and the record that
// HDF4 moves must be the packed size, for that is all the packed record
// holds that HDF4 reads into or writes from. With the field list set, that
// record is the field list's; without it (an empty Vdata, whose fields are
// not set), a write would move the Vdata's whole record. The first
// difference prints one message naming the field and what differs.
inline bool layout_matches(const VdataModule &module, bool fields_set) {
    char what[160];
    for (const VdataField &field : module.fields) {
        int32 index = -1;
        if (VSfindex(module.vdata_id, field.name, &index) == FAIL) {
            std::snprintf(what, sizeof what, "layout: field %s not found", field.name);
            report(module, "init_acc", what);
            return false;
        }
        const int32 type = VFfieldtype(module.vdata_id, index);
        if (type != field.number_type) {
            std::snprintf(what, sizeof what, "layout: field %s has number type %d, expected %d",
                          field.name, static_cast<int>(type), static_cast<int>(field.number_type));
            report(module, "init_acc", what);
            return false;
        }
        const int32 order = VFfieldorder(module.vdata_id, index);
        if (order != field.order) {
            std::snprintf(what, sizeof what, "layout: field %s has order %d, expected %d", field.name,
                          static_cast<int>(order), static_cast<int>(field.order));
            report(module, "init_acc", what);
            return false;
        }
    }
    // HDF4 takes the field list as a modifiable text; none stands for every
    // field of the Vdata.
    char list[kFieldListCapacity];
    std::snprintf(list, sizeof list, "%s", module.field_list);
    const int32 size = VSsizeof(module.vdata_id, fields_set ? list : nullptr);
    if (size < 0 || static_cast<std::size_t>(size) != module.packed_size) {
        std::snprintf(what, sizeof what, "layout: record size %d, expected %d",
                      static_cast<int>(size), static_cast<int>(module.packed_size));
        report(module, "init_acc", what);
        return false;
    }
    return true;
}

}  // namespace detail

// Access steps of the Vdata: find it by name, attach it, count its records
// and set its fields. Returns the record count, 0 for a missing or empty
// Vdata, or -1 after a failure. Reading starts afresh from record 0.
// A Vdata, empty or not, whose fields cannot be set or do not make the
// packed layout is an access failure (-1): it is detached again, so no
// later read or write of the module can hand its records to HDF4.
inline int32_t access_vdata(const VdataModule &module, int32_t file_id, const char *access) {
    module.last_recnum = -1;  // a fresh attachment reads on from record 0

    const int32 vdata_ref = VSfind(file_id, module.vdata_name);
    if (vdata_ref <= 0) {
        detail::report(module, "init_acc", "VSfind: Found no vdata of specified type.");
        return 0;
    }
    module.vdata_id = VSattach(file_id, vdata_ref, access);
    if (module.vdata_id == -1) {
        detail::report(module, "init_acc", "VSattach: Couldn't attach to hdf file.");
        return -1;
    }
    int32 count = 0;
    if (VSinquire(module.vdata_id, &count, nullptr, nullptr, nullptr, nullptr) == FAIL) {
        detail::report(module, "init_acc", "VSinquire: Couldn't get number of records.");
        return -1;
    }
    // A field list that HDF4 sets only in part (a field missing) would
    // still be read: that Vdata is detached as a wrong layout is.
    bool usable = true;
    if (count != 0 && VSsetfields(module.vdata_id, module.field_list) != 0) {
        detail::report(module, "init_acc", "VSsetfields: Unable to set fields.");
        usable = false;
    }
    if (!usable || !detail::layout_matches(module, count != 0)) {
        VSdetach(module.vdata_id);
        module.vdata_id = FAIL;
        return -1;
    }
    return count;
}

// Read steps up to the record itself: resolve -1 to the record after the one
// read last, test the number against the record count, seek unless reading
// on, and note the record as read last. Returns the record number to read,
// or nothing when the read ends at once with -1 (past the end, silently, or
// after a failed count). A failed seek makes `result` -1 and goes on.
inline std::optional<int32_t> position_for_read(const VdataModule &module, int32_t recnum,
                                         int32_t &result) {
    const int32 next = static_cast<int32>(static_cast<uint32_t>(module.last_recnum) + 1u);
    if (recnum == -1) recnum = next;

    int32 count = 0;
    if (VSinquire(module.vdata_id, &count, nullptr, nullptr, nullptr, nullptr) == FAIL) {
        detail::report(module, "read", "VSinquire: Couldn't get number of records.");
        return std::nullopt;
    }
    if (recnum >= count) return std::nullopt;

    // Reading on from the record read last needs no seek.
    if (recnum != next && VSseek(module.vdata_id, recnum) == -1) {
        detail::report(module, "read", "VSseek unsuccessful");
        result = -1;
    }
    module.last_recnum = recnum;
    return recnum;
}

// Reads the packed record at the Vdata's position. A failure prints its
// message, makes `result` -1 and returns false.
inline bool read_packed(const VdataModule &module, unsigned char *packed, int32_t &result) {
    if (VSread(module.vdata_id, packed, 1, FULL_INTERLACE) == -1) {
        detail::report(module, "read", "VSread: Couldn't read data.");
        result = -1;
        return false;
    }
    return true;
}

// The description reader: reads the Vgroup's last data description into the
// buffer, prints the annotation counts and the text on standard output, ends
// the annotation interface and returns the buffer.
inline char *read_description(const VdataModule &module, int32_t file_id, int32_t an_id) {
    const char *prefix = "rd_Vgrp";
    const int32 vgroup_ref = Vfind(file_id, module.vgroup_name);
    if (vgroup_ref == 0 || vgroup_ref == -1) detail::report(module, prefix, "Vfind: Couldn't get Vgrp reference.");

    const intn numann = ANnumann(an_id, AN_DATA_DESC, DFTAG_VG, static_cast<uint16>(vgroup_ref));
    if (numann == -1) detail::report(module, prefix, "ANnumann: Couldn't get number of annotations.");
    std::printf("1numann= %d \n", numann);

    // The list has room for every data description that ANnumann counted,
    // which are the ones that ANannlist gives.
    int32 *list = nullptr;
    intn listed = 0;
    if (numann > 0) {
        list = static_cast<int32 *>(std::calloc(static_cast<std::size_t>(numann), sizeof *list));
        listed = list == nullptr
                     ? FAIL
                     : ANannlist(an_id, AN_DATA_DESC, DFTAG_VG, static_cast<uint16>(vgroup_ref), list);
        if (listed == -1) detail::report(module, prefix, "ANannlist: Couldn't");
    }
    std::printf("2numann= %d \n", listed);

    // The Vgroup's last data description is the one read.
    const int32 ann_id = listed > 0 ? list[listed - 1] : FAIL;
    std::free(list);
    std::memset(module.description, 0, module.description_size);
    if (ann_id != FAIL &&
        ANreadann(ann_id, module.description, static_cast<int32>(module.description_size)) == -1)
        detail::report(module, prefix, "ANreadann: Couldn't");
    // The text ends at its first zero byte or at the end of the buffer.
    std::printf("AN: %.*s\n", static_cast<int>(strnlen(module.description, module.description_size)),
                module.description);

    if (ann_id != FAIL) ANendaccess(ann_id);
    ANend(an_id);
    return module.description;
}

}  // namespace orv::ancillary

#endif
