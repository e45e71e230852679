#include "Program.h"

#include "KitClasses.h"
#include "PlatformClasses.h"
#include "Windows.h"
#include "uFmNoBorderCustom.h"

void RegisterAppResources();

namespace vcl {

namespace {

// Puts the name into the name box and queries as the query button does.
void LookUp(TFmNoBorderCustom* form, const String& name) {
  if (name.empty()) return;
  form->etwanwan->SetText(name);
  form->btQueryClick(form->btQuery);
}

}  // namespace

int RunLookupProgram(const String& name) {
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
  const String trimmed = TrimName(name);
  if (!trimmed.empty()) {
    // The window shows first, as it would for a user who then typed the name.
    FmNoBorderCustom->Show();
    try {
      LookUp(FmNoBorderCustom, trimmed);
    } catch (const std::exception& e) {
      Application->HandleException(e);
    }
  }
  Application->Run();
  return 0;
}

void ActivateLookupWindow(const String& name) {
  TFmNoBorderCustom* form = FmNoBorderCustom;
  if (!form || !form->HandleAllocated()) return;
  try {
    if (form->WindowState() == wsMinimized) form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    form->Show();
    LookUp(form, TrimName(name));
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
}

}  // namespace vcl
