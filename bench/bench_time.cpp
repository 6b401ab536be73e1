// Cost of one conversion of the mission time scale.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "orv/orv_time.h"

namespace {

// Epoch seconds to a calendar record, stepping through about 23 years so
// that the dates vary as they do along a telemetry file.
void BM_cvtFromSec1996(benchmark::State &state)
{
    std::int32_t secs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cvtFromSec1996(secs));
        secs = secs < 730000000 ? secs + 7919 : 0;
    }
}
BENCHMARK(BM_cvtFromSec1996);

// Epoch seconds to a fractional day of year, as every GSE record's time
// fields take it.
void BM_cvtFromSec1996_yd(benchmark::State &state)
{
    std::int32_t secs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cvtFromSec1996_yd(secs));
        secs = secs < 730000000 ? secs + 7919 : 0;
    }
}
BENCHMARK(BM_cvtFromSec1996_yd);

// Year and fractional day of year to epoch seconds.
void BM_cvtToSec1996_yd_0(benchmark::State &state)
{
    double dayOfYear = 1.0;
    std::int32_t year = 1997;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cvtToSec1996_yd_0(year, dayOfYear));
        dayOfYear += 0.37;
        if (dayOfYear >= 366.0) {
            dayOfYear -= 365.0;
            year = year < 2020 ? year + 1 : 1997;
        }
    }
}
BENCHMARK(BM_cvtToSec1996_yd_0);

}  // namespace

BENCHMARK_MAIN();
