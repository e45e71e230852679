// TFsGraphicControl: painting order, the background reference and its lifetime, the paint
// message's guards, and the auto-size rules.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kit/FSControls.h"
#include "kit/FSGraphics.h"
#include "platform/Forms.h"
#include "platform/headless/HeadlessBackend.h"

using namespace vcl;
using vcl::headless::Headless;

namespace {

// A graphic control whose content is a blue square in its top-left corner, with a content size
// that the test chooses; it records what painting saw.
class TProbe : public TFsGraphicControl {
 public:
  using TFsGraphicControl::Background;
  using TFsGraphicControl::SetBackground;
  using TFsGraphicControl::TFsGraphicControl;

  int ContentW = 40, ContentH = 20;
  bool UseBaseContentSize = false;
  bool ThrowInPaint = false;
  int Paints = 0;
  int LockCountSeen = 0;
  HDC HandleSeen = nullptr;
  std::vector<std::string>* Log = nullptr;

  TCanvas* Canvas() const { return FCanvas; }

 protected:
  void GetContentSize(int& W, int& H) override {
    if (UseBaseContentSize) return TFsGraphicControl::GetContentSize(W, H);
    W = ContentW;
    H = ContentH;
  }
  void PaintContent() override {
    ++Paints;
    LockCountSeen = FCanvas->LockCount();
    HandleSeen = FCanvas->Handle();
    if (Log) Log->push_back("content");
    if (ThrowInPaint) throw std::runtime_error("paint failed");
    FCanvas->Brush()->SetStyle(bsSolid);
    FCanvas->Brush()->SetColor(clBlue);
    FCanvas->FillRect(TRect(0, 0, 4, 4));
  }
};

// A drawable that fills what it is given in red, and can announce a change of look.
class TTestDrawable : public TFsDrawable {
 public:
  using TFsDrawable::TFsDrawable;
  bool IsEmpty = false;
  TRect DrawnInto{-1, -1, -1, -1};
  std::vector<std::string>* Log = nullptr;

  void Touch() {
    BeginUpdate();
    EndUpdate();
  }
  void Draw(TCanvas* ACanvas, const TRect& Rect) override {
    DrawnInto = Rect;
    if (Log) Log->push_back("background");
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(clRed);
    ACanvas->FillRect(Rect);
  }

 protected:
  bool GetEmpty() const override { return IsEmpty; }
};

class FsGraphicControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetColor(clWhite);
    Form->SetBounds(0, 0, 100, 60);
    Probe = new TProbe(Form);
    Probe->SetParent(Form);
    Probe->SetBounds(10, 10, 30, 16);
    Form->Show();
    Headless().RunToIdle();
    Window = Headless().WindowOf(Form);
    Probe->Paints = 0;
  }
  void TearDown() override {
    Form->Free();
    Headless().RunToIdle();
  }
  // Paints what is pending and answers how often the probe was painted meanwhile.
  int PaintsNow() {
    Headless().RunToIdle();
    int n = Probe->Paints;
    Probe->Paints = 0;
    return n;
  }

  TForm* Form = nullptr;
  TProbe* Probe = nullptr;
  headless::THeadlessWindow* Window = nullptr;
};

TEST_F(FsGraphicControlTest, PaintsTheBackgroundOverTheClientAreaThenTheContent) {
  std::vector<std::string> log;
  auto* drawable = new TTestDrawable(Form);
  drawable->Log = &log;
  Probe->Log = &log;
  Probe->SetBackground(drawable);
  Headless().RunToIdle();

  EXPECT_EQ(log, (std::vector<std::string>{"background", "content"}));
  EXPECT_EQ(drawable->DrawnInto, TRect(0, 0, 30, 16));
  EXPECT_EQ(Window->Pixel(10, 10), clBlue);  // content over the background
  EXPECT_EQ(Window->Pixel(39, 25), clRed);
  EXPECT_EQ(Window->Pixel(40, 26), clWhite);

  // An empty background is not drawn.
  log.clear();
  drawable->IsEmpty = true;
  drawable->Touch();
  Headless().RunToIdle();
  EXPECT_EQ(log, std::vector<std::string>{"content"});
  EXPECT_EQ(Window->Pixel(39, 25), clWhite);
}

