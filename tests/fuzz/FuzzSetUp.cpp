/*
 * Makes the fuzz process ready once and reports broken rules. The static initializer in SetUpOnce
 * runs the backend install, screen size and registrations only on the first call; Broken throws
 * EBrokenRule while ThrowOnBrokenRule is on, and otherwise prints the rule and aborts.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/KitClasses.h"
#include "platform/PlatformClasses.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/fuzz/FuzzTargets.h"

void RegisterAppResources();

namespace vcl::fuzz {

void SetUpOnce() {
  static const bool done = [] {
    headless::InstallHeadlessBackend();
    headless::Headless().SetScreenSize(1280, 1024);
    RegisterAppResources();
    RegisterPlatformClasses();
    RegisterKitClasses();
    return true;
  }();
  (void)done;
}

namespace {
bool throwOnBrokenRule = false;
}

void ThrowOnBrokenRule(bool on) { throwOnBrokenRule = on; }

void Broken(const char* rule, const char* detail) {
  if (throwOnBrokenRule) throw EBrokenRule(std::string(rule) + (*detail ? " " : "") + detail);
  std::fprintf(stderr, "fuzz: broken rule: %s %s\n", rule, detail);
  std::abort();
}

}  // namespace vcl::fuzz
