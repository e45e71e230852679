// TImage, TShape and TTimer: what they paint on a shown form, and when a timer ticks on the
// headless clock; and reading all three from a form description.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/ExtCtrls.h"
#include "platform/FormReader.h"
#include "platform/Forms.h"
#include "platform/headless/HeadlessBackend.h"

using namespace vcl;
using vcl::headless::Headless;

namespace {

// Every pixel that no control covers is expected to show this colour, because SetUp fills the
// borderless form with it.
constexpr TColor FormColor = clWhite;

class TExtForm : public TForm {
 public:
  // Publishes Tick under that name so a form description can bind OnTimer = Tick to this form;
  // each call adds one to Ticks.
  explicit TExtForm(TComponent* AOwner) : TForm(AOwner) { PublishMethod<&TExtForm::Tick>(u"Tick"); }
  void Tick(TObject*) { ++Ticks; }
  int Ticks = 0;
};

// A frameless white form, shown on the headless screen.
class ExtCtrlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ext control classes must be registered before any form text names TImage, TShape or
    // TTimer. With no border, control coordinates in the tests match window pixels.
    RegisterExtCtrlsClasses();
    Form = new TExtForm(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetColor(FormColor);
    Form->SetBounds(0, 0, 120, 80);
  }
  void TearDown() override {
    // The form owns the controls the tests create on it, so freeing it frees them too; running to
    // idle afterwards drains headless work before the next test.
    Form->Free();
    Headless().RunToIdle();
  }
  void ShowForm() {
    Form->Show();
    // Runs to idle between Show and WindowOf, so the window is looked up after the backend has
    // processed the show.
    Headless().RunToIdle();
    Window = Headless().WindowOf(Form);
    ASSERT_NE(Window, nullptr);
  }
  TColor Pixel(int x, int y) {
    // Running to idle first paints any repaint queued by a property change since the last read.
    // This is what lets the tests check a repaint right after a setter.
    Headless().RunToIdle();
    return Window->Pixel(x, y);
  }

  TExtForm* Form = nullptr;
  headless::THeadlessWindow* Window = nullptr;
};

// A 2 x 2 bitmap: red, green on top; blue, yellow below.
std::unique_ptr<TBitmap> Quadrants(TColor bottomLeft = clBlue) {
  // SetPixel takes (x, y). The optional colour lets a test choose the bottom-left pixel, the one a
  // transparent bitmap leaves out.
  auto bitmap = std::make_unique<TBitmap>(2, 2);
  bitmap->SetPixel(0, 0, clRed);
  bitmap->SetPixel(1, 0, clLime);
  bitmap->SetPixel(0, 1, bottomLeft);
  bitmap->SetPixel(1, 1, clYellow);
  return bitmap;
}

// Stretching the 2 x 2 picture into 40 x 20 at (10, 10) gives each source pixel a 20 x 10 block.
// Red spans x 10 to 29 and y 10 to 19, lime spans x 30 to 49, and blue starts at y 20. x 50 and y
// 30 lie just outside the bounds.
TEST_F(ExtCtrlsTest, StretchedImageFillsItsBoundsAndUnstretchedKeepsTheNaturalSize) {
  auto* image = new TImage(Form);
  image->SetParent(Form);
  image->SetBounds(10, 10, 40, 20);
  auto bitmap = Quadrants();
  image->Picture()->Assign(bitmap.get());
  image->SetStretch(true);
  ShowForm();

  EXPECT_EQ(Pixel(10, 10), clRed);
  EXPECT_EQ(Pixel(29, 19), clRed);
  EXPECT_EQ(Pixel(30, 10), clLime);
  EXPECT_EQ(Pixel(49, 10), clLime);
  EXPECT_EQ(Pixel(10, 20), clBlue);
  EXPECT_EQ(Pixel(49, 29), clYellow);
  EXPECT_EQ(Pixel(50, 10), FormColor);
  EXPECT_EQ(Pixel(10, 30), FormColor);

  // Stretch off: the picture at its natural size in the top-left corner; the change repaints.
  image->SetStretch(false);
  EXPECT_EQ(Pixel(10, 10), clRed);
  // At natural size each source pixel is one screen pixel, so (11, 11) is the yellow bottom-right
  // and (12, 10) already lies past the picture.
  EXPECT_EQ(Pixel(11, 11), clYellow);
  EXPECT_EQ(Pixel(12, 10), FormColor);
  EXPECT_EQ(Pixel(29, 19), FormColor);
}

