// Benchmark entry point for benchmarks of the bridge's own paths: the bridge's allocator policy
// applies to them as it does in the bridge's main.
#include <benchmark/benchmark.h>

#include "platform/allocator.h"

using namespace corvalink;

int main(int argc, char** argv) {
  tune_allocator();
  IdleTrimmer trimmer;
  trimmer.start();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
