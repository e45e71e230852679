// The libFuzzer entry of one target, named by VELBROOK_FUZZ_TARGET when this file is built.
#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vcl::fuzz::VELBROOK_FUZZ_TARGET(data, size);
}
