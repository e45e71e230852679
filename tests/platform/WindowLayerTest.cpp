// The window layer as a user meets it: layout, painting, mouse, keyboard, focus, window
// commands and the loop, on the headless backend.
#include <gtest/gtest.h>

#include "platform/Windows.h"
#include "tests/support/TestControls.h"

using namespace vcl;
using namespace vcl::testing;

namespace {

using WindowLayer = FormFixture;

// The fixture's form starts with a 200 by 150 client area: the top box takes rows 0 to 30 and the
// bottom box rows 130 to 150, whatever their own sizes were.
TEST_F(WindowLayer, AlignsWithMarginsAndKeepsAnchorsWhenTheFormResizes) {
  auto* top = AddBox(u"top", Bounds(0, 0, 10, 30), clRed);
  top->SetAlign(alTop);
  auto* bottom = AddBox(u"bottom", Bounds(0, 0, 10, 20), clBlue);
  bottom->SetAlign(alBottom);
  auto* client = AddBox(u"client", Bounds(0, 0, 10, 10), clLime);
  // Margins of 1 on the left and right: with margin alignment the client box fills the space
  // between the top and bottom boxes, inset one pixel on each side, giving 1..199 across.
  client->Margins()->SetMargins(1, 0, 1, 0);
  client->SetAlignWithMargins(true);
  client->SetAlign(alClient);
  auto* right = AddBox(u"right", Bounds(150, 120, 40, 10), clBlack);
  // Anchored right and bottom, it keeps its distances of 10 to the right edge (200 - 190) and 20
  // to the bottom (150 - 130). After the resize to 300 by 250 it lands at 250..290 across and
  // 220..230 down.
  right->SetAnchors({akRight, akBottom});
  auto* stretch = AddBox(u"stretch", Bounds(10, 50, 100, 10), clBlack);
  // Anchored left and right, it stretches by whatever the form's width gains: 100 wide at first,
  // 200 wide once the form grows by 100.
  stretch->SetAnchors({akLeft, akTop, akRight});

  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 200, 30));
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 130, 200, 150));
  EXPECT_EQ(client->BoundsRect(), Rect(1, 30, 199, 130));

  // A form without a border has a client area the size of its bounds. Every aligned box is laid
  // out again for 300 by 250, so the bottom box moves to 230..250.
  form->SetBounds(100, 100, 300, 250);
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 300, 30));
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 230, 300, 250));
  EXPECT_EQ(client->BoundsRect(), Rect(1, 30, 299, 230));
  EXPECT_EQ(right->BoundsRect(), Rect(250, 220, 290, 230));
  EXPECT_EQ(stretch->BoundsRect(), Rect(10, 50, 210, 60));
}

// Each pixel is sampled where only one control is topmost. The background, then graphic controls
// in the order they were made, then the windowed control over all of them.
TEST_F(WindowLayer, PaintsBackgroundThenGraphicChildrenInCreationOrderThenWindows) {
  form->SetColor(RGB(238, 253, 255));
  AddBox(u"under", Bounds(10, 10, 50, 50), clRed);
  AddBox(u"over", Bounds(30, 30, 50, 50), clBlue);
  auto* win = new TTestWin(form);
  win->SetBounds(70, 70, 20, 20);
  win->SetColor(clLime);
  win->SetParent(form);
  // It is made after the windowed control yet still paints under it, because graphic controls are
  // painted before any child window. It covers the blue box where they overlap at 65,65.
  AddBox(u"late", Bounds(60, 60, 40, 40), clYellow);  // created last, still under the window
  ShowForm();

  EXPECT_EQ(window->Pixel(2, 2), RGB(238, 253, 255));
  EXPECT_EQ(window->Pixel(15, 15), clRed);
  EXPECT_EQ(window->Pixel(35, 35), clBlue);
  EXPECT_EQ(window->Pixel(65, 65), clYellow);
  EXPECT_EQ(window->Pixel(75, 75), clLime);
}

