#include "Program.h"

#include "KitClasses.h"
#include "PlatformClasses.h"
#include "WindowManager.h"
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
  // A window that cannot be built from its description is reported, and the program stops.
  bool built = false;
  GuardedCall([&] {
    Application->CreateForm(FmNoBorderCustom);
    built = true;
  });
  if (!built) return 1;
  const String trimmed = TrimName(name);
  if (!trimmed.empty()) {
    // The window shows first, as it would for a user who then typed the name.
    FmNoBorderCustom->Show();
    GuardedCall([&] { LookUp(FmNoBorderCustom, trimmed); });
  }
  Application->Run();
  return 0;
}

void ActivateLookupWindow(const String& name) {
  TFmNoBorderCustom* form = FmNoBorderCustom;
  if (!form || !form->HandleAllocated()) return;
  GuardedCall([&] {
    if (form->WindowState() == wsMinimized) form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    form->Show();
    LookUp(form, TrimName(name));
  });
}

}  // namespace vcl
