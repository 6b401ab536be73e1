/*
 * Keeps the shared seek log and failure switch, and defines the functions that the linker's --wrap
 * option calls in place of VSseek and VSinquire. They need C linkage because the linker matches
 * unmangled symbol names.
 */
#include "hdf_wrap.hpp"

#include "hdf.h"

namespace hdf_wrap {
std::vector<int32_t> seeks;
bool fail_inquire = false;
}  // namespace hdf_wrap

extern "C" {
int32 __real_VSseek(int32 vkey, int32 eltpos);
intn __real_VSinquire(int32 vkey, int32 *nelt, int32 *interlace, char *fields, int32 *eltsize,
                      char *vsname);

int32 __wrap_VSseek(int32 vkey, int32 eltpos) {
    hdf_wrap::seeks.push_back(eltpos);
    return __real_VSseek(vkey, eltpos);
}

intn __wrap_VSinquire(int32 vkey, int32 *nelt, int32 *interlace, char *fields, int32 *eltsize,
                      char *vsname) {
    if (hdf_wrap::fail_inquire) return FAIL;
    return __real_VSinquire(vkey, nelt, interlace, fields, eltsize, vsname);
}
}