// Two invalidations of the box and one of the whole form are merged into one pending paint. That
// paint runs only when the loop reaches idle.
TEST_F(WindowLayer, InvalidationsBeforeAPaintPaintOnce) {
  auto* box = AddBox(u"box", Bounds(10, 10, 20, 20), clRed);
  ShowForm();
  int before = box->Paints;
  box->Invalidate();
  box->Invalidate();
  form->Invalidate();
  EXPECT_EQ(box->Paints, before);  // nothing is painted until the loop is idle
  headless->RunToIdle();
  EXPECT_EQ(box->Paints, before + 1);
}

// The boxes are stacked at the origin, and the last one made is on top. The second argument lets a
// disabled control be found and the third lets windowed controls be found. A hidden control is
// never returned.
TEST_F(WindowLayer, ControlAtPosSkipsHiddenAndOptionallyDisabled) {
  auto* below = AddBox(u"below", Bounds(0, 0, 100, 100), clRed);
  auto* disabled = AddBox(u"disabled", Bounds(0, 0, 50, 50), clBlue);
  disabled->SetEnabled(false);
  auto* hidden = AddBox(u"hidden", Bounds(0, 0, 20, 20), clLime);
  hidden->SetVisible(false);
  auto* win = new TTestWin(form);
  win->SetBounds(80, 80, 10, 10);
  win->SetParent(form);

  // The hidden box covers 5,5 but is skipped, so the disabled box above the red one is returned.
  EXPECT_EQ(form->ControlAtPos({5, 5}, true), disabled);
  EXPECT_EQ(form->ControlAtPos({5, 5}, false), below);
  EXPECT_EQ(form->ControlAtPos({85, 85}, true), below);
  EXPECT_EQ(form->ControlAtPos({85, 85}, true, true), win);
  // Inside the form's 200-pixel width but over no control, so no control is returned.
  EXPECT_EQ(form->ControlAtPos({150, 5}, true), nullptr);
}

// The move to 100,100 leaves b for bare form. MouseLeave, where the pointer leaves the window
// entirely, ends the hover on a, which gives the last entry.
TEST_F(WindowLayer, EnterAndLeaveFollowThePointerAndTellTheParent) {
  auto* a = AddBox(u"a", Bounds(10, 10, 20, 20), clRed);
  auto* b = AddBox(u"b", Bounds(40, 10, 20, 20), clBlue);
  b->SetEnabled(false);  // disabled controls still get enter and leave
  ShowForm();
  window->MouseMove(15, 15);
  window->MouseMove(45, 15);
  window->MouseMove(100, 100);
  window->MouseMove(20, 20);
  window->MouseLeave();
  std::vector<std::string> expected = {"a:enter", "a:leave", "b:enter", "b:leave", "a:enter", "a:leave"};
  EXPECT_EQ(log, expected);
  (void)a;
  (void)b;
}

// A press captures the control under it. Until release, all mouse input goes to that control, and
// a click counts only when the button is released over it.
TEST_F(WindowLayer, CaptureKeepsTheButtonAndClickComesBeforeMouseUp) {
  auto* a = AddBox(u"a", Bounds(10, 10, 20, 20), clRed);
  AddBox(u"b", Bounds(40, 10, 20, 20), clBlue);
  ShowForm();
  window->MouseDown(15, 15);
  EXPECT_EQ(GetCaptureControl(), a);
  window->MouseMove(45, 15);  // over b, but a holds the capture
  window->MouseUp(45, 15);    // released outside a: no click
  EXPECT_EQ(GetCaptureControl(), nullptr);
  window->Click(15, 15);
  std::vector<std::string> presses;
  for (auto& s : log)
    if (s.find("enter") == std::string::npos && s.find("leave") == std::string::npos) presses.push_back(s);
  // The first press, released over b, logs down and up without a click. The second logs its click
  // before its up.
  std::vector<std::string> expected = {"a:down", "a:up", "a:down", "a:click", "a:up"};
  EXPECT_EQ(presses, expected);
}