TEST_F(FsGraphicControlTest, BackgroundWritesListenAndRepaint) {
  auto* a = new TTestDrawable(Form);
  auto* b = new TTestDrawable(Form);

  Probe->SetBackground(a);
  EXPECT_EQ(PaintsNow(), 1);
  Probe->SetBackground(a);  // the same drawable again: nothing
  EXPECT_EQ(PaintsNow(), 0);
  a->Touch();
  EXPECT_EQ(PaintsNow(), 1);

  // Moving to another drawable stops listening to the first.
  Probe->SetBackground(b);
  EXPECT_EQ(PaintsNow(), 1);
  a->Touch();
  EXPECT_EQ(PaintsNow(), 0);
  b->Touch();
  EXPECT_EQ(PaintsNow(), 1);

  // nil repaints and leaves b's listeners and free notification: b outlives the control.
  Probe->SetBackground(nullptr);
  EXPECT_EQ(PaintsNow(), 1);
  b->Touch();
  EXPECT_EQ(PaintsNow(), 0);
  Probe->Free();
  Probe = nullptr;
  b->Touch();
  b->Free();
}

TEST_F(FsGraphicControlTest, DestroyedBackgroundIsDroppedAndRepaints) {
  auto* drawable = new TTestDrawable(nullptr);
  Probe->SetBackground(drawable);
  PaintsNow();
  drawable->Free();
  EXPECT_EQ(Probe->Background(), nullptr);
  EXPECT_EQ(PaintsNow(), 1);
}

// The control goes first: the drawable must not call it afterwards (no listener of the freed
// control is left to call; the sanitizer build also reports a call into it), and freeing the
// drawable later must not touch it either.
TEST_F(FsGraphicControlTest, DestroyedControlLeavesTheListenersOfItsBackground) {
  auto* drawable = new TTestDrawable(nullptr);
  auto* other = new TProbe(Form);
  other->SetBackground(drawable);
  Probe->SetBackground(drawable);
  ASSERT_TRUE(drawable->HasOnChangeListenerOf(Probe));
  const TObject* freed = Probe;
  Probe->Free();
  Probe = nullptr;
  EXPECT_FALSE(drawable->HasOnChangeListenerOf(freed));
  EXPECT_TRUE(drawable->HasOnChangeListenerOf(other));  // the other control still hears of it
  drawable->Touch();
  Headless().RunToIdle();
  drawable->Free();
}

// Hears of a drawable's end and, at that moment, tries to make it a control's background.
class TLateWriter : public TComponent {
 public:
  TLateWriter(TProbe* probe, TFsDrawable* drawable) : TComponent(nullptr), FProbe(probe), FDrawable(drawable) {
    drawable->FreeNotification(this);
  }
  String Error;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove || AComponent != FDrawable) return;
    try {
      FProbe->SetBackground(FDrawable);
    } catch (const Exception& e) {
      Error = e.Message();
    }
  }

 private:
  TProbe* FProbe;
  TFsDrawable* FDrawable;
};

// Both drawables have no owner: the form's removal notice does not come to the rescue.
TEST_F(FsGraphicControlTest, ABackgroundWriteThatFailsKeepsNoDyingDrawable) {
  auto* previous = new TTestDrawable(nullptr);
  auto* dying = new TTestDrawable(nullptr);
  Probe->SetBackground(previous);
  TLateWriter writer(Probe, dying);
  PaintsNow();

  dying->Free();
  EXPECT_EQ(writer.Error, u"Referring destroying component.");
  EXPECT_EQ(Probe->Background(), nullptr);
  EXPECT_EQ(PaintsNow(), 1);
  // The write let go of the previous drawable before it failed.
  previous->Touch();
  EXPECT_EQ(PaintsNow(), 0);
  previous->Free();
}

