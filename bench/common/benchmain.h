// The tail of every benchmark program's main: run the benchmarks the
// command line selects, after the program has made its application object
// and whatever shared fixtures it needs.
#pragma once

#include <benchmark/benchmark.h>

namespace pk::bench {

// Returns the process exit code: 1 when the command line holds an argument
// the benchmark library does not know, else 0 after running.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace pk::bench