// Only a left press captures, and only a left press and release make a click.
TEST_F(WindowLayer, RightButtonNeitherCapturesNorClicks) {
  auto* a = AddBox(u"a", Bounds(10, 10, 20, 20), clRed);
  ShowForm();
  window->MouseDown(15, 15, mbRight);
  EXPECT_EQ(GetCaptureControl(), nullptr);
  window->MouseUp(15, 15, mbRight);
  EXPECT_EQ(std::count(log.begin(), log.end(), "a:click"), 0);
  (void)a;
}

// The second window is made first. SetTabOrder(0) moves the first window ahead of it, so the first
// window is the one that takes the focus when the form is activated.
TEST_F(WindowLayer, FirstControlInTabOrderGetsTheFocusOnActivationAndKeepsItAcrossDeactivation) {
  auto* second = new TTestWin(form, &log);
  second->SetName(u"second");
  second->SetBounds(10, 40, 50, 20);
  second->SetParent(form);
  auto* first = new TTestWin(form, &log);
  first->SetName(u"first");
  first->SetBounds(10, 10, 50, 20);
  first->SetParent(form);
  first->SetTabOrder(0);
  ShowForm();
  EXPECT_TRUE(first->Focused());
  EXPECT_EQ(log, std::vector<std::string>{"first:enter"});

  // Losing and regaining activation keeps the form's active control. No exit or enter is logged.
  window->Focus(false);
  EXPECT_FALSE(first->Focused());
  window->Focus(true);
  EXPECT_TRUE(first->Focused());
  EXPECT_EQ(log, std::vector<std::string>{"first:enter"});  // no exit, no enter

  window->Click(20, 45);  // a press on a window that can take the focus moves it there
  EXPECT_TRUE(second->Focused());
  EXPECT_EQ(log, (std::vector<std::string>{"first:enter", "first:exit", "second:enter"}));
}

// Each handler records the key it sees, so the order of key-down, character and key-up can be
// checked, along with what the control's own default handling still does.
TEST_F(WindowLayer, KeyDownThenCharacterThenKeyUpAndAZeroedKeyStillDeliversItsCharacter) {
  auto* edit = new TTestWin(form, &log);
  edit->SetName(u"w");
  edit->SetBounds(10, 10, 50, 20);
  edit->SetParent(form);
  std::vector<std::string> events;
  struct THandlers : TObject {
    std::vector<std::string>* events;
    bool zero = false;
    void Down(TObject*, Word& key, TShiftState) {
      events->push_back("keydown " + std::to_string(key));
      // Setting the key to 0 in OnKeyDown stops only the control's default key-down handling.
      if (zero) key = 0;
    }
    void Press(TObject*, Char& key) { events->push_back("char " + std::to_string(key)); }
    void Up(TObject*, Word& key, TShiftState) { events->push_back("keyup " + std::to_string(key)); }
  } h;
  h.events = &events;
  edit->OnKeyDown = MakeMethod<&THandlers::Down>(&h);
  edit->OnKeyPress = MakeMethod<&THandlers::Press>(&h);
  edit->OnKeyUp = MakeMethod<&THandlers::Up>(&h);
  ShowForm();
  // The log is cleared so it holds only the default handling of the key presses below.
  log.clear();

  window->Press(VK_BACK);
  EXPECT_EQ(events, (std::vector<std::string>{"keydown 8", "char 8", "keyup 8"}));
  EXPECT_EQ(log, (std::vector<std::string>{"w:default-keydown 8", "w:default-char 8"}));

  events.clear();
  log.clear();
  h.zero = true;
  window->Press(VK_RETURN);
  EXPECT_EQ(events, (std::vector<std::string>{"keydown 13", "char 13", "keyup 13"}));
  EXPECT_EQ(log, std::vector<std::string>{"w:default-char 13"});  // only the key-down was stopped

  events.clear();
  h.zero = false;
  // VK_PROCESSKEY (229) is the key code for a key taken by an input method. The committed text
  // then arrives as a character, its UTF-16 code 20013, with no key-up.
  window->KeyDown(VK_PROCESSKEY);
  window->ImeCommit(u"中");
  EXPECT_EQ(events, (std::vector<std::string>{"keydown 229", "char 20013"}));
}

