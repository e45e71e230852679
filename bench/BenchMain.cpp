// The benchmark program's entry: the headless backend, then every registered benchmark.
#include <benchmark/benchmark.h>

#include "platform/headless/HeadlessBackend.h"

int main(int argc, char** argv) {
  vcl::headless::InstallHeadlessBackend();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