TEST_F(ExtCtrlsTest, NewPictureAndTransparencyRepaint) {
  auto* image = new TImage(Form);
  image->SetParent(Form);
  // At 20 x 20 and stretched, each quadrant covers 10 x 10. (2, 15) is in the bottom-left quadrant
  // and (2, 2) in the top-left.
  image->SetBounds(0, 0, 20, 20);
  image->SetStretch(true);
  auto bitmap = Quadrants(clFuchsia);
  image->Picture()->Assign(bitmap.get());
  ShowForm();
  EXPECT_EQ(Pixel(2, 15), clFuchsia);

  // A bitmap drawn transparently leaves out its bottom-left colour.
  image->SetTransparent(true);
  EXPECT_EQ(Pixel(2, 15), FormColor);
  EXPECT_EQ(Pixel(2, 2), clRed);

  // A new picture repaints, still transparent: green over a fuchsia bottom half.
  TBitmap green(1, 2);
  green.SetPixel(0, 0, clGreen);
  green.SetPixel(0, 1, clFuchsia);
  // Assigning through Picture replaces the bitmap while Transparent stays set. The new 1 x 2
  // bitmap's bottom-left pixel is fuchsia, so its lower row is dropped.
  image->Picture()->Assign(&green);
  EXPECT_EQ(Pixel(2, 2), clGreen);
  // (15, 15) falls in the lower source row, which is stretched over y 10 to 19 and is the
  // transparent colour.
  EXPECT_EQ(Pixel(15, 15), FormColor);
}

// Checks DestRect alone, with no form or window. Proportional scales by the smaller fit: 20 x 10
// in 40 x 40 gives min(40/20, 40/10) = 2, so 40 x 20. Centring offsets by half the slack, (40 -
// 20) / 2 = 10.
TEST(ImageDestRect, StretchProportionalAndCenter) {
  struct Case {
    const char* name;
    int pictureWidth, pictureHeight;
    bool stretch, proportional, center;
    TRect expected;
  };
  // The control is 40 x 40.
  const Case cases[] = {
      {"natural size", 20, 10, false, false, false, {0, 0, 20, 10}},
      {"centred", 20, 10, false, false, true, {10, 15, 30, 25}},
      {"stretched", 20, 10, true, false, false, {0, 0, 40, 40}},
      {"stretched, proportional", 20, 10, true, true, false, {0, 0, 40, 20}},
      {"stretched, proportional, centred", 20, 10, true, true, true, {0, 10, 40, 30}},
      {"tall, proportional", 10, 20, true, true, false, {0, 0, 20, 40}},
      {"larger, proportional only shrinks", 80, 20, false, true, false, {0, 0, 40, 10}},
      {"smaller, proportional only keeps", 8, 4, false, true, false, {0, 0, 8, 4}},
  };
  // Without stretch, proportional only scales down: 80 x 20 halves to 40 x 10, while 8 x 4 stays
  // as it is.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImage image(nullptr);
    image.SetBounds(0, 0, 40, 40);
    TBitmap bitmap(c.pictureWidth, c.pictureHeight);
    image.Picture()->Assign(&bitmap);
    image.SetStretch(c.stretch);
    image.SetProportional(c.proportional);
    image.SetCenter(c.center);
    EXPECT_EQ(image.DestRect(), c.expected);
  }
}