// A form whose hit test answers from a table, to see each answer turn into the right request.
class THitForm : public TForm {
 public:
  using TForm::TForm;
  // The hit-test result returned for any point. The test sets it before each press.
  LRESULT Answer = HTCLIENT;
  // It answers WM_NCHITTEST itself and passes every other message on to the form, so every press
  // takes whatever area the test chose.
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_NCHITTEST) {
      m.Result = Answer;
      return;
    }
    TForm::WndProc(m);
  }
};

TEST(WindowLayerHitTest, CaptionMovesAndEdgesResizeUnlessMaximized) {
  auto& headless = headless::Headless();
  auto* form = new THitForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 200, 100);
  form->Show();
  headless.RunToIdle();
  auto* window = headless.WindowOf(form);
  // Show may already have changed these counters, so they are reset. Only the presses below are
  // counted.
  window->MoveDrags = 0;
  window->ResizeDrags.clear();

  form->Answer = HTCAPTION;
  window->Click(50, 50);
  EXPECT_EQ(window->MoveDrags, 1);
  form->Answer = HTBOTTOMRIGHT;
  window->Click(199, 99);
  form->Answer = HTLEFT;
  window->Click(0, 50);
  EXPECT_EQ(window->ResizeDrags, (std::vector<TResizeEdge>{TResizeEdge::BottomRight, TResizeEdge::Left}));
  form->Answer = HTRIGHT;
  window->MouseMove(199, 50);
  EXPECT_EQ(window->Cursor, TCursorShape::SizeWE);

  // Once the form is maximized, a press on an edge answer starts no resize drag, so the count
  // stays at the two from before.
  form->Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  window->Click(0, 50);
  EXPECT_EQ(window->ResizeDrags.size(), 2u);  // no resize while maximized
  form->Free();
}

class TStateForm : public TForm {
 public:
  using TForm::TForm;
  std::vector<TWindowState> States;

 protected:
  // It records each state the form passes to Resizing, in order, before the base class handles it.
  void Resizing(TWindowState State) override {
    States.push_back(State);
    TForm::Resizing(State);
  }
};

TEST(WindowLayerState, MaximizeAndRestoreChangeTheZoomStateBeforeReturning) {
  auto& headless = headless::Headless();
  headless.SetScreenSize(1024, 768);
  auto* form = new TStateForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(10, 20, 300, 200);
  form->Show();
  headless.RunToIdle();
  auto* window = headless.WindowOf(form);
  HWND h = form->Handle();
  // States recorded while the form was being shown are cleared, so only the three changes below
  // are compared.
  form->States.clear();

  form->Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(h));
  // With no border, the maximized form fills the 1024 by 768 screen exactly.
  EXPECT_EQ(form->BoundsRect(), Rect(0, 0, 1024, 768));
  EXPECT_EQ(window->State, TNativeState::Maximized);
  form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(h));
  EXPECT_EQ(form->BoundsRect(), Rect(10, 20, 310, 220));
  EXPECT_EQ(window->State, TNativeState::Normal);
  form->SetWindowState(wsMinimized);
  EXPECT_EQ(window->State, TNativeState::Minimized);
  EXPECT_EQ(form->States, (std::vector<TWindowState>{wsMaximized, wsNormal, wsMinimized}));

  // The window manager maximizing on its own reaches the form as the system command.
  form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  // A maximized state reported by the backend alone, with no request from the form, still reaches
  // the form as if the system command had been sent.
  window->WmState(TNativeState::Maximized);
  EXPECT_TRUE(IsZoomed(h));
  form->Free();
}

