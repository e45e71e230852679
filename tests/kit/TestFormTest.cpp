// A test form read from its own description: images, a shape, labels, a timer, image buttons (one
// painting a background drawable), laid out, painted and driven on the headless backend.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kit/FSGraphics.h"
#include "kit/FSStdCtrls.h"
#include "kit/KitClasses.h"
#include "platform/ExtCtrls.h"
#include "platform/FormReader.h"
#include "platform/Forms.h"
#include "platform/PlatformClasses.h"
#include "platform/Reader.h"
#include "platform/StdCtrls.h"
#include "platform/headless/HeadlessBackend.h"

using namespace vcl;

namespace {

// A drawable that fills its rectangle with one colour.
class TTestSolidDrawable : public TFsDrawable {
 public:
  using TFsDrawable::TFsDrawable;
  // Stays black unless the description gives a Fill property. Draw fills the whole rectangle it is
  // handed with this colour.
  TColor Fill = clBlack;
  void Draw(TCanvas* ACanvas, const TRect& Rect) override {
    ACanvas->Brush()->SetColor(Fill);
    ACanvas->FillRect(Rect);
  }
  // Takes only the Fill property. Every other name goes to the base class, and the base's answer
  // decides whether the reader accepts it.
  bool ReadProperty(const String& Name, TReader& Reader) override {
    if (Name == u"Fill") {
      Fill = Reader.ReadColor();
      return true;
    }
    return TFsDrawable::ReadProperty(Name, Reader);
  }

 protected:
  // Always reports non-empty, whatever Fill holds.
  bool GetEmpty() const override { return false; }
};

class TTestForm : public TForm {
 public:
  TImage* imgTop = nullptr;
  TImage* imgBottom = nullptr;
  TShape* frame = nullptr;
  TLabel* caption = nullptr;
  TLabel* corner = nullptr;
  TFsImageButton* plain = nullptr;
  TFsImageButton* filled = nullptr;
  TTimer* ticker = nullptr;
  int Ticks = 0;
  int Clicks = 0;

