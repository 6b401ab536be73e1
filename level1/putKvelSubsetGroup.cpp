// Files a group of Kvel subsets into their daily files.
#include "subset_store.hpp"

namespace {
struct KvelBuild {
    using Record = L1KvelSubset;
    static constexpr char letter = 'k';
    static constexpr std::uint32_t dataTypeId = KVEL_DATA_TYPE_ID;
};
}  // namespace

extern "C" void putKvelSubsetGroup(const L1KvelSubset *group)
{
    orv::store::SubsetStore<KvelBuild>::putGroup(group);
}
