#include "Program.h"

#include "KitClasses.h"
#include "PlatformClasses.h"
#include "uFmNoBorderCustom.h"

void RegisterAppResources();

namespace vcl {

int RunLookupProgram() {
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

}  // namespace vcl