// Bounds (5, 5, 20, 10) cover x 5 to 24 and y 5 to 14. With a clear brush only the one-pixel
// outline is red, so the corners and edge points are red while the interior and the pixels just
// outside stay the form colour.
TEST_F(ExtCtrlsTest, ClearShapeDrawsOnlyItsOutermostPixels) {
  auto* shape = new TShape(Form);
  shape->SetParent(Form);
  shape->SetBounds(5, 5, 20, 10);
  shape->Pen()->SetColor(clRed);
  shape->Brush()->SetStyle(bsClear);
  ShowForm();

  for (TPoint p : {TPoint{5, 5}, TPoint{24, 5}, TPoint{5, 14}, TPoint{24, 14}, TPoint{14, 5}, TPoint{5, 9}})
    EXPECT_EQ(Pixel(p.X, p.Y), clRed) << p.X << "," << p.Y;
  for (TPoint p : {TPoint{6, 6}, TPoint{14, 9}, TPoint{23, 13}, TPoint{25, 5}, TPoint{4, 5}, TPoint{5, 15}})
    EXPECT_EQ(Pixel(p.X, p.Y), FormColor) << p.X << "," << p.Y;

  // Brush and pen changes repaint.
  shape->Brush()->SetStyle(bsSolid);
  shape->Brush()->SetColor(clBlue);
  // (14, 9) is inside the outline, so it turns blue only once the brush is solid.
  EXPECT_EQ(Pixel(14, 9), clBlue);
  shape->Pen()->SetColor(clGreen);
  EXPECT_EQ(Pixel(5, 5), clGreen);
}

// ---------------------------------------------------------------- timers

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drains earlier queued headless work before the timer exists, so none of it runs during this
    // test's clock advances. The timer has no owner, so TearDown frees it.
    Headless().RunToIdle();
    Timer = new TTimer(nullptr);
    Timer->OnTimer = MakeMethod<&TimerTest::TTicks::Tick>(&Ticks);
  }
  void TearDown() override {
    // A test that frees the timer itself sets Timer to null, so the timer is not freed twice.
    if (Timer) Timer->Free();
  }
  // Receives OnTimer. MakeMethod binds Tick to the Ticks member, and each call adds one to Count.
  struct TTicks : TObject {
    void Tick(TObject*) { ++Count; }
    int Count = 0;
  };
  // Moves the headless clock forward; the counts checked afterwards show that the timer fires
  // within these calls.
  void Advance(int ms) { Headless().AdvanceClock(ms); }

  TTicks Ticks;
  TTimer* Timer = nullptr;
};

// The defaults are a 1000 ms interval and enabled. Ticks land at 100 and 200 ms after SetInterval.
// Disabling at 250 drops the tick due at 300, and re-enabling counts a whole 100 ms from then, not
// from the old schedule.
TEST_F(TimerTest, TicksNoSoonerThanItsIntervalAndStopsWhenDisabled) {
  EXPECT_EQ(Timer->Interval(), 1000u);
  EXPECT_TRUE(Timer->Enabled());
  Timer->SetInterval(100);
  Advance(99);
  EXPECT_EQ(Ticks.Count, 0);
  Advance(1);
  EXPECT_EQ(Ticks.Count, 1);
  Advance(100);
  EXPECT_EQ(Ticks.Count, 2);

  Advance(50);
  Timer->SetEnabled(false);
  Advance(500);
  EXPECT_EQ(Ticks.Count, 2);

  // Enabled again: a whole interval from now.
  Timer->SetEnabled(true);
  Advance(99);
  EXPECT_EQ(Ticks.Count, 2);
  Advance(1);
  EXPECT_EQ(Ticks.Count, 3);
}

// After 60 ms of a 100 ms interval, switching to 80 ms ticks 80 ms after the change, not at 100 or
// 140.
TEST_F(TimerTest, ChangingTheIntervalRestartsTheCount) {
  Timer->SetInterval(100);
  Advance(60);
  Timer->SetInterval(80);
  Advance(79);
  EXPECT_EQ(Ticks.Count, 0);
  Advance(1);
  EXPECT_EQ(Ticks.Count, 1);
  // Interval 0 stops it.
  Timer->SetInterval(0);
  EXPECT_FALSE(Timer->Running());
  Advance(1000);
  EXPECT_EQ(Ticks.Count, 1);
}

