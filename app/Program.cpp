#include "app/Program.h"

#include <utility>

#include "app/uFmNoBorderCustom.h"
#include "kit/KitClasses.h"
#include "platform/PlatformClasses.h"
#include "platform/WindowManager.h"
#include "platform/Windows.h"

void RegisterAppResources();

namespace vcl {

namespace {

// Puts the name into the name box and queries as the query button does.
void LookUp(TFmNoBorderCustom* form, const String& name) {
  if (name.empty()) return;
  form->etwanwan->SetText(name);
  form->btQueryClick(form->btQuery);
}

// Says in the window why a name given from outside is not looked up.
void Notify(TFmNoBorderCustom* form, const String& notice) {
  MessageBoxW(form->Handle(), notice, Application->Title(), MB_OK);
}

// A program the bus started for the desktop's search, whose window nobody asked for, ends
// after this long without a search.
constexpr int kBackgroundLifeMs = 60'000;
bool gSearchedLately = false;

}  // namespace

String NameToLookUp(const String& text) { return TrimName(text); }

void NoteDesktopSearch() { gSearchedLately = true; }

int RunLookupProgram(const String& name, const String& notice, bool background) {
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
  } else if (!notice.empty()) {
    FmNoBorderCustom->Show();
    GuardedCall([&] { Notify(FmNoBorderCustom, notice); });
  }
  TRegistration backgroundLife;
  if (background && trimmed.empty() && notice.empty()) {
    Application->SetShowMainForm(false);
    backgroundLife = TWindowManager::Instance().SetTimer(kBackgroundLifeMs, [] {
      TFmNoBorderCustom* form = FmNoBorderCustom;
      if (form && !form->Visible() && !std::exchange(gSearchedLately, false)) Application->Terminate();
    });
  }
  Application->Run();
  return 0;
}

void ActivateLookupWindow(const String& name, const String& notice) {
  TFmNoBorderCustom* form = FmNoBorderCustom;
  // A window kept hidden (started for the desktop's search) is shown now.
  if (!form) return;
  GuardedCall([&] {
    if (form->WindowState() == wsMinimized) form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    form->Show();
    if (!notice.empty())
      Notify(form, notice);
    else
      LookUp(form, TrimName(name));
  });
}

}  // namespace vcl