TEST_F(FsGraphicControlTest, PaintMessageGuards) {
  // No device context: nothing painted, the result left as it was.
  TMessage m{WM_PAINT, 0, 0, 1234};
  Probe->WndProc(m);
  EXPECT_EQ(Probe->Paints, 0);
  EXPECT_EQ(m.Result, 1234);

  // The canvas carries the caller's DC, locked, only during the paint; an exception still
  // detaches and unlocks it, and reaches the caller.
  HDC dc = CreateMeasureDC();
  Probe->WndProc(m = TMessage{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0});
  EXPECT_EQ(Probe->Paints, 1);
  EXPECT_EQ(Probe->HandleSeen, dc);
  EXPECT_EQ(Probe->LockCountSeen, 1);
  EXPECT_NE(Probe->Canvas()->Handle(), dc);

  Probe->ThrowInPaint = true;
  m = TMessage{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
  EXPECT_THROW(Probe->WndProc(m), std::runtime_error);
  EXPECT_FALSE(Probe->Canvas()->HandleAllocated());
  EXPECT_EQ(Probe->Canvas()->LockCount(), 0);
  DeleteDeviceContext(dc);
}

TEST(FsGraphicControlAutoSize, CanAutoSizeTable) {
  struct Case {
    int contentW, contentH;
    bool designing;
    TAlign align;
    int expectedW, expectedH;
  };
  // The platform proposes 100 x 50.
  const Case cases[] = {
      {40, 20, false, alNone, 40, 20},
      {40, 20, false, alTop, 100, 20},
      {40, 20, false, alBottom, 100, 20},
      {40, 20, false, alLeft, 40, 50},
      {40, 20, false, alRight, 40, 50},
      {40, 20, false, alClient, 100, 50},
      {40, 20, false, alCustom, 100, 50},
      // An empty content keeps the proposal at run time, and is taken at design time.
      {0, 20, false, alNone, 100, 50},
      {40, -1, false, alNone, 100, 50},
      {0, 20, true, alNone, 0, 20},
      {0, 20, true, alLeft, 0, 50},
      {0, 20, true, alTop, 100, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.contentW << "x" << c.contentH << " align " << int(c.align)
                                    << (c.designing ? " designing" : ""));
    TProbe probe(nullptr);
    probe.ContentW = c.contentW;
    probe.ContentH = c.contentH;
    probe.SetDesigning(c.designing);
    probe.SetAlign(c.align);
    int w = 100, h = 50;
    EXPECT_TRUE(probe.CanAutoSize(w, h));
    EXPECT_EQ(w, c.expectedW);
    EXPECT_EQ(h, c.expectedH);
  }
}

TEST_F(FsGraphicControlTest, CheckAutoSizeReportsABoundsChange) {
  // AutoSize off: false, the bounds untouched although the content differs.
  EXPECT_FALSE(Probe->CheckAutoSize());
  EXPECT_EQ(Probe->BoundsRect(), Bounds(10, 10, 30, 16));

  Probe->SetAutoSize(true);
  EXPECT_EQ(Probe->BoundsRect(), Bounds(10, 10, 40, 20));
  PaintsNow();
  Probe->ContentW = 50;
  EXPECT_TRUE(Probe->CheckAutoSize());
  EXPECT_EQ(Probe->BoundsRect(), Bounds(10, 10, 50, 20));
  EXPECT_EQ(PaintsNow(), 1);

  // The same content: no change, and AutoSizeAndInvalidate repaints through Invalidate.
  EXPECT_FALSE(Probe->CheckAutoSize());
  EXPECT_EQ(PaintsNow(), 0);
  Probe->AutoSizeAndInvalidate();
  EXPECT_EQ(PaintsNow(), 1);
}

TEST_F(FsGraphicControlTest, BaseContentSizeKeepsThePresentSize) {
  Probe->UseBaseContentSize = true;
  Probe->SetAutoSize(true);
  EXPECT_EQ(Probe->BoundsRect(), Bounds(10, 10, 30, 16));
  PaintsNow();
  EXPECT_FALSE(Probe->CheckAutoSize());
  Probe->AutoSizeAndInvalidate();
  EXPECT_EQ(PaintsNow(), 1);
}

TEST_F(FsGraphicControlTest, DestroyedControlGivesUpTheCapture) {
  Window->MouseDown(15, 15);
  EXPECT_EQ(GetCaptureControl(), Probe);
  Probe->Free();
  Probe = nullptr;
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

}  // namespace
