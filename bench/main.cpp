// The benchmark program: the clippers' benchmarks register themselves; the production's
// are registered once it is loaded.
#include <benchmark/benchmark.h>

void registerProductionBenchmarks();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerProductionBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
