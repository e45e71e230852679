// What ends with its owner and what survives a throwing handler: registrations (intent
// listeners, timers) end when the control that made them goes; an exception escaping a handler
// is shown once and the loop goes on; painting that throws gives back its device contexts and
// canvas locks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/ExtCtrls.h"
#include "platform/Scope.h"
#include "platform/StdCtrls.h"
#include "platform/WebBrowser.h"
#include "tests/support/TestControls.h"

using namespace vcl;
using namespace vcl::testing;

namespace {

using Lifetime = FormFixture;

TWindowManager& WM() { return TWindowManager::Instance(); }

class TTestBrowser : public TWebBrowser {
 public:
  using TWebBrowser::CreateHandle;
  using TWebBrowser::DestroyHandle;
  using TWebBrowser::TWebBrowser;
};

TTestBrowser* AddBrowser(TForm* form) {
  auto* browser = new TTestBrowser(form);
  browser->SetBounds(0, 0, 100, 100);
  browser->SetParent(form);
  return browser;
}

TEST_F(Lifetime, ABrowserFreedBeforeItsFormTakesItsIntentListenerWithIt) {
  TTestBrowser* browser = AddBrowser(form);
  ShowForm();
  ASSERT_EQ(WM().IntentListenerCount(form), 1u);
  browser->Free();
  EXPECT_EQ(WM().IntentListenerCount(form), 0u);
  // The first key typed afterwards, a paste, and the loop's idle reach no freed browser (ASan
  // reports it otherwise).
  window->Type(u"a");
  WM().UrgentIntent(form);
  headless->AdvanceClock(10);
}

TEST_F(Lifetime, ABrowserWhoseHandleIsMadeAgainListensOnce) {
  TTestBrowser* browser = AddBrowser(form);
  ShowForm();
  browser->DestroyHandle();
  browser->CreateHandle();
  EXPECT_EQ(WM().IntentListenerCount(form), 1u);
  window->Type(u"a");
  headless->AdvanceClock(10);
  ASSERT_EQ(window->WebViews.size(), 1u);
  EXPECT_TRUE(window->WebViews.back()->Prepared);
  EXPECT_EQ(WM().IntentListenerCount(form), 0u);
}

TEST_F(Lifetime, AListenerTokenReplacedOrDroppedIsNeverCalled) {
  ShowForm();
  int first = 0, second = 0, dropped = 0;
  TRegistration token = WM().AddIntentListener(form, [&] { ++first; });
  token = WM().AddIntentListener(form, [&] { ++second; });  // the first one ends here
  WM().AddIntentListener(form, [&] { ++dropped; }).Reset();
  window->Type(u"ab");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);  // once: the first key only
  EXPECT_EQ(dropped, 0);
}

TEST_F(Lifetime, AListenerThatFreesAnotherListenersOwnerLeavesItUncalled) {
  ShowForm();
  int calls = 0;
  auto other = std::make_unique<TRegistration>();
  TRegistration first = WM().AddIntentListener(form, [&] { other.reset(); });
  *other = WM().AddIntentListener(form, [&] { ++calls; });
  window->Type(u"a");
  EXPECT_EQ(calls, 0);
}

// Each owner starts a timer, is freed, and the clock runs on: nothing of it may tick.
TEST_F(Lifetime, TimersEndWithTheirOwner) {
  struct TTicks : TObject {
    void Tick(TObject*) { ++Count; }
    int Count = 0;
  } ticks;
  const std::vector<std::pair<const char*, std::function<TComponent*()>>> owners = {
      {"timer component",
       [&]() -> TComponent* {
         auto* timer = new TTimer(form);
         timer->SetInterval(50);
         timer->OnTimer = MakeMethod<&TTicks::Tick>(&ticks);
         return timer;
       }},
      {"edit with a blinking caret",
       [&]() -> TComponent* {
         auto* edit = new TEdit(form);
         edit->SetParent(form);
         edit->SetFocus();
         EXPECT_TRUE(edit->CaretBlinking());
         return edit;
       }},
      {"browser about to prepare its view",
       [&]() -> TComponent* {
         TTestBrowser* browser = AddBrowser(form);
         window->Type(u"a");  // the view is prepared at the next idle timer tick
         return browser;
       }},
  };
  ShowForm();
  for (const auto& [what, make] : owners) {
    SCOPED_TRACE(what);
    make()->Free();
    headless->AdvanceClock(2000);
  }
  EXPECT_EQ(ticks.Count, 0);  // and no freed browser prepared its view (ASan reports it otherwise)
}

TEST(LifetimeTimers, ATimerTokenEndsItsTimerEvenFromItsOwnTick) {
  auto& headless = headless::Headless();
  int ticks = 0;
  TRegistration timer;
  timer = WM().SetTimer(10, [&] {
    ++ticks;
    timer.Reset();
  });
  headless.AdvanceClock(100);
  EXPECT_EQ(ticks, 1);
  {
    TRegistration scoped = WM().SetTimer(10, [&] { ++ticks; });
  }
  headless.AdvanceClock(100);
  EXPECT_EQ(ticks, 1);
}

