// The two extraction programs as their end-to-end tests run them: name,
// built program, base directory variable and the subsets expected of a
// block.
#ifndef ORV_TESTS_SLICE_PROGRAMS_HPP
#define ORV_TESTS_SLICE_PROGRAMS_HPP

#include "drivers_support.hpp"

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace orvtest {

struct Program {
    const char *name;
    const char *path;
    const char *baseVariable;
    const char *instrument; // last component of the base directory
    Bytes (*subsetOf)(const Bytes &block);
    std::size_t recordSize;
    std::uint32_t dataTypeId;
};

inline const Program kPim{"pimslice", ORV_PIMSLICE, "L1_PIM_DATA_BASE_DIRECTORY", "pim", expectedPimSubset, 272, 512};
inline const Program kKvel{"kvelslice", ORV_KVELSLICE, "L1_KVEL_DATA_BASE_DIRECTORY", "kvel", expectedKvelSubset, 80, 256};
inline const Program *const kPrograms[] = {&kPim, &kKvel};

inline void PrintTo(const Program *program, std::ostream *os) { *os << program->name; }

} // namespace orvtest

#endif
