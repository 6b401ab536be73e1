// The daily files hold their integers in the byte order of the host that
// wrote them. A subset is built from a block and filed; the file's mark,
// its data type id and the subset's clock, seconds and microseconds must
// stand in the order that the compiler reports for this host.
#include <gtest/gtest.h>

#include "../level1/archive_parent.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "../level0/epoch_stub.hpp"
#include "orv/level0.h"
#include "orv/time_tagging.h"
#include "store.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

static_assert(std::endian::native == std::endian::big || std::endian::native == std::endian::little,
              "the daily files know only the two plain byte orders");

// Four bytes written most significant first, as they stand on a big-endian
// host; reversed for a little-endian host.
Bytes hostOrder(Bytes bigEndianBytes)
{
    if (std::endian::native == std::endian::little)
        std::reverse(bigEndianBytes.begin(), bigEndianBytes.end());
    return bigEndianBytes;
}

Bytes slice(const Bytes &bytes, std::size_t offset)
{
    if (bytes.size() < offset + 4)
        return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4));
}

class HostOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = orvtest::archiveParent() + "/orv-hostorder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base_ = root_ + "/data/l1/pim";
        fs::create_directories(base_);
        setenv("L1_PIM_DATA_BASE_DIRECTORY", base_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("L1_PIM_DATA_BASE_DIRECTORY");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string root_;
    std::string base_;
};

TEST_F(HostOrder, DailyFileAndSubsetIntegersStandInTheHostsOrder)
{
    // A block of format 1 whose clock reads 0x12345678 (big-endian on the
    // wire), converted by the stand-in to epoch second 69510896 and half a
    // second, 1998-03-15 after launch: the builder keeps the converted time.
    std::vector<unsigned char> record(GSE_RECORD_SIZE, 0);
    unsigned char *block = record.data() + GSE_BLOCK_OFFSET;
    block[6] = 0x12;
    block[7] = 0x34;
    block[8] = 0x56;
    block[9] = 0x78;
    block[10] = 0x10;
    epoch_stub::reset(69510896.5);
    FillOrvHeader(record.data());

    L1PimSubset group[2] = {};
    BuildL1PimSubset(record.data(), &group[0]);
    ASSERT_EQ(group[0].scClock, 0x12345678u);
    ASSERT_EQ(group[0].seconds, 69510896u);
    ASSERT_EQ(group[0].microseconds, 500000u);
    putPimSubsetGroup(group);

    const std::string path = base_ + "/1998.03/1998.03.15/l1.pim.1998.03.15.sub";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size(), 32u + sizeof(L1PimSubset));

    EXPECT_EQ(slice(file, 0), hostOrder({0x00, 0x01, 0x02, 0x03})) << "mark";
    EXPECT_EQ(slice(file, 4), hostOrder({0x00, 0x00, 0x02, 0x00})) << "data type id 512";
    EXPECT_EQ(slice(file, 32), hostOrder({0x12, 0x34, 0x56, 0x78})) << "scClock";
    EXPECT_EQ(slice(file, 36), hostOrder({0x04, 0x24, 0xA6, 0xF0})) << "seconds 69510896";
    EXPECT_EQ(slice(file, 40), hostOrder({0x00, 0x07, 0xA1, 0x20})) << "microseconds 500000";
}

} // namespace
