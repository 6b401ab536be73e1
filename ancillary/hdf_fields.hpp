// Shared by the two HDF4 record modules: the description of one Vdata field
// and the copying of packed fields, which lie at any byte offset and are
// therefore moved bytewise, never accessed in place.
#ifndef ORV_ANCILLARY_HDF_FIELDS_HPP
#define ORV_ANCILLARY_HDF_FIELDS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orv::ancillary {

// One field of a packed Vdata record: its name, HDF4 number type, order
// (number of values) and byte offset in the packed record.
struct VdataField {
    const char *name;
    int32_t number_type;
    int32_t order;
    std::size_t packed_offset;
};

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

}  // namespace orv::ancillary

#endif
