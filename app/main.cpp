// Program entry: starts the class library on the desktop and runs the lookup window.
#include <cstdio>

#include "GtkBackend.h"
#include "KitClasses.h"
#include "PlatformClasses.h"
#include "uFmNoBorderCustom.h"

void RegisterAppResources();

int main(int argc, char** argv) {
  using namespace vcl;
  try {
    gtk::InstallGtkBackend(&argc, &argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velbrook: %s\n", e.what());
    return 1;
  }
  RegisterAppResources();
  RegisterPlatformClasses();
  RegisterKitClasses();

  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->SetTitle(u"Velbrook");
  try {
    Application->CreateForm(FmNoBorderCustom);
  } catch (const std::exception& e) {
    // The window could not be built from its description: say so and stop.
    Application->HandleException(e);
    return 1;
  }
  Application->Run();
  return 0;
}
