// Files a group of Pim subsets into their daily files.
#include "subset_store.hpp"

namespace {
struct PimBuild {
    using Record = L1PimSubset;
    static constexpr char letter = 'P';
    static constexpr std::uint32_t dataTypeId = PIM_DATA_TYPE_ID;
};
}  // namespace

extern "C" void putPimSubsetGroup(const L1PimSubset *group)
{
    orv::store::SubsetStore<PimBuild>::putGroup(group);
}