TEST(WindowLayerState, BoundsSetWhileMaximizedOrMinimizedAreWhereRestoreBringsTheWindow) {
  auto& headless = headless::Headless();
  headless.SetScreenSize(1024, 768);
  auto* form = new TStateForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(10, 20, 300, 200);
  form->Show();
  auto* window = headless.WindowOf(form);
  form->Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  form->SetBounds(100, 50, 400, 300);
  // Bounds set while maximized are kept for the restore and do not move the maximized window.
  EXPECT_EQ(form->BoundsRect(), Rect(0, 0, 1024, 768));  // it stays maximized meanwhile
  EXPECT_TRUE(form->Zoomed());
  form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(form->BoundsRect(), Bounds(100, 50, 400, 300));
  EXPECT_EQ(window->Bounds, Bounds(100, 50, 400, 300));
  // The window manager's own report of a maximized window's place still moves it.
  form->Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  // A configure from the window manager while maximized, here 28 pixels shorter, does move the
  // form.
  window->WmConfigure(Rect(0, 0, 1024, 740));
  EXPECT_EQ(form->BoundsRect(), Rect(0, 0, 1024, 740));
  form->SetWindowState(wsMinimized);
  form->SetBounds(5, 6, 200, 100);
  // The form was maximized before it was minimized, so the first restore brings it back to
  // maximized. Only the second restore applies the bounds set while it was minimized.
  form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);  // back to maximized first
  EXPECT_TRUE(form->Zoomed());
  form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(form->BoundsRect(), Bounds(5, 6, 200, 100));
  form->Free();

  // A form first shown maximized restores to its centred place.
  form = new TStateForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetPosition(poScreenCenter);
  form->SetBounds(0, 0, 300, 200);
  form->SetWindowState(wsMaximized);
  form->Show();
  form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  // Centred on the 1024 by 768 screen: (1024 - 300) / 2 = 362 and (768 - 200) / 2 = 284.
  EXPECT_EQ(form->BoundsRect(), Bounds(362, 284, 300, 200));
  form->Free();
}

TEST(WindowLayerState, AStateTheWindowManagerRefusesGoesBackOnceOverdue) {
  auto& headless = headless::Headless();
  headless.SetScreenSize(1024, 768);
  for (TNativeState refused : {TNativeState::Minimized, TNativeState::Maximized}) {
    SCOPED_TRACE(int(refused));
    auto* form = new TStateForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(10, 20, 300, 200);
    form->Show();
    headless.RunToIdle();
    auto* window = headless.WindowOf(form);
    // The backend ignores requests for this one state. It never confirms the change.
    window->RefusedStates = {refused};
    form->SetWindowState(refused == TNativeState::Minimized ? wsMinimized : wsMaximized);
    // The form changed at once, as the system does; the window manager never answers.
    headless.AdvanceClock(999);
    EXPECT_NE(form->WindowState(), wsNormal);
    EXPECT_EQ(window->State, TNativeState::Normal);
    // At 1000 ms the form gives up, goes back to normal and puts its window at its earlier place.
    headless.AdvanceClock(1);
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_EQ(form->BoundsRect(), Rect(10, 20, 310, 220));
    EXPECT_EQ(window->Bounds, Rect(10, 20, 310, 220));
    // What the window manager then does on its own is news again.
    window->RefusedStates.clear();
    window->WmState(refused);
    EXPECT_NE(form->WindowState(), wsNormal);
    form->Free();
  }
}

class TThrowingBox : public TTestBox {
 public:
  using TTestBox::TTestBox;

 protected:
  // Every click on this box raises an exception.
  void Click() override { throw Exception(u"Something went wrong"); }
};

TEST_F(WindowLayer, AnExceptionInAHandlerIsShownAndTheLoopGoesOn) {
  auto* box = new TThrowingBox(form, &log);
  box->SetBounds(10, 10, 20, 20);
  box->SetParent(form);
  Application->SetTitle(u"Test");
  ShowForm();
  window->Click(15, 15);
  ASSERT_EQ(headless->MessageBoxes.size(), 1u);
  // The message box shows the exception's text with a full stop added, under the application's
  // title as its caption.
  EXPECT_EQ(headless->MessageBoxes[0].Text, u"Something went wrong.");
  EXPECT_EQ(headless->MessageBoxes[0].Caption, u"Test");
  EXPECT_EQ(headless->MessageBoxes[0].Kind, (TMessageBoxKind{TMessageBoxButtons::Ok, TMessageBoxIcon::Error}));
  // A second click raises again and shows a second box, so the first exception did not end the
  // loop.
  window->Click(15, 15);  // still alive and answering
  EXPECT_EQ(headless->MessageBoxes.size(), 2u);
}

