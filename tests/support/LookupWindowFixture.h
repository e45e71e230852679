// The lookup window on the headless backend, made afresh for each test and freed after it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "app/uFmNoBorderCustom.h"
#include "kit/KitClasses.h"
#include "platform/PlatformClasses.h"
#include "platform/headless/HeadlessBackend.h"

void RegisterAppResources();

namespace vcl {

class LookupWindowFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterAppResources();
    RegisterPlatformClasses();
    RegisterKitClasses();
  }

  // The window is made (as the program's main form, on a 1280 x 1024 screen) but not shown.
  void SetUp() override {
    hl = &headless::Headless();
    hl->SetScreenSize(1280, 1024);
    hl->ClearRecords();
    Application->SetTitle(u"Velbrook");
    form = new TFmNoBorderCustom(Application);
    Application->SetMainForm(form);
  }

  void TearDown() override {
    hl->SetDisplayScale(1);
    Application->SetMainForm(nullptr);
    if (form) form->Free();
    hl->RunToIdle();
  }

  // Shows the window as the application does and lets the start-up timer run.
  void Start() {
    form->Show();
    hl->RunToIdle();
    hl->AdvanceClock(10);
    win = hl->WindowOf(form);
    ASSERT_NE(win, nullptr);
  }

  // Every address the window's web views were asked to load, in order.
  std::vector<String> Navigations() const {
    std::vector<String> all;
    for (auto* v : win->WebViews) all.insert(all.end(), v->Navigations.begin(), v->Navigations.end());
    return all;
  }

  headless::THeadlessBackend* hl = nullptr;
  headless::THeadlessWindow* win = nullptr;
  TFmNoBorderCustom* form = nullptr;
};

}  // namespace vcl
