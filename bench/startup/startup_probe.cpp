// The program's own start-up, unchanged, plus one line on stdout when the first frame of the
// window is drawn: "first-frame US" (CLOCK_MONOTONIC microseconds). For the start-up benchmark.
#include <cstdio>

#include "GtkBackend.h"
#include "KitClasses.h"
#include "PlatformClasses.h"
#include "uFmNoBorderCustom.h"

void RegisterAppResources();

int main(int argc, char** argv) {
  using namespace vcl;
  gtk::InstallGtkBackend(&argc, &argv);
  gtk::SetFirstFrameCallback([](int64_t us) {
    std::printf("first-frame %lld\n", static_cast<long long>(us));
    std::fflush(stdout);
  });
  RegisterAppResources();
  RegisterPlatformClasses();
  RegisterKitClasses();
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->SetTitle(u"Velbrook");
  Application->CreateForm(FmNoBorderCustom);
  Application->Run();
  return 0;
}
