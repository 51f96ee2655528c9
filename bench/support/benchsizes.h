#pragma once

// The row counts the size-scaled benchmarks run at: 10^4 and 10^5, and 10^6 with
// BENCH_LARGE=1 (its databases take minutes to build and gigabytes to hold).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace BenchSizes {

inline std::vector<int> Rows() {
    std::vector<int> sizes{10000, 100000};
    const char* large = std::getenv("BENCH_LARGE");
    if (large && std::strcmp(large, "1") == 0)
        sizes.push_back(1000000);
    return sizes;
}

using TBench = void (*)(benchmark::State&);

// A main() that runs ours and its baseline of each size back to back, on the same data.
inline int RunPairs(int argc, char** argv, const char* ours, TBench oursFn, const char* base,
                    TBench baseFn) {
    for (const int n : Rows()) {
        benchmark::RegisterBenchmark(ours, oursFn)->Arg(n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(base, baseFn)->Arg(n)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchSizes
