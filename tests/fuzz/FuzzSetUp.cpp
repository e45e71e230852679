#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"
#include "HeadlessBackend.h"
#include "KitClasses.h"
#include "PlatformClasses.h"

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

void Broken(const char* rule, const char* detail) {
  std::fprintf(stderr, "fuzz: broken rule: %s %s\n", rule, detail);
  std::abort();
}

}  // namespace vcl::fuzz