// ---------------------------------------------------------------- exceptions

// A control whose handlers throw where it is told to.
class TThrowingWin : public TWinControl {
 public:
  using TWinControl::TWinControl;
  Cardinal ThrowOn = 0;
  int Received = 0;
  static constexpr Cardinal CM_PING = CM_BASE + 900;

  void WndProc(TMessage& m) override {
    if (m.Msg == CM_PING) ++Received;
    if (ThrowOn && m.Msg == ThrowOn) throw Exception(u"Broken handler");
    TWinControl::WndProc(m);
  }
};

TEST_F(Lifetime, AnExceptionFromALoopCallIsShownOnceAndTheLoopGoesOn) {
  struct TCase {
    const char* Where;
    std::function<void(TThrowingWin*, headless::THeadlessWindow*)> Provoke;
  };
  const std::vector<TCase> cases = {
      {"posted message",
       [](TThrowingWin* w, auto*) {
         w->ThrowOn = WM_USER;
         WM().PostMessage(w, WM_USER);
       }},
      {"paint",
       [](TThrowingWin* w, auto*) {
         w->ThrowOn = WM_PAINT;
         w->Invalidate();
       }},
      {"key from the native window",
       [](TThrowingWin* w, auto* window) {
         w->ThrowOn = WM_KEYDOWN;
         w->SetFocus();
         window->KeyDown(VK_RETURN);
       }},
  };
  auto* w = new TThrowingWin(form);
  w->SetBounds(10, 10, 50, 50);
  w->SetParent(form);
  ShowForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Where);
    headless->ClearRecords();
    w->ThrowOn = 0;
    w->Received = 0;
    c.Provoke(w, window);
    WM().PostMessage(w, TThrowingWin::CM_PING);
    headless->RunToIdle();
    w->ThrowOn = 0;
    EXPECT_EQ(headless->MessageBoxes.size(), 1u);
    EXPECT_EQ(w->Received, 1);  // what was posted after still arrives
  }
  // A timer's tick: shown once per tick, and the timer goes on.
  headless->ClearRecords();
  int ticks = 0;
  TRegistration timer = WM().SetTimer(100, [&] {
    ++ticks;
    throw Exception(u"Broken tick");
  });
  headless->AdvanceClock(100);
  EXPECT_EQ(headless->MessageBoxes.size(), 1u);
  headless->AdvanceClock(100);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(headless->MessageBoxes.size(), 2u);
}

// ---------------------------------------------------------------- painting that throws

class TThrowingBox : public TTestBox {
 public:
  using TTestBox::TTestBox;
  bool Throw = false;

 protected:
  void Paint() override {
    TTestBox::Paint();
    if (Throw) throw Exception(u"Broken paint");
  }
};

// Every device context holds a reference on the surface it draws on.
int SurfaceReferences(TForm* form) { return int(cairo_surface_get_reference_count(form->Surface())); }

TEST_F(Lifetime, PaintingThatThrowsLeavesNoDeviceContextOrCanvasLockHeld) {
  auto* box = new TThrowingBox(form, &log);
  box->SetBounds(10, 10, 20, 20);
  box->SetParent(form);
  auto* win = new TThrowingWin(form);
  win->SetBounds(60, 10, 20, 20);
  win->SetParent(form);
  ShowForm();
  const int references = SurfaceReferences(form);

  box->Throw = true;
  box->Invalidate();
  headless->RunToIdle();
  win->ThrowOn = WM_PAINT;
  win->Invalidate();
  headless->RunToIdle();

  EXPECT_EQ(headless->MessageBoxes.size(), 2u);
  EXPECT_EQ(box->Canvas()->LockCount(), 0);
  EXPECT_FALSE(box->Canvas()->HandleAllocated());
  EXPECT_EQ(SurfaceReferences(form), references);

  // Painting again works as before.
  box->Throw = false;
  win->ThrowOn = 0;
  box->Fill = clBlue;
  box->Invalidate();
  headless->RunToIdle();
  EXPECT_EQ(window->Pixel(15, 15), clBlue);
}

// ---------------------------------------------------------------- scope types

TEST(LifetimeScopes, ScopedChangeAndLifeWatchUndoOnException) {
  bool flag = false;
  try {
    TScopedChange change(flag, true);
    EXPECT_TRUE(flag);
    throw std::runtime_error("x");
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(flag);

  TLifeWatch watch;
  EXPECT_FALSE(watch.Alive());  // watches nothing
  {
    TLifetime lifetime;
    watch = lifetime.Watch();
    EXPECT_TRUE(watch.Alive());
    lifetime.Renew();
    EXPECT_FALSE(watch.Alive());  // watches taken before a renewal end with it
    watch = lifetime.Watch();
    EXPECT_TRUE(watch.Alive());
  }
  EXPECT_FALSE(watch.Alive());
}

}  // namespace