TEST(WindowLayerLoop, ClosingTheMainFormEndsRun) {
  auto& headless = headless::Headless();
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 100, 100);
  Application->SetMainForm(form);
  // The close is posted before Run starts. Run handles it, hides the main form and returns, with
  // the application marked terminated.
  TWindowManager::Instance().PostMessage(form, WM_CLOSE);
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(headless.WindowOf(form)->Visible);
  // The main form is cleared before the form is freed, so later tests start without it.
  Application->SetMainForm(nullptr);
  form->Free();
}

TEST(WindowLayerLoop, TimersFireNoSoonerThanTheirIntervalAndOnlyWhenIdle) {
  auto& headless = headless::Headless();
  int ticks = 0;
  // A 100 ms timer. It ticks only when the clock reaches a multiple of the interval and the loop
  // is idle.
  TRegistration timer = TWindowManager::Instance().SetTimer(100, [&] { ++ticks; });
  headless.AdvanceClock(99);
  EXPECT_EQ(ticks, 0);
  headless.AdvanceClock(1);
  EXPECT_EQ(ticks, 1);
  // The clock now stands at 350 ms, so ticks fall at 200 and 300: two more, three in all.
  headless.AdvanceClock(250);
  EXPECT_EQ(ticks, 3);
  // Resetting the registration stops the timer, so 1000 more milliseconds add no tick.
  timer.Reset();
  headless.AdvanceClock(1000);
  EXPECT_EQ(ticks, 3);
}

// A return value above 32 means the request was accepted. Only the web address reaches the list of
// opened addresses. The file address and the shell command are refused, and neither is opened.
TEST_F(WindowLayer, ShellOpenHandsOnlyWebAddressesToTheDefaultBrowser) {
  EXPECT_GT(ShellExecuteW(nullptr, u"open", u"http://www.velbrook.com", u"", u"", SW_SHOW), 32u);
  EXPECT_LE(ShellExecuteW(nullptr, u"open", u"file:///etc/passwd", u"", u"", SW_SHOW), 32u);
  EXPECT_LE(ShellExecuteW(nullptr, u"open", u"/bin/sh -c x", u"", u"", SW_SHOW), 32u);
  EXPECT_EQ(headless->OpenedUrls, std::vector<String>{u"http://www.velbrook.com"});
}

TEST_F(WindowLayer, FreeingAControlDropsCaptureHoverAndFocus) {
  auto* a = AddBox(u"a", Bounds(10, 10, 20, 20), clRed);
  auto* w = new TTestWin(form);
  w->SetBounds(50, 50, 20, 20);
  w->SetParent(form);
  ShowForm();
  window->MouseDown(15, 15);
  ASSERT_EQ(GetCaptureControl(), a);
  // Freeing the captured control clears both the capture and the control under the pointer, so
  // later mouse input finds no freed control.
  a->Free();
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_EQ(TWindowManager::Instance().MouseControl(), nullptr);
  window->MouseUp(15, 15);
  ASSERT_TRUE(w->Focused());
  w->Free();
  // Freeing the focused window clears the focus and the form's active control. The key press below
  // then goes to the form.
  EXPECT_EQ(TWindowManager::Instance().FocusWindow(), nullptr);
  EXPECT_EQ(form->ActiveControl(), nullptr);
  window->Press(VK_RETURN);  // goes to the form, no crash
}

// A window with a one-pixel frame that counts how often its frame is painted.
class TFramedWin : public TTestWin {
 public:
  using TTestWin::TTestWin;
  // Counts each WM_NCPAINT this window receives.
  int FramePaints = 0;

 protected:
  void DefaultHandler(TMessage& m) override {
    // WM_NCCALCSIZE is answered by moving each edge of the rectangle in by one pixel. A 50 by 20
    // window then has a 48 by 18 client area.
    if (m.Msg == WM_NCCALCSIZE) {
      TRect& r = *reinterpret_cast<TRect*>(m.LParam);
      r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
      return;
    }
    // The frame paint is only counted. It does not go to the default handling.
    if (m.Msg == WM_NCPAINT) {
      ++FramePaints;
      return;
    }
    TTestWin::DefaultHandler(m);
  }
};

