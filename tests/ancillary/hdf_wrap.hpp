// Link-time wrappers around a few HDF4 calls of the record modules (the test
// is linked with -Wl,--wrap=VSseek,--wrap=VSinquire): they count the seeks
// the modules make and can make VSinquire fail, then pass on to HDF4.
#ifndef ORV_TESTS_ANCILLARY_HDF_WRAP_HPP
#define ORV_TESTS_ANCILLARY_HDF_WRAP_HPP

#include <cstdint>
#include <vector>

namespace hdf_wrap {

// Record positions of every VSseek call, in order.
extern std::vector<int32_t> seeks;
// When set, every VSinquire call fails without reaching HDF4.
extern bool fail_inquire;

}  // namespace hdf_wrap

#endif
