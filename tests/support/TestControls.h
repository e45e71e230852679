// Small controls and a form fixture for tests of the window layer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/WindowManager.h"
#include "platform/headless/HeadlessBackend.h"

namespace vcl::testing {

// A graphic control that paints itself in one colour and logs what happens to it.
class TTestBox : public TGraphicControl {
 public:
  explicit TTestBox(TComponent* owner, std::vector<std::string>* log = nullptr) : TGraphicControl(owner), Log(log) {}
  TColor Fill = clRed;
  std::vector<std::string>* Log;
  int Paints = 0;

  void Note(const std::string& what) {
    if (Log) Log->push_back(StringToUtf8(Name()) + ":" + what);
  }

 protected:
  void Paint() override {
    ++Paints;
    Canvas()->Brush()->SetColor(Fill);
    Canvas()->FillRect(ClientRect());
  }
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    Note("down");
    TGraphicControl::MouseDown(b, s, x, y);
  }
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
    Note("up");
    TGraphicControl::MouseUp(b, s, x, y);
  }
  void Click() override {
    Note("click");
    TGraphicControl::Click();
  }
  void MouseEnter() override {
    Note("enter");
    TGraphicControl::MouseEnter();
  }
  void MouseLeave() override {
    Note("leave");
    TGraphicControl::MouseLeave();
  }
};

// A windowed control that can take the focus and logs its keyboard and focus events.
class TTestWin : public TWinControl {
 public:
  explicit TTestWin(TComponent* owner, std::vector<std::string>* log = nullptr) : TWinControl(owner), Log(log) {
    FTabStop = true;
  }
  std::vector<std::string>* Log;
  void Note(const std::string& what) {
    if (Log) Log->push_back(StringToUtf8(Name()) + ":" + what);
  }

 protected:
  void DoEnter() override {
    Note("enter");
    TWinControl::DoEnter();
  }
  void DoExit() override {
    Note("exit");
    TWinControl::DoExit();
  }
  void DefaultHandler(TMessage& m) override {
    if (m.Msg == WM_KEYDOWN) Note("default-keydown " + std::to_string(m.WParam));
    if (m.Msg == WM_CHAR) Note("default-char " + std::to_string(m.WParam));
    TWinControl::DefaultHandler(m);
  }
};

// A shown, frameless form of a given size on the headless screen; freed after the test.
class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    headless = &headless::Headless();
    headless->SetScreenSize(1280, 1024);
    headless->ClearRecords();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 200, 150);
  }
  void TearDown() override {
    if (form) form->Free();
    form = nullptr;
    headless->RunToIdle();
  }
  void ShowForm() {
    form->Show();
    headless->RunToIdle();
    window = headless->WindowOf(form);
    ASSERT_NE(window, nullptr);
  }
  TTestBox* AddBox(const char16_t* name, TRect bounds, TColor fill, TWinControl* parent = nullptr) {
    auto* b = new TTestBox(form, &log);
    b->SetName(name);
    b->SetBoundsRect(bounds);
    b->Fill = fill;
    b->SetParent(parent ? parent : form);
    return b;
  }

  headless::THeadlessBackend* headless = nullptr;
  headless::THeadlessWindow* window = nullptr;
  TForm* form = nullptr;
  std::vector<std::string> log;
};

}  // namespace vcl::testing