  // Each published name must match an object or handler name in test_form.vfm. The reader fills
  // these fields and binds tickerTimer and filledClick through them, so renaming either side
  // breaks the tests below.
  explicit TTestForm(TComponent* owner) : TForm(owner) {
    PublishField(u"imgTop", imgTop);
    PublishField(u"imgBottom", imgBottom);
    PublishField(u"frame", frame);
    PublishField(u"caption", caption);
    PublishField(u"corner", corner);
    PublishField(u"plain", plain);
    PublishField(u"filled", filled);
    PublishField(u"ticker", ticker);
    PublishMethod<&TTestForm::tickerTimer>(u"tickerTimer");
    PublishMethod<&TTestForm::filledClick>(u"filledClick");
  }
  void tickerTimer(TObject*) { ++Ticks; }
  void filledClick(TObject*) { ++Clicks; }
};

// Reads the file as raw bytes. A file that cannot be opened gives an empty string instead of an
// exception, and the reader then fails on the empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Resolves each asset name the description asks for against the source tree's assets folder and
// hands back the file's bytes unchanged.
TAssetLoader AssetsFolder() {
  return [](const String& name) {
    std::string data = ReadFile(std::string(VELBROOK_SOURCE_DIR) + "/assets/" + StringToUtf8(name));
    return std::vector<uint8_t>(data.begin(), data.end());
  };
}

class TestForm : public ::testing::Test {
 protected:
  // Runs once per suite so the reader can create the platform classes, the kit classes and the
  // test drawable from the class names in the description.
  static void SetUpTestSuite() {
    RegisterPlatformClasses();
    RegisterKitClasses();
    RegisterClass<TTestSolidDrawable>(u"TTestSolidDrawable");
  }
  // The screen size is set before the form is read and shown. The description is read before Show.
  // RunToIdle runs before WindowOf, so every test starts with a laid-out, painted window.
  void SetUp() override {
    hl = &headless::Headless();
    hl->SetScreenSize(1280, 1024);
    form = new TTestForm(nullptr);
    ReadComponentText(form, ReadFile(std::string(VELBROOK_TEST_DIR) + "/kit/test_form.vfm"), u"test_form.vfm",
                      AssetsFolder());
    form->Show();
    hl->RunToIdle();
    win = hl->WindowOf(form);
  }
  // The headless backend is shared across tests. RunToIdle lets the work left by freeing the form
  // finish before the next test starts.
  void TearDown() override {
    form->Free();
    hl->RunToIdle();
  }
  headless::THeadlessBackend* hl = nullptr;
  headless::THeadlessWindow* win = nullptr;
  TTestForm* form = nullptr;
};

TEST_F(TestForm, LaysOutAlignedAndAnchoredControlsAndKeepsThemOnResize) {
  EXPECT_EQ(form->imgTop->BoundsRect(), Rect(0, 0, 240, 20));
  EXPECT_EQ(form->imgBottom->BoundsRect(), Rect(2, 144, 238, 158));  // margins 2 left/right, 2 bottom
  EXPECT_EQ(form->frame->BoundsRect(), Rect(0, 0, 240, 160));
  // Growing the form by 60 wide and 40 tall: imgTop stretches to 300, imgBottom moves down 40 (158
  // to 198), the frame fills 300x200, and corner keeps its right edge 10 from the width and its
  // top 30 above the height.
  form->SetBounds(form->Left(), form->Top(), 300, 200);
  EXPECT_EQ(form->imgTop->BoundsRect(), Rect(0, 0, 300, 20));
  EXPECT_EQ(form->imgBottom->BoundsRect(), Rect(2, 184, 298, 198));
  EXPECT_EQ(form->frame->BoundsRect(), Rect(0, 0, 300, 200));
  EXPECT_EQ(form->corner->Left() + form->corner->Width(), 300 - 10);
  EXPECT_EQ(form->corner->Top(), 200 - 30);
  EXPECT_EQ(form->plain->BoundsRect(), Bounds(20, 60, 28, 31));  // anchored left and top: stays
}

TEST_F(TestForm, PaintsInCreationOrder) {
  const TColor bar = RGB(0, 166, 218), outline = RGB(128, 223, 255);
  EXPECT_EQ(win->Pixel(100, 10), bar);     // the top image
  EXPECT_EQ(win->Pixel(100, 0), outline);  // the shape's outline lies over it
  EXPECT_EQ(win->Pixel(0, 80), outline);
  EXPECT_EQ(win->Pixel(100, 80), RGB(238, 253, 255));  // the form's colour
  EXPECT_EQ(win->Pixel(140 + 2, 60 + 2), clYellow);    // the button's background drawable
  // The caption label has ink of its font colour somewhere in its bounds.
  TRect c = form->caption->BoundsRect();
  // Counts clNavy pixels inside the caption's bounds. More than five shows text was drawn, without
  // depending on exact glyph shapes.
  int ink = 0;
  for (int y = c.Top; y < c.Bottom; ++y)
    for (int x = c.Left; x < c.Right; ++x) ink += win->Pixel(x, y) == clNavy;
  EXPECT_GT(ink, 5);
}

TEST_F(TestForm, TimerAndClickHandlersAreBoundByName) {
  // 250 ms of clock is expected to fire the description's timer exactly twice. The point (150, 70)
  // is expected to lie on the filled button.
  hl->AdvanceClock(250);
  EXPECT_EQ(form->Ticks, 2);
  win->Click(150, 70);
  EXPECT_EQ(form->Clicks, 1);
}

TEST(TestFormMistakes, AreReportedWithTheirLine) {
  // This is a plain TEST outside the fixture, so SetUpTestSuite has not registered the classes; it
  // registers them here.
  RegisterPlatformClasses();
  // Nothing of a description is dropped without a word: what is not built is a mistake.
  const struct {
    const char* text;
    const char16_t* where;
    const char16_t* what;
  } cases[] = {
      {"object TestForm: TTestForm\n  object imgTop: TImage\n    Stretchh = True\n  end\nend\n", u"broken.vfm:3",
       u"Stretchh"},
      {"object TestForm: TTestForm\n  Visible = True\nend\n", u"broken.vfm:2", u"Visible"},
      {"object TestForm: TTestForm\n  object web: TWebBrowser\n    ControlData = {4C000000}\n  end\nend\n",
       u"broken.vfm:3", u"ControlData"},
  };
  // Each case must throw EReadError whose message names both the file and line and the offending
  // property. A read that succeeds is reported as a failure. The form is freed either way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto* form = new TTestForm(nullptr);
    try {
      ReadComponentText(form, c.text, u"broken.vfm");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find(c.where), String::npos) << StringToUtf8(e.Message());
      EXPECT_NE(e.Message().find(c.what), String::npos) << StringToUtf8(e.Message());
    }
    form->Free();
  }
  // A form read hidden is what it is until shown: that is no mistake.
  auto* form = new TTestForm(nullptr);
  EXPECT_NO_THROW(ReadComponentText(form, "object TestForm: TTestForm\n  Visible = False\nend\n", u"fine.vfm"));
  EXPECT_FALSE(form->Visible());
  form->Free();
}

}  // namespace