TEST_F(WindowLayer, TheFrameIsRepaintedOnlyWhenAskedForOrUncovered) {
  auto* w = new TFramedWin(form);
  w->SetBounds(10, 10, 50, 20);
  w->SetParent(form);
  ShowForm();
  EXPECT_EQ(w->FramePaints, 1);
  EXPECT_EQ(w->ClientRect(), Rect(0, 0, 48, 18));
  // Invalidating the client area alone leaves the frame as it is, so the count stays at 1.
  w->Invalidate();  // the client area only, as a caret blink does
  headless->RunToIdle();
  EXPECT_EQ(w->FramePaints, 1);
  // RDW_FRAME asks for the frame to be painted as well.
  RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
  headless->RunToIdle();
  EXPECT_EQ(w->FramePaints, 2);
  form->Invalidate();  // the parent paints over it: the frame comes back
  headless->RunToIdle();
  EXPECT_EQ(w->FramePaints, 3);
}

// Frees another control (or its own form) while it paints.
class TFreeingBox : public TTestBox {
 public:
  using TTestBox::TTestBox;
  // The object to free during the next paint. It is cleared first, so it is freed at most once.
  TObject* Victim = nullptr;

 protected:
  void Paint() override {
    TTestBox::Paint();
    if (TObject* v = Victim) {
      Victim = nullptr;
      v->Free();
    }
  }
};

TEST_F(WindowLayer, ControlsOrTheirFormFreedWhilePaintingLeaveNothingDangling) {
  auto* a = new TFreeingBox(form, &log);
  a->SetBounds(0, 0, 20, 20);
  a->SetParent(form);
  auto* b = AddBox(u"b", Bounds(30, 0, 20, 20), clBlue);
  ShowForm();
  // b is painted after a, so the paint loop must cope with freeing a sibling it has not reached
  // yet.
  a->Victim = b;  // a sibling painted after it
  form->Invalidate();
  headless->RunToIdle();
  EXPECT_EQ(form->ControlCount(), 1);
  a->Victim = form;  // the whole form, from inside its own paint
  form->Invalidate();
  // The form is freed by a's paint, so this pointer would dangle. It is cleared before the loop
  // runs.
  form = nullptr;
  headless->RunToIdle();
  // After the form frees itself during its own paint, no shown form is left.
  EXPECT_TRUE(TCustomForm::ShownForms().empty());
}

class TThrowingHandlers : public TObject {
 public:
  // Any control using this OnEnter handler raises an exception when it gains the focus.
  void Enter(TObject*) { throw Exception(u"Cannot enter"); }
};

TEST_F(WindowLayer, AnExceptionFromOnEnterIsShownWhetherTheFocusComesFromShowOrFromTheDesktop) {
  auto* first = new TTestWin(form);
  first->SetBounds(10, 10, 50, 20);
  first->SetParent(form);
  auto* second = new TTestWin(form);
  second->SetBounds(10, 40, 50, 20);
  second->SetParent(form);
  TThrowingHandlers handlers;
  first->OnEnter = MakeMethod<&TThrowingHandlers::Enter>(&handlers);
  ShowForm();  // the first activation enters the first control
  ASSERT_EQ(headless->MessageBoxes.size(), 1u);
  EXPECT_EQ(headless->MessageBoxes[0].Text, u"Cannot enter.");
  EXPECT_TRUE(first->Focused());

  second->OnEnter = first->OnEnter;
  window->Focus(false);
  // While the form is inactive, the new active control is only recorded. Its OnEnter runs when the
  // desktop gives the window the focus back, and the exception there is shown as well.
  form->SetActiveControl(second);  // inactive: only recorded
  window->Focus(true);             // the desktop gives the window the focus back
  EXPECT_EQ(headless->MessageBoxes.size(), 2u);
  EXPECT_TRUE(second->Focused());
}

}  // namespace
