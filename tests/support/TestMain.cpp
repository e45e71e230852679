// Test entry: every test program runs on the headless backend.
#include <gtest/gtest.h>

#include "platform/headless/HeadlessBackend.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vcl::headless::InstallHeadlessBackend();
  return RUN_ALL_TESTS();
}