// While loading, SetInterval does not start the timer; Loaded starts it, counting a full 10 ms
// from then. After Free, the pending tick never arrives.
TEST_F(TimerTest, StopsWhenFreedAndWaitsWhileLoading) {
  Timer->SetLoading(true);
  Timer->SetInterval(10);
  EXPECT_FALSE(Timer->Running());
  Advance(100);
  EXPECT_EQ(Ticks.Count, 0);
  Timer->Loaded();
  EXPECT_TRUE(Timer->Running());
  Advance(10);
  EXPECT_EQ(Ticks.Count, 1);

  Timer->Free();
  Timer = nullptr;
  Advance(100);
  EXPECT_EQ(Ticks.Count, 1);
}

// A 1 ms interval over 50 ms would allow many ticks, but the handler disables the timer from
// inside its own call, so Count stays at 1.
TEST_F(TimerTest, AHandlerMayDisableItsOwnTimer) {
  struct TOneShot : TObject {
    void Tick(TObject* Sender) {
      ++Count;
      static_cast<TTimer*>(Sender)->SetEnabled(false);
    }
    int Count = 0;
  } oneShot;
  Timer->OnTimer = MakeMethod<&TOneShot::Tick>(&oneShot);
  Timer->SetInterval(1);
  Advance(50);
  EXPECT_EQ(oneShot.Count, 1);
}

// ---------------------------------------------------------------- form reading

std::vector<uint8_t> Asset(const String& name) {
  // Returns the raw bytes of a file in the source tree's assets folder; it is passed to the
  // reader, which requests each asset value by name.
  std::ifstream in(std::string(VELBROOK_SOURCE_DIR) + "/assets/" + StringToUtf8(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ExtCtrlsTest, ReadFromAFormDescription) {
  const char* text = R"(object Form: TExtForm
  object img: TImage
    Left = 1
    Top = 2
    Width = 100
    Height = 10
    Picture.Data = asset 'bar.png'
    Stretch = True
    Center = True
    Proportional = True
    Transparent = True
  end
  object sp: TShape
    Width = 50
    Height = 30
    Shape = stEllipse
    Brush.Color = clYellow
    Brush.Style = bsClear
    Pen.Color = 16768896
    Pen.Width = 2
  end
  object tm: TTimer
    Interval = 5
    Enabled = True
    OnTimer = Tick
  end
end
)";
  // Reads into the existing form rather than creating one, so OnTimer = Tick binds to this form's
  // published method.
  ReadComponentText(Form, text, u"ext.vfm", Asset);
  auto* image = dynamic_cast<TImage*>(Form->FindComponent(u"img"));
  auto* shape = dynamic_cast<TShape*>(Form->FindComponent(u"sp"));
  auto* timer = dynamic_cast<TTimer*>(Form->FindComponent(u"tm"));
  ASSERT_TRUE(image && shape && timer);

  // BoundsRect is left, top, left + width, top + height: 1 + 100 = 101 and 2 + 10 = 12.
  EXPECT_EQ(image->BoundsRect(), Rect(1, 2, 101, 12));
  EXPECT_EQ(image->Picture()->Width(), 1000);
  EXPECT_EQ(image->Picture()->Height(), 40);
  EXPECT_TRUE(image->Stretch() && image->Center() && image->Proportional() && image->Transparent());

  EXPECT_EQ(shape->Shape(), stEllipse);
  EXPECT_EQ(shape->Brush()->Color(), clYellow);
  EXPECT_EQ(shape->Brush()->Style(), bsClear);
  // 16768896 is $FFDF80, and the expected RGB(128, 223, 255) shows that red is read from the low
  // byte.
  EXPECT_EQ(shape->Pen()->Color(), RGB(128, 223, 255));
  EXPECT_EQ(shape->Pen()->Width(), 2);

  EXPECT_EQ(timer->Interval(), 5u);
  // The timer runs without the form being shown, so it has already started by the time reading
  // returns.
  EXPECT_TRUE(timer->Running());
  Headless().AdvanceClock(5);
  EXPECT_EQ(Form->Ticks, 1);
}

}  // namespace
