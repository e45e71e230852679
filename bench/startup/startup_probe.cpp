// The program's own start-up, unchanged, plus one line on stdout when the first frame of the
// window is drawn: "first-frame US" (CLOCK_MONOTONIC microseconds). For the start-up benchmark.
#include <cstdio>

#include "Launch.h"

int main(int argc, char** argv) {
  return vcl::LaunchLookupProgram(argc, argv, [](int64_t us) {
    std::printf("first-frame %lld\n", static_cast<long long>(us));
    std::fflush(stdout);
  });
}
