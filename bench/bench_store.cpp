// Filing speed of the daily subset file store, in records per second.
//
// InOrder files 100,000 records one second apart, starting at midnight, in
// groups of 1000: every record after a file's first is appended after a
// check of the file's last record, and no file is rewritten. A day holds
// only 86,400 seconds, so the last 13,600 records open the next day's file.
//
// Shuffled files 100,000 records spread over one day (13,600 seconds hold
// two differing records) in random order, in groups of 1000: every group
// leaves the day's file out of order, so each group ends with a rewrite of
// the whole file and the second record of a second goes to ".overlap".
//
// Rerun files 50,000 records one second apart that the day's file already
// holds, as a second run over the same Level-0 file does: every record is
// an exact copy of the record the file keeps for its second, so it is
// dropped without a rewrite, found by a cursor that reads the file in
// large chunks. Only the second filing is timed.
//
// Each run starts from an empty base directory below the temporary
// directory (TMPDIR, default /tmp).
#include "store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecords = 100000;
constexpr std::size_t kGroupRecords = SUBSET_GROUP_RECORDS;
// 1998-03-15 00:00:00 UTC in epoch seconds (one leap second passed).
constexpr std::uint32_t kDayStart = 804u * 86400u + 1u;

struct Pim {
    using Record = L1PimSubset;
    static constexpr const char *variable = "L1_PIM_DATA_BASE_DIRECTORY";
    static void put(const Record *group) { putPimSubsetGroup(group); }
};

struct Kvel {
    using Record = L1KvelSubset;
    static constexpr const char *variable = "L1_KVEL_DATA_BASE_DIRECTORY";
    static void put(const Record *group) { putKvelSubsetGroup(group); }
};

template <class Build>
std::vector<typename Build::Record> makeRecords(const std::vector<std::uint32_t> &seconds)
{
    std::vector<typename Build::Record> records(seconds.size());
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        auto *bytes = reinterpret_cast<unsigned char *>(&records[i]);
        for (std::size_t j = 0; j < sizeof(typename Build::Record); ++j) {
            bytes[j] = static_cast<unsigned char>(i * 7 + j);
        }
        records[i].seconds = seconds[i];
        records[i].scClock = static_cast<std::uint32_t>(i);
    }
    return records;
}

// Files all records in groups of at most kGroupRecords, each group ended
// by a record of seconds 0, as the extraction programs hand them over.
template <class Build>
void fileAll(const std::vector<typename Build::Record> &records)
{
    std::vector<typename Build::Record> group(kGroupRecords + 1);
    for (std::size_t first = 0; first < records.size(); first += kGroupRecords) {
        const std::size_t count = std::min(kGroupRecords, records.size() - first);
        std::copy_n(records.begin() + static_cast<long>(first), count, group.begin());
        std::memset(&group[count], 0, sizeof group[count]);
        Build::put(group.data());
    }
}

class BaseDirectory {
public:
    explicit BaseDirectory(const char *variable)
    {
        std::string pattern = (fs::temp_directory_path() / "orv-bench-store-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        root_ = pattern;
        const std::string base = root_ + "/data/l1/subsets";
        fs::create_directories(base);
        setenv(variable, base.c_str(), 1);
    }
    ~BaseDirectory() { fs::remove_all(root_); }
    BaseDirectory(const BaseDirectory &) = delete;
    BaseDirectory &operator=(const BaseDirectory &) = delete;

private:
    std::string root_;
};

template <class Build>
void fileRecords(benchmark::State &state, const std::vector<typename Build::Record> &records)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            BaseDirectory base(Build::variable);
            state.ResumeTiming();
            fileAll<Build>(records);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}

template <class Build>
void InOrder(benchmark::State &state)
{
    std::vector<std::uint32_t> seconds(kRecords);
    for (std::size_t i = 0; i < kRecords; ++i) {
        seconds[i] = kDayStart + static_cast<std::uint32_t>(i);
    }
    fileRecords<Build>(state, makeRecords<Build>(seconds));
}

template <class Build>
void Shuffled(benchmark::State &state)
{
    std::vector<std::uint32_t> seconds(kRecords);
    for (std::size_t i = 0; i < kRecords; ++i) {
        seconds[i] = kDayStart + static_cast<std::uint32_t>(i * 86400 / kRecords);
    }
    std::vector<typename Build::Record> records = makeRecords<Build>(seconds);
    std::mt19937 random(20240601);
    std::shuffle(records.begin(), records.end(), random);
    fileRecords<Build>(state, records);
}

template <class Build>
void Rerun(benchmark::State &state)
{
    constexpr std::size_t kRerunRecords = 50000;
    std::vector<std::uint32_t> seconds(kRerunRecords);
    for (std::size_t i = 0; i < kRerunRecords; ++i) {
        seconds[i] = kDayStart + static_cast<std::uint32_t>(i);
    }
    const std::vector<typename Build::Record> records = makeRecords<Build>(seconds);
    for (auto _ : state) {
        state.PauseTiming();
        {
            BaseDirectory base(Build::variable);
            fileAll<Build>(records);
            state.ResumeTiming();
            fileAll<Build>(records);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}

BENCHMARK_TEMPLATE(InOrder, Pim)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_TEMPLATE(InOrder, Kvel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_TEMPLATE(Shuffled, Pim)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_TEMPLATE(Shuffled, Kvel)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_TEMPLATE(Rerun, Pim)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_TEMPLATE(Rerun, Kvel)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
