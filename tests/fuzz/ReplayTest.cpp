// Every fuzz target over its seed corpus and its regression inputs (each one an input that once
// broke a rule or crashed): what the fuzzer found stays fixed in the ordinary test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"

namespace {

namespace fs = std::filesystem;

// Runs target over every file of the target's seeds and regressions folders; returns how many.
// A broken rule fails the test for that input, named, and the other inputs still run.
int Replay(const char* folder, int (*target)(const uint8_t*, size_t)) {
  std::vector<fs::path> inputs;
  for (const char* kind : {"seeds", "regressions"}) {
    const fs::path dir = fs::path(VELBROOK_FUZZ_DIR) / folder / kind;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  vcl::fuzz::ThrowOnBrokenRule(true);
  for (const fs::path& path : inputs) {
    // Named first: a crash ends the process, and the log then says which input did it.
    std::fprintf(stderr, "replaying %s\n", path.c_str());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      target(bytes.data(), bytes.size());
    } catch (const vcl::fuzz::EBrokenRule& e) {
      ADD_FAILURE() << path.filename() << " breaks a rule: " << e.what();
    }
  }
  vcl::fuzz::ThrowOnBrokenRule(false);
  return int(inputs.size());
}

TEST(FuzzRegressions, FormReader) { EXPECT_GT(Replay("form_reader", &vcl::fuzz::FuzzFormReader), 0); }
TEST(FuzzRegressions, Pictures) { EXPECT_GT(Replay("pictures", &vcl::fuzz::FuzzPictures), 0); }
TEST(FuzzRegressions, Edit) { EXPECT_GT(Replay("edit", &vcl::fuzz::FuzzEdit), 0); }

}  // namespace
