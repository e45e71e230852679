// The lookup window as its users meet it, on the headless backend: start-up, the lookup, the
// window buttons and frame, and the name box's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/uFmNoBorderCustom.h"
#include "platform/Windows.h"
#include "tests/support/LookupWindowFixture.h"

using namespace vcl;
using headless::THeadlessBackend;
using headless::THeadlessWindow;

namespace {

const String kTitle = u"Velbrook 增强版";

class LookupWindow : public LookupWindowFixture {
 protected:
  LRESULT HitAt(int x, int y) {
    TPoint s = form->ClientToScreen({x, y});
    return form->Perform(WM_NCHITTEST, 0, MakeLParam(s.X, s.Y));
  }
  void PressEnter() { win->Press(VK_RETURN); }
  TFsEdit* box() const { return form->etwanwan; }
};

// ---------------------------------------------------------------- start-up

TEST_F(LookupWindow, StartsCompactCentredTitledWithTheTipShowingAndTheFocusInTheNameBox) {
  Start();
  EXPECT_EQ(form->BoundsRect(), Bounds((1280 - 381) / 2, (1024 - 179) / 2, 381, 179));
  EXPECT_EQ(win->Bounds, form->BoundsRect());
  EXPECT_EQ(win->Title, kTitle);
  EXPECT_EQ(Application->Title(), kTitle);
  EXPECT_EQ(form->LastClientRect(), Rect(0, 0, 381, 179));
  // The link keeps 20 pixels to the right edge, whatever the length of the site's host.
  EXPECT_EQ(form->lbUrl->BoundsRect().Right, 381 - 20);
  EXPECT_FALSE(form->CanSize());
  EXPECT_TRUE(box()->Focused());
  // The focus entry ended tip mode; the start-up tick brought it back, once.
  EXPECT_TRUE(box()->ShowingTip());
  EXPECT_FALSE(form->tm1->Enabled());
  EXPECT_FALSE(form->btnMinimize->Visible());
  EXPECT_FALSE(form->btnMaximize->Visible());
  EXPECT_FALSE(form->btnRestore->Visible());
  EXPECT_TRUE(form->btnClose->Visible());
}

// Every device pixel of the client pixel at (x, y) has the colour.
::testing::AssertionResult ClientPixelIs(const THeadlessWindow* win, int x, int y, TColor colour) {
  const int scale = win->Scale;
  for (int dy = 0; dy < scale; ++dy)
    for (int dx = 0; dx < scale; ++dx)
      if (TColor c = win->DevicePixel(x * scale + dx, y * scale + dy); c != colour)
        return ::testing::AssertionFailure()
               << "device pixel (" << x * scale + dx << ", " << y * scale + dy << ") of client pixel (" << x << ", "
               << y << ") at scale " << scale << " is " << std::hex << c << ", not " << colour;
  return ::testing::AssertionSuccess();
}

// Whether some client pixel inside the rectangle has device pixels of more than one colour:
// detail that a 1x picture enlarged to a scaled surface cannot have.
bool HasDetailFinerThanAClientPixel(const THeadlessWindow* win, const TRect& client) {
  const int scale = win->Scale;
  for (int y = client.Top; y < client.Bottom; ++y)
    for (int x = client.Left; x < client.Right; ++x)
      for (int d = 1; d < scale * scale; ++d)
        if (win->DevicePixel(x * scale + d % scale, y * scale + d / scale) != win->DevicePixel(x * scale, y * scale))
          return true;
  return false;
}

TEST_F(LookupWindow, CompactWindowPixelsAtEachScale) {
  Start();
  const TColor bar = RGB(0, 166, 218), border = RGB(128, 223, 255), background = RGB(238, 253, 255),
               frame = RGB(123, 228, 255);
  // The same client pixels at 1x, after the window went to a 2x monitor, and back.
  for (int scale : {1, 2, 1}) {
    SCOPED_TRACE(scale);
    if (win->Scale != scale) win->WmScale(scale);
    ASSERT_EQ(cairo_image_surface_get_width(win->Surface()), 381 * scale);
    ASSERT_EQ(cairo_image_surface_get_height(win->Surface()), 179 * scale);
    EXPECT_TRUE(ClientPixelIs(win, 150, 3, bar));
    EXPECT_TRUE(ClientPixelIs(win, 150, 165, bar));
    EXPECT_TRUE(ClientPixelIs(win, 150, 60, background));
    // The border is one client pixel wide: scale device pixels, then the background or a bar.
    for (TPoint p : {Point(0, 90), Point(380, 90), Point(150, 0), Point(150, 178), Point(0, 0), Point(380, 178)})
      EXPECT_TRUE(ClientPixelIs(win, p.X, p.Y, border)) << p.X << "," << p.Y;
    EXPECT_TRUE(ClientPixelIs(win, 1, 90, background));
    EXPECT_TRUE(ClientPixelIs(win, 379, 90, background));
    EXPECT_TRUE(ClientPixelIs(win, 150, 1, bar));
    // The name box holds the focus: its frame shows the hover colour, one client pixel wide.
    EXPECT_TRUE(ClientPixelIs(win, 72, 90, frame));
    EXPECT_TRUE(ClientPixelIs(win, 240, 90, frame));
    EXPECT_NE(win->DevicePixel(73 * scale, 90 * scale), frame);
    // Where the pointer finds things is the same at every scale.
    EXPECT_EQ(HitAt(150, 60), HTCAPTION);
    EXPECT_EQ(HitAt(360, 10), HTCLIENT);
  }
}

TEST_F(LookupWindow, OnADoubleScaleDisplayTextAndPicturesHaveTheDevicesDetail) {
  hl->SetDisplayScale(2);
  Start();
  hl->SetDisplayScale(1);
  EXPECT_EQ(form->BoundsRect(), Bounds((1280 - 381) / 2, (1024 - 179) / 2, 381, 179));
  EXPECT_EQ(win->Bounds, form->BoundsRect());
  ASSERT_EQ(cairo_image_surface_get_width(win->Surface()), 762);
  ASSERT_EQ(cairo_image_surface_get_height(win->Surface()), 358);
  // Text is laid out at the device's resolution, not drawn at 1x and enlarged.
  EXPECT_TRUE(HasDetailFinerThanAClientPixel(win, form->lbTitle->BoundsRect()));
  // Every picture the form names carries its 2x variant, and that is the one drawn.
  const std::pair<const char*, TGraphic*> pictures[] = {
      {"imgTop", form->imgTop->Picture()->Graphic()},
      {"imgBottom", form->imgBottom->Picture()->Graphic()},
      {"imgBottomLogo", form->imgBottomLogo->Picture()->Graphic()},
      {"btQuery", form->btQuery->Picture()->Picture()->Graphic()},
      {"btQuery over", form->btQuery->MouseOverPicture()->Picture()->Graphic()},
      {"btnClose", form->btnClose->Picture()->Picture()->Graphic()},
      {"btnClose down", form->btnClose->MouseDownPicture()->Picture()->Graphic()},
      {"btnRestore over", form->btnRestore->MouseOverPicture()->Picture()->Graphic()},
  };
  for (auto [name, graphic] : pictures) {
    auto* png = dynamic_cast<TPngImage*>(graphic);
    ASSERT_NE(png, nullptr) << name;
    EXPECT_TRUE(png->HasVariant(2)) << name;
  }
  for (TControl* c : {static_cast<TControl*>(form->imgBottomLogo), static_cast<TControl*>(form->btQuery),
                      static_cast<TControl*>(form->btnClose)})
    EXPECT_TRUE(HasDetailFinerThanAClientPixel(win, c->BoundsRect())) << StringToUtf8(c->Name());
  // The lookup and the browser-mode size are the same client sizes on the finer surface.
  win->Type(u"abc");
  PressEnter();
  form->btnRestoreClick(form->btnRestore);
  hl->RunToIdle();
  EXPECT_EQ(form->BoundsRect(), Bounds(150, 102, 980, 820));
  EXPECT_EQ(cairo_image_surface_get_width(win->Surface()), 1960);
  EXPECT_EQ(cairo_image_surface_get_height(win->Surface()), 1640);
  EXPECT_TRUE(ClientPixelIs(win, 979, 400, RGB(128, 223, 255)));
}

// Set to 980 x 820 and then maximized in one step, the window's surface is made once, at the
// size it ends at.
TEST_F(LookupWindow, EnteringBrowserModeMakesOneSurfaceOfTheLastSize) {
  Start();
  win->Type(u"abc");
  hl->RunToIdle();
  win->BackingSurfacesAsked.clear();
  PressEnter();
  hl->RunToIdle();
  ASSERT_TRUE(form->Zoomed());
  EXPECT_EQ(win->BackingSurfacesAsked, (std::vector<TSize>{{form->Width(), form->Height()}}));
  EXPECT_EQ(cairo_image_surface_get_width(win->Surface()), form->Width());
  EXPECT_TRUE(ClientPixelIs(win, form->Width() - 1, 400, RGB(128, 223, 255)));
}

// ---------------------------------------------------------------- the lookup

struct TrimCase {
  const char* label;
  String typed;
  String expectedFragment;  // what follows "#username=" in the address; empty: the message box
};

TEST_F(LookupWindow, TrimsTheNameAndBuildsTheAddressOrAsksForAName) {
  const TrimCase cases[] = {
      {"spaces around", u"  abc  ", u"abc"},
      {"inner space encoded", u"a b", u"a%20b"},
      {"only spaces", u"   ", u""},
      {"only tabs", u"\t\t", u""},
      {"ideographic spaces kept", u"\u3000卖家\u3000", u"%E3%80%80%E5%8D%96%E5%AE%B6%E3%80%80"},
      {"control characters trimmed", u"\x01x\x1f", u"x"},
      {"percent escapes stay text", u"a%20b", u"a%2520b"},
      {"a lone percent", u"100%", u"100%25"},
      {"reserved characters", u"a&b=c#d?e/f+g", u"a%26b%3Dc%23d%3Fe%2Ff%2Bg"},
      {"unreserved characters kept", u"AZaz09-_.~", u"AZaz09-_.~"},
      {"characters outside the unreserved set", u"!'()*\"<>", u"%21%27%28%29%2A%22%3C%3E"},
      {"chinese with a number sign", u"卖家#1", u"%E5%8D%96%E5%AE%B6%231"},
      {"outside the basic plane", u"\U0001F600z", u"%F0%9F%98%80z"},
      {"a lone surrogate has no UTF-8 form",
       u"a\xD800"
       u"b",
       u"a%EF%BF%BDb"},
  };
  Start();
  for (const auto& c : cases) {
    hl->ClearRecords();
    size_t before = Navigations().size();
    box()->SetText(c.typed);
    form->btQueryClick(form->btQuery);
    if (c.expectedFragment.empty()) {
      ASSERT_EQ(hl->MessageBoxes.size(), 1u) << c.label;
      EXPECT_EQ(Navigations().size(), before) << c.label;
    } else {
      EXPECT_TRUE(hl->MessageBoxes.empty()) << c.label;
      ASSERT_EQ(Navigations().size(), before + 1) << c.label;
      EXPECT_EQ(Navigations().back(), SiteAddress + u"/g/x/#username=" + c.expectedFragment) << c.label;
    }
  }
}

// What a page's decodeURIComponent does: %XX sequences back to bytes, the bytes read as UTF-8.
String DecodeUriComponent(const String& encoded) {
  std::string bytes;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == u'%') {
      EXPECT_LE(i + 2, encoded.size() - 1) << "a cut escape";
      bytes.push_back(char(std::stoi(StringToUtf8(encoded.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      EXPECT_LT(encoded[i], 0x80) << "a raw character beyond ASCII";
      bytes.push_back(char(encoded[i]));
    }
  }
  return Utf8ToString(bytes);
}

TEST(LookupAddress, EveryNameComesBackFromThePagesDecoding) {
  String everyAscii;
  for (char16_t c = 0; c < 0x80; ++c) everyAscii.push_back(c);
  const String names[] = {everyAscii,           u"a%41b", u"%", u"%%25", u"卖家 小王", u"\U0001F600\u200f",
                          u"\uFFFF\u0800\u07FF"};
  for (const String& name : names) {
    const String encoded = EncodeUriComponent(name);
    for (char16_t c : encoded) {
      const bool allowed = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                           String(u"-_.~%").find(c) != String::npos;
      EXPECT_TRUE(allowed) << int(c);
    }
    EXPECT_EQ(DecodeUriComponent(encoded), name) << StringToUtf8(encoded);
  }
}

TEST_F(LookupWindow, EnterOnTheTipGivesTheMessageBoxAndLeavesTheFocusInTheBox) {
  Start();
  ASSERT_TRUE(box()->ShowingTip());
  PressEnter();
  ASSERT_EQ(hl->MessageBoxes.size(), 1u);
  EXPECT_EQ(hl->MessageBoxes[0].Text, u"请先输入要查询的旺旺名");
  EXPECT_EQ(hl->MessageBoxes[0].Caption, kTitle);
  EXPECT_EQ(hl->MessageBoxes[0].Kind, TMessageBoxKind{});
  EXPECT_EQ(hl->MessageBoxes[0].Owner, win);
  EXPECT_TRUE(box()->Focused());
  EXPECT_TRUE(Navigations().empty());
  EXPECT_EQ(form->BoundsRect().Width(), 381);
}

TEST_F(LookupWindow, TypedNameWithEnterTurnsTheWindowIntoTheBrowser) {
  Start();
  win->Type(u"  卖家 abc ");
  PressEnter();
  ASSERT_EQ(Navigations(), std::vector<String>{SiteAddress + u"/g/x/#username=%E5%8D%96%E5%AE%B6%20abc"});
  EXPECT_TRUE(form->Zoomed());
  EXPECT_EQ(win->State, TNativeState::Maximized);
  EXPECT_TRUE(form->CanSize());
  EXPECT_TRUE(form->btnMinimize->Visible());
  EXPECT_TRUE(form->btnRestore->Visible());
  EXPECT_FALSE(form->btnMaximize->Visible());
  // The web view fills the space between the bars, one pixel in from each side.
  EXPECT_EQ(form->wb1->BoundsRect(), Rect(1, 31, 1280 - 1, 1024 - 22));
  ASSERT_EQ(win->WebViews.size(), 1u);
  EXPECT_TRUE(win->WebViews[0]->Visible);
  EXPECT_EQ(win->WebViews[0]->Bounds, Rect(1, 31, 1279, 1002));
  // The keyboard goes into the page; the covered box holds no focus: Enter is the page's.
  EXPECT_EQ(form->FocusedControl(), form->wb1);
  EXPECT_FALSE(box()->Focused());
  PressEnter();
  EXPECT_EQ(Navigations().size(), 1u);
  // Restore gives the browser-mode size, centred.
  form->btnRestoreClick(form->btnRestore);
  EXPECT_EQ(form->BoundsRect(), Bounds(150, 102, 980, 820));
  EXPECT_EQ(form->LastClientRect(), Rect(0, 0, 980, 820));
  EXPECT_TRUE(form->btnMaximize->Visible());
  EXPECT_FALSE(form->btnRestore->Visible());
}

TEST_F(LookupWindow, ALookupWhileMaximizedKeepsTheWindowManagersWorkArea) {
  Start();
  win->Type(u"abc");
  PressEnter();
  // The desktop maximizes into its work area (a 30-pixel panel below) and says so.
  win->WmConfigure(Rect(0, 0, 1280, 994));
  ASSERT_EQ(form->Height(), 994);
  form->btQueryClick(form->btQuery);  // a second lookup
  EXPECT_TRUE(form->Zoomed());
  EXPECT_EQ(form->BoundsRect(), Rect(0, 0, 1280, 994));
  EXPECT_EQ(form->imgBottom->BoundsRect().Bottom, 994);
  EXPECT_EQ(form->LastClientRect(), Rect(0, 0, 1280, 994));
}

TEST_F(LookupWindow, BrowserModeOnASmallScreenCentresWithNegativeHalvesTowardZero) {
  hl->SetScreenSize(800, 639);
  Start();
  box()->SetText(u"x");
  form->btQueryClick(form->btQuery);
  form->btnRestoreClick(form->btnRestore);
  // (800 - 980) div 2 = -90; (639 - 820) div 2 = -90 (not -91).
  EXPECT_EQ(form->BoundsRect(), Bounds(-90, -90, 980, 820));
}

TEST_F(LookupWindow, ManyLookupsLeaveOneBrowserWindowShowingTheLast) {
  Start();
  String longName(10000, u'名');
  String longFragment;
  for (int i = 0; i < 10000; ++i) longFragment += u"%E5%90%8D";
  for (int i = 0; i < 20; ++i) {
    if (i > 0) win->Press('L', {ssCtrl});  // a new lookup
    box()->SetText(i == 19 ? longName : String(u"n") + Char(u'0' + i % 10));
    PressEnter();
  }
  EXPECT_EQ(win->WebViews.size(), 1u);
  EXPECT_EQ(Navigations().size(), 20u);
  EXPECT_EQ(Navigations().back(), SiteAddress + u"/g/x/#username=" + longFragment);
  EXPECT_TRUE(form->Zoomed());
  EXPECT_TRUE(form->btnRestore->Visible());
  EXPECT_FALSE(form->btnMaximize->Visible());
}

TEST_F(LookupWindow, LinkAndLogoOpenTheSiteAndTheLinkLightsUpUnderThePointer) {
  Start();
  TRect link = form->lbUrl->BoundsRect();
  win->MouseMove(link.Left + 2, link.Top + 2);
  EXPECT_EQ(form->lbUrl->Font()->Color(), clWhite);
  EXPECT_EQ(win->Cursor, TCursorShape::HandPoint);
  win->Click(link.Left + 2, link.Top + 2);
  win->MouseMove(150, 60);
  EXPECT_EQ(form->lbUrl->Font()->Color(), RGB(206, 222, 240));
  win->Click(20, 165);  // the logo
  EXPECT_EQ(hl->OpenedUrls, (std::vector<String>{SiteAddress, SiteAddress}));
}

TEST_F(LookupWindow, HintsShowAfterThePointerRestsAndGoWhenItLeaves) {
  Start();
  TRect link = form->lbUrl->BoundsRect();
  win->MouseMove(link.Left + 2, link.Top + 2);
  hl->AdvanceClock(300);
  EXPECT_EQ(win->Tooltip, u"");
  hl->AdvanceClock(300);
  EXPECT_EQ(win->Tooltip, u"点击使用 更多工具");
  win->MouseMove(150, 60);
  EXPECT_EQ(win->Tooltip, u"");
  TRect box = form->etwanwan->BoundsRect();
  win->MouseMove(box.Left + 5, box.Top + 5);
  hl->AdvanceClock(600);
  EXPECT_EQ(win->Tooltip, u"输入旺旺名称");
  win->MouseDown(box.Left + 5, box.Top + 5);  // a press hides it
  EXPECT_EQ(win->Tooltip, u"");
  win->MouseUp(box.Left + 5, box.Top + 5);
}

TEST_F(LookupWindow, CloseButtonEndsTheProgram) {
  Start();
  win->Click(365, 15);
  EXPECT_TRUE(Application->Terminated());
}

// What a timer does inside whatever loop runs then.
class TTimedAction : public TObject {
 public:
  std::function<void()> Action;
  void Tick(TObject* Sender) {
    static_cast<TTimer*>(Sender)->SetEnabled(false);
    Action();
  }
};

TTimer* After(TComponent* owner, Cardinal ms, TTimedAction& action) {
  auto* timer = new TTimer(owner);
  timer->SetInterval(ms);
  timer->OnTimer = MakeMethod<&TTimedAction::Tick>(&action);
  return timer;
}

TEST_F(LookupWindow, CloseButtonOfAModalFormCancelsItAndLeavesTheProgramRunning) {
  // While the program runs, a second lookup window is shown modally and closed by its close
  // button: the modal loop ends with mrCancel, the program goes on until its main window closes.
  auto* dialog = new TFmNoBorderCustom(nullptr);
  TTimedAction clickClose, showModal;
  TModalResult result = mrNone;
  bool runningAfter = false, mainShownAfter = false;
  clickClose.Action = [&] { hl->WindowOf(dialog)->Click(365, 15); };
  showModal.Action = [&] {
    After(dialog, 50, clickClose);
    result = dialog->ShowModal();
    runningAfter = !Application->Terminated();
    mainShownAfter = form->Visible() && hl->WindowOf(form)->Visible;
    form->Close();
  };
  After(form, 50, showModal);
  Application->Run();
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(dialog->ModalResult(), 2);
  EXPECT_TRUE(runningAfter);
  EXPECT_TRUE(mainShownAfter);
  EXPECT_FALSE(dialog->FormState().Contains(fsModal));
  EXPECT_FALSE(dialog->Visible());
  dialog->Free();
}

// ---------------------------------------------------------------- frame and buttons

TEST_F(LookupWindow, CompactModeDragsFromTheBareSurfaceAndNeverSizes) {
  Start();
  struct {
    TPoint p;
    LRESULT code;
  } cases[] = {
      {{0, 0}, HTCAPTION},   {{380, 178}, HTCAPTION}, {{150, 60}, HTCAPTION},
      {{20, 12}, HTCAPTION}, {{300, 10}, HTCAPTION},  {{340, 30}, HTCAPTION},
      {{352, 5}, HTCAPTION}, {{150, 170}, HTCAPTION}, {{360, 10}, HTCLIENT},
      {{260, 85}, HTCLIENT}, {{20, 165}, HTCLIENT},   {{form->lbUrl->Left() + 1, form->lbUrl->Top() + 1}, HTCLIENT},
  };
  for (auto& c : cases) EXPECT_EQ(HitAt(c.p.X, c.p.Y), c.code) << c.p.X << "," << c.p.Y;
  win->MouseDown(150, 60);
  EXPECT_EQ(win->MoveDrags, 1);
  win->MouseUp(150, 60);
}

TEST_F(LookupWindow, BrowserModeZonesAt980By820) {
  Start();
  box()->SetText(u"x");
  form->btQueryClick(form->btQuery);
  form->btnRestoreClick(form->btnRestore);
  ASSERT_EQ(form->ClientRect(), Rect(0, 0, 980, 820));
  struct {
    int x, y;
    LRESULT code;
  } cases[] = {
      {979, 2, HTTOPRIGHT}, {0, 0, HTTOPLEFT},         {4, 815, HTBOTTOMLEFT}, {979, 400, HTRIGHT},
      {5, 0, HTTOP},        {10, 10, HTCAPTION},       {975, 5, HTRIGHT},      {975, 814, HTRIGHT},
      {0, 5, HTLEFT},       {4, 814, HTLEFT},          {974, 4, HTTOP},        {5, 819, HTBOTTOM},
      {974, 815, HTBOTTOM}, {979, 819, HTBOTTOMRIGHT}, {960, 3, HTTOP},        {977, 20, HTRIGHT},
      {965, 20, HTCLIENT},  // the close button below its top rows
  };
  for (auto& c : cases) EXPECT_EQ(HitAt(c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST_F(LookupWindow, MaximizedTheZonesGiveWayToWhatLiesUnderThem) {
  Start();
  box()->SetText(u"x");
  form->btQueryClick(form->btQuery);
  ASSERT_TRUE(form->Zoomed());
  ASSERT_EQ(form->ClientRect(), Rect(0, 0, 1280, 1024));
  struct {
    int x, y;
    LRESULT code;
  } cases[] = {
      {1279, 0, HTCLIENT},     // the close button in the screen's corner
      {1277, 20, HTCLIENT},    // its right columns
      {1200, 0, HTCLIENT},     // the minimize button's top row
      {600, 0, HTCAPTION},     // the title bar's top row
      {0, 0, HTCAPTION},       // the top-left corner
      {0, 500, HTCAPTION},     // the frame column beside the web view
      {640, 1023, HTCAPTION},  // the bottom bar's last row
  };
  for (auto& c : cases) EXPECT_EQ(HitAt(c.x, c.y), c.code) << c.x << "," << c.y;
  // The cursor and the press follow: no sizing arrow, a move from the title bar's top row, and
  // a click in the corner closes the window.
  win->MouseMove(600, 0);
  EXPECT_EQ(win->Cursor, TCursorShape::Default);
  win->MouseDown(600, 0);
  EXPECT_EQ(win->MoveDrags, 1);
  win->MouseUp(600, 0);
  win->MouseMove(1279, 0);
  EXPECT_EQ(win->Cursor, TCursorShape::Default);
  EXPECT_TRUE(win->ResizeDrags.empty());
  win->Click(1279, 0);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(win->ResizeDrags.empty());
}

TEST_F(LookupWindow, RestoredTheZonesHoldOverTheWebViewToo) {
  Start();
  box()->SetText(u"x");
  form->btQueryClick(form->btQuery);
  form->btnRestoreClick(form->btnRestore);
  ASSERT_EQ(form->wb1->BoundsRect(), Rect(1, 31, 979, 798));
  // Points over the web view: the window's zones first, the web view beyond them.
  const struct {
    int x, y;
    TCursorShape cursor;
    std::optional<TResizeEdge> edge;  // none: no resize
  } cases[] = {
      {2, 400, TCursorShape::SizeWE, TResizeEdge::Left},
      {4, 400, TCursorShape::SizeWE, TResizeEdge::Left},
      {977, 400, TCursorShape::SizeWE, TResizeEdge::Right},
      {2, 797, TCursorShape::SizeWE, TResizeEdge::Left},
      {500, 2, TCursorShape::SizeNS, TResizeEdge::Top},
      {5, 400, TCursorShape::Default, {}},
      {974, 400, TCursorShape::Default, {}},
      {6, 400, TCursorShape::Default, {}},
  };
  for (const auto& c : cases) {
    win->ResizeDrags.clear();
    win->MouseMove(c.x, c.y);
    EXPECT_EQ(win->Cursor, c.cursor) << c.x << "," << c.y;
    win->MouseDown(c.x, c.y);
    win->MouseUp(c.x, c.y);
    if (c.edge)
      EXPECT_EQ(win->ResizeDrags, std::vector<TResizeEdge>{*c.edge}) << c.x << "," << c.y;
    else
      EXPECT_TRUE(win->ResizeDrags.empty()) << c.x << "," << c.y;
  }
  // A zone over the web view is what the window's own hit test says, also for the backend.
  EXPECT_TRUE(win->Sink()->IsResizeZone({2, 400}));
  EXPECT_FALSE(win->Sink()->IsResizeZone({6, 400}));
  form->btnMaximizeClick(form->btnMaximize);
  EXPECT_FALSE(win->Sink()->IsResizeZone({2, 400}));
}

TEST_F(LookupWindow, ALookupMadeWhileMaximizedRestoresToItsOwnBounds) {
  Start();
  // Maximized by the desktop while still compact (a keyboard shortcut), then a lookup.
  win->WmState(TNativeState::Maximized);
  ASSERT_TRUE(form->Zoomed());
  box()->SetText(u"x");
  form->btQueryClick(form->btQuery);
  EXPECT_TRUE(form->Zoomed());
  EXPECT_EQ(form->BoundsRect(), Rect(0, 0, 1280, 1024));
  form->btnRestoreClick(form->btnRestore);
  EXPECT_EQ(form->BoundsRect(), Bounds(150, 102, 980, 820));
  EXPECT_EQ(win->Bounds, Bounds(150, 102, 980, 820));

  // The user moves and sizes the restored window, maximizes it and looks up again: restore
  // gives the lookup's rectangle, not the one from before.
  win->WmConfigure(Bounds(30, 40, 700, 500));
  ASSERT_EQ(form->BoundsRect(), Bounds(30, 40, 700, 500));
  form->btnMaximizeClick(form->btnMaximize);
  form->btQueryClick(form->btQuery);
  EXPECT_TRUE(form->Zoomed());
  EXPECT_EQ(form->BoundsRect(), Rect(0, 0, 1280, 1024));
  form->btnRestoreClick(form->btnRestore);
  EXPECT_EQ(form->BoundsRect(), Bounds(150, 102, 980, 820));
  EXPECT_EQ(form->LastClientRect(), Rect(0, 0, 980, 820));
}

TEST_F(LookupWindow, PressesWhileComposingKeepTheNameAndStartOnlyWhatTheyAskFor) {
  Start();
  // Compact: a press on the title bar while a pre-edit shows moves the window; the commit that
  // follows is the name, with no tip left.
  win->KeyDown(VK_PROCESSKEY);
  win->ImePreedit(u"mai", 3);
  win->MouseDown(150, 10);
  win->ImeCommit(u"卖");
  win->ImePreedit(u"", 0);
  win->MouseUp(150, 10);
  EXPECT_EQ(win->MoveDrags, 1);
  EXPECT_FALSE(box()->ShowingTip());
  EXPECT_EQ(box()->Text(), u"卖");

  // Restored browser mode: a press on the left edge over the web view while a pre-edit shows
  // resizes from that edge, once. The composition is the page's: the covered box keeps its name.
  PressEnter();
  form->btnRestoreClick(form->btnRestore);
  win->KeyDown(VK_PROCESSKEY);
  win->ImePreedit(u"jia", 3);
  win->MouseDown(2, 400);
  win->ImeCommit(u"家");
  win->ImePreedit(u"", 0);
  win->MouseUp(2, 400);
  EXPECT_EQ(win->ResizeDrags, std::vector<TResizeEdge>{TResizeEdge::Left});
  EXPECT_EQ(win->MoveDrags, 1);
  EXPECT_FALSE(box()->ShowingTip());
  EXPECT_EQ(box()->Text(), u"卖");
  PressEnter();
  EXPECT_EQ(Navigations(), std::vector<String>{SiteAddress + u"/g/x/#username=%E5%8D%96"});
}

TEST_F(LookupWindow, NarrowRecordedRectanglesLetTheEarlierZoneWin) {
  Start();
  box()->SetText(u"x");
  form->btQueryClick(form->btQuery);
  form->btnRestoreClick(form->btnRestore);
  form->SetBounds(100, 100, 400, 8);  // less than 10 high
  ASSERT_EQ(form->LastClientRect(), Rect(0, 0, 400, 8));
  EXPECT_EQ(HitAt(200, 4), HTTOP);
  EXPECT_EQ(HitAt(2, 4), HTTOPLEFT);
  EXPECT_EQ(HitAt(397, 4), HTBOTTOMRIGHT);
  form->SetBounds(100, 100, 8, 400);  // less than 10 wide
  EXPECT_EQ(HitAt(4, 200), HTRIGHT);
  EXPECT_EQ(HitAt(4, 2), HTTOPLEFT);
  EXPECT_EQ(HitAt(4, 397), HTBOTTOMRIGHT);
}

TEST_F(LookupWindow, OnlyTheExactSystemMinimizeIsRefused) {
  Start();
  box()->SetText(u"x");
  form->btQueryClick(form->btQuery);
  EXPECT_EQ(form->Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0), 0);
  EXPECT_EQ(form->WindowState(), wsMaximized);
  EXPECT_TRUE(form->btnRestore->Visible());
  form->Perform(WM_SYSCOMMAND, SC_MINIMIZE + 1, 0);
  EXPECT_EQ(form->WindowState(), wsMinimized);
  // The minimize button minimizes without a system command.
  form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  form->btnMinimizeClick(form->btnMinimize);
  EXPECT_EQ(win->State, TNativeState::Minimized);
  // A minimize the window manager makes on its own is refused and undone.
  form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  win->WmState(TNativeState::Minimized);
  EXPECT_NE(form->WindowState(), wsMinimized);
  EXPECT_NE(win->State, TNativeState::Minimized);
}

TEST_F(LookupWindow, SystemCommandsInCompactModeLeaveTheButtonsHidden) {
  Start();
  form->Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(form->Zoomed());
  EXPECT_FALSE(form->btnMaximize->Visible());
  EXPECT_FALSE(form->btnRestore->Visible());
  form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(form->btnMaximize->Visible());
}

TEST_F(LookupWindow, MaximizeAndRestoreButtonsSwapWithTheZoomState) {
  Start();
  box()->SetText(u"x");
  form->btQueryClick(form->btQuery);
  TRect restore = form->btnRestore->BoundsRect();
  EXPECT_EQ(restore, Rect(1280 - 56, 0, 1280 - 28, 31));
  win->Click(restore.Left + 14, 15);
  EXPECT_FALSE(form->Zoomed());
  EXPECT_TRUE(form->btnMaximize->Visible());
  EXPECT_FALSE(form->btnRestore->Visible());
  TPoint maxButton{form->btnMaximize->Left() + 10, 15};
  win->Click(maxButton.X, maxButton.Y);
  EXPECT_TRUE(form->Zoomed());
  EXPECT_TRUE(form->btnRestore->Visible());
  EXPECT_FALSE(form->btnMaximize->Visible());
  // The title-bar buttons stay at the right edge.
  EXPECT_EQ(form->btnClose->BoundsRect().Right, form->Width());
}

// ---------------------------------------------------------------- name box rules

struct KeyCase {
  const char* label;
  String text;  // empty: the box starts in tip mode
  int selStart, selLength;
  Word key;
  bool tipAfter;
  String textAfter;  // the window text after the key (the tip text in tip mode)
  TShiftState shift = {};
};

TEST_F(LookupWindow, KeyDownAndCharacterRules) {
  const String tip = u"输入旺旺名称";
  const KeyCase cases[] = {
      {"single letter, caret after, backspace", u"a", 1, 0, VK_BACK, true, tip},
      {"single letter, caret before, delete", u"a", 0, 0, VK_DELETE, true, tip},
      {"single letter, caret before, backspace: nothing", u"a", 0, 0, VK_BACK, false, u"a"},
      {"single letter, caret after, delete: nothing", u"a", 1, 0, VK_DELETE, false, u"a"},
      {"two letters, backspace removes one", u"ab", 2, 0, VK_BACK, false, u"a"},
      {"all selected, backspace", u"abc", 0, 3, VK_BACK, true, tip},
      {"all selected, delete", u"abc", 0, 3, VK_DELETE, true, tip},
      {"tip, backspace swallowed", u"", 0, 0, VK_BACK, true, tip},
      {"tip, delete swallowed", u"", 0, 0, VK_DELETE, true, tip},
      {"tip, ctrl", u"", 0, 0, VK_CONTROL, true, tip},
      {"tip, alt", u"", 0, 0, VK_MENU, true, tip},
      {"tip, esc", u"", 0, 0, VK_ESCAPE, true, tip},
      {"tip, insert", u"", 0, 0, VK_INSERT, true, tip},
      {"tip, windows key", u"", 0, 0, VK_LWIN, true, tip},
      {"tip, shift ends tip mode", u"", 0, 0, VK_SHIFT, false, u""},
      {"tip, caps lock ends tip mode", u"", 0, 0, VK_CAPITAL, false, u""},
      {"tip, arrow ends tip mode", u"", 0, 0, VK_LEFT, false, u""},
      {"tip, letter", u"", 0, 0, 'Q', false, u"q"},
      {"surrogate pair is two units", u"\U0001F600", 2, 0, VK_BACK, false, u""},
      // Ctrl+H types the Backspace character without the Backspace key: the character's own rule.
      {"ctrl+h, single letter, caret after", u"a", 1, 0, 'H', true, tip, {ssCtrl}},
      {"ctrl+h, all selected", u"abc", 0, 3, 'H', true, tip, {ssCtrl}},
      {"ctrl+h, single letter, caret before: nothing", u"a", 0, 0, 'H', false, u"a", {ssCtrl}},
      {"ctrl+h, two letters, removes one", u"ab", 2, 0, 'H', false, u"a", {ssCtrl}},
  };
  Start();
  for (const auto& c : cases) {
    if (c.text.empty()) {
      box()->SetShowingTip(true);
    } else {
      box()->SetText(c.text);
      box()->SetSelStart(c.selStart);
      box()->SetSelLength(c.selLength);
    }
    win->Press(c.key, c.shift);
    EXPECT_EQ(box()->ShowingTip(), c.tipAfter) << c.label;
    String windowText;
    box()->Perform(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&windowText));
    EXPECT_EQ(windowText, c.textAfter) << c.label;
  }
}

TEST_F(LookupWindow, EmptyOutsideTipModeBackspaceOrDeleteBringsTheTip) {
  Start();
  for (Word key : {VK_BACK, VK_DELETE}) {
    box()->SetShowingTip(false);
    ASSERT_FALSE(box()->ShowingTip());
    win->Press(key);
    EXPECT_TRUE(box()->ShowingTip()) << key;
  }
}

TEST_F(LookupWindow, MouseUpPutsTheCaretAtTheStartOfAnEmptyBox) {
  Start();
  ASSERT_TRUE(box()->ShowingTip());
  TRect r = box()->BoundsRect();
  win->Click(r.Left + 60, r.Top + 10);  // focused box in tip mode
  EXPECT_TRUE(box()->ShowingTip());
  EXPECT_EQ(box()->SelStart(), 0);
  EXPECT_EQ(box()->SelLength(), 0);
  box()->SetText(u"abc");
  win->Click(r.Left + 60, r.Top + 10);  // a box with content keeps its caret
  EXPECT_GT(box()->SelStart(), 0);
}

TEST_F(LookupWindow, KeysGivenWhileAPasteReadsTheClipboardWaitForThePaste) {
  Start();
  win->Type(u"old");
  hl->Clipboard = u"new name\nsecond line";
  // The user types on, an input method commits and Enter goes down while the clipboard is read.
  hl->WhileClipboardRead = [&] {
    win->Type(u"!");
    win->ImeCommit(u"家");
    PressEnter();
  };
  win->Press('A', TShiftState{ssCtrl});
  win->Press('V', TShiftState{ssCtrl});
  EXPECT_EQ(Navigations(), std::vector<String>{SiteAddress + u"/g/x/#username=new%20name%21%E5%AE%B6"});
}

TEST_F(LookupWindow, PressesAmidAComposition) {
  Start();
  const TRect r = box()->BoundsRect();
  // The input method announces each of its outputs with a key-down 229.
  auto composeStep = [&](const String& preedit) {
    win->KeyDown(VK_PROCESSKEY);
    win->ImePreedit(preedit, int(preedit.size()));
  };
  auto commit = [&](const String& text) {
    win->KeyDown(VK_PROCESSKEY);
    win->ImeCommit(text);
    win->ImePreedit(u"", 0);
  };

  // The pointer crosses the empty box while composing: the pre-edit is the box's content, so
  // its rules leave the tip away, and the commit lands alone.
  composeStep(u"mai");
  win->MouseMove(r.Left + 10, r.Top + 5);
  win->MouseMove(150, 60);
  EXPECT_FALSE(box()->ShowingTip());
  EXPECT_EQ(box()->PreeditText(), u"mai");
  composeStep(u"maijia");
  EXPECT_FALSE(box()->ShowingTip());
  commit(u"卖家");
  EXPECT_FALSE(box()->ShowingTip());
  EXPECT_EQ(box()->Text(), u"卖家");

  // A drag of the window and a press on its edge while composing: one move, as asked, no
  // resize, and the typed text stays.
  composeStep(u"a");
  win->MouseDown(150, 60);
  win->MouseUp(150, 60);
  win->MouseDown(0, 90);
  win->MouseUp(0, 90);
  commit(u"啊");
  EXPECT_EQ(box()->Text(), u"卖家啊");
  EXPECT_EQ(win->MoveDrags, 2);  // compact mode drags from its edges too
  EXPECT_TRUE(win->ResizeDrags.empty());
  PressEnter();
  EXPECT_EQ(Navigations(), std::vector<String>{SiteAddress + u"/g/x/#username=%E5%8D%96%E5%AE%B6%E5%95%8A"});
}

// What the name box shows, read from the window's pixels: dark marks (a pre-edit, a name in
// the text's colour) in its left part, and marks further right, where only the longer tip
// reaches.
struct TBoxPixels {
  int TextMarks = 0;
  int TipMarks = 0;
  int UnderlineRows = 0;  // rows of the left part marked across most of a pre-edit's width
};

// The caret's column, when given, is left out: it blinks.
TBoxPixels ReadBox(const THeadlessWindow* win, const TRect& box, int caretX = -1) {
  TBoxPixels p;
  const TColor text = ColorToRGB(clWindowText), background = win->Pixel(box.Right - 3, box.Top + 2);
  auto dark = [](TColor c) { return GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90; };
  for (int y = box.Top + 2; y < box.Bottom - 2; ++y) {
    int run = 0, longest = 0;
    for (int x = box.Left + 3; x < box.Left + 34; ++x) {
      if (x == caretX) continue;
      const TColor c = win->Pixel(x, y);
      if (c == text || dark(c)) ++p.TextMarks;
      run = c != background ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest >= 20) ++p.UnderlineRows;
    for (int x = box.Left + 45; x < box.Right - 3; ++x)
      if (win->Pixel(x, y) != background) ++p.TipMarks;
  }
  return p;
}

TEST_F(LookupWindow, APreeditOutlivesEveryRepaintAndKeepsTheTipAway) {
  Start();
  const TRect r = box()->BoundsRect();
  ASSERT_TRUE(box()->ShowingTip());
  const TBoxPixels tip = ReadBox(win, r);
  ASSERT_GT(tip.TipMarks, 20);

  // Each of these repaints the box, or asks for its tip, while the input method composes.
  const std::vector<std::pair<const char*, std::function<void()>>> disturbances{
      {"the pointer enters the box", [&] { win->MouseMove(r.Left + 20, r.Top + 10); }},
      {"the pointer moves inside it", [&] { win->MouseMove(r.Left + 60, r.Top + 12); }},
      {"the pointer leaves the box", [&] { win->MouseMove(150, 60); }},
      {"the pointer hovers the query button",
       [&] {
         const TRect q = form->btQuery->BoundsRect();
         win->MouseMove(q.Left + 5, q.Top + 5);
       }},
      {"the pointer hovers the close button",
       [&] {
         const TRect c = form->btnClose->BoundsRect();
         win->MouseMove(c.Left + 3, c.Top + 3);
       }},
      {"the pointer goes onto the candidate window", [&] { win->MouseLeave(); }},
      {"the window moves", [&] { win->WmConfigure(win->Bounds.Offset(40, 30)); }},
      {"the whole window is repainted", [&] { form->Invalidate(); }},
      {"the start-up timer's rule runs", [&] { form->tm1Timer(form->tm1); }},
      {"the caret blinks a while", [&] { hl->AdvanceClock(TCustomEdit::CaretBlinkMs * 3); }},
      {"the box is told the pointer entered it", [&] { box()->Perform(CM_MOUSEENTER, 0, 0); }},
      {"the box is told the pointer left it", [&] { box()->Perform(CM_MOUSELEAVE, 0, 0); }},
  };

  // The input method underlines the whole and marks its chosen syllable in colours of its own.
  const TColor markBack = RGB(51, 102, 204), markText = RGB(255, 255, 255);
  const std::vector<TPreeditSpan> spans{{0, 6, TPreeditUnderline::Single, {}, {}},
                                        {0, 3, TPreeditUnderline::None, markText, markBack}};
  auto marked = [&] {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += win->Pixel(x, y) == markBack;
    return n;
  };
  win->MouseMove(150, 60);
  win->KeyDown(VK_PROCESSKEY);
  win->ImePreedit(u"maijia", 3, spans);
  auto caretX = [&] { return box()->CaretRect().Left + r.Left + 1; };
  const TBoxPixels composing = ReadBox(win, r, caretX());
  const int markedPixels = marked();
  EXPECT_GT(composing.TextMarks, 15);
  EXPECT_EQ(composing.TipMarks, 0);
  EXPECT_GE(composing.UnderlineRows, 1);
  EXPECT_GT(markedPixels, 40);
  for (const auto& [what, act] : disturbances) {
    act();
    hl->RunToIdle();
    EXPECT_FALSE(box()->ShowingTip()) << what;
    EXPECT_EQ(box()->PreeditText(), u"maijia") << what;
    const TBoxPixels now = ReadBox(win, r, caretX());
    EXPECT_EQ(now.TipMarks, 0) << what;
    EXPECT_EQ(now.TextMarks, composing.TextMarks) << what;
    EXPECT_EQ(now.UnderlineRows, composing.UnderlineRows) << what;
    EXPECT_EQ(marked(), markedPixels) << what;
    // The caret stands inside the pre-edit, after "mai", when it shows.
    const TRect caret = box()->CaretRect().Offset(r.Left + 1, r.Top + 1);
    EXPECT_GT(caret.Left, r.Left + 8) << what;
    EXPECT_LT(caret.Left, r.Left + 30) << what;
    if (box()->CaretShowing()) {
      EXPECT_EQ(win->Pixel(caret.Left, caret.Top + caret.Height() / 2), ColorToRGB(clWindowText)) << what;
    }
  }

  // A pre-edit that starts while the tip shows takes its place.
  win->ImePreedit(u"", 0);
  form->tm1Timer(form->tm1);
  ASSERT_TRUE(box()->ShowingTip());
  win->ImePreedit(u"jia", 3);
  EXPECT_FALSE(box()->ShowingTip());
  EXPECT_EQ(ReadBox(win, r).TipMarks, 0);

  // Cancelled: the box is empty, and the next rule that asks for the tip brings it.
  win->ImePreedit(u"", 0);
  EXPECT_EQ(box()->Text(), u"");
  win->MouseMove(r.Left + 20, r.Top + 10);
  EXPECT_TRUE(box()->ShowingTip());
  EXPECT_GT(ReadBox(win, r).TipMarks, 20);

  // Committed: the name stands alone.
  win->KeyDown(VK_PROCESSKEY);
  win->ImePreedit(u"maijia", 6);
  win->MouseLeave();
  win->KeyDown(VK_PROCESSKEY);
  win->ImeCommit(u"卖家");
  win->ImePreedit(u"", 0);
  EXPECT_EQ(box()->Text(), u"卖家");
  EXPECT_EQ(ReadBox(win, r).TipMarks, 0);
}

TEST_F(LookupWindow, MouseEnteringAnEmptyBoxShowsTheTip) {
  Start();
  box()->SetShowingTip(false);
  win->MouseMove(150, 60);
  TRect r = box()->BoundsRect();
  win->MouseMove(r.Left + 20, r.Top + 10);
  EXPECT_TRUE(box()->ShowingTip());
  box()->SetText(u"abc");
  win->MouseMove(150, 60);
  win->MouseMove(r.Left + 20, r.Top + 10);
  EXPECT_FALSE(box()->ShowingTip());
}

TEST_F(LookupWindow, TypingIntoTheTipReplacesItWithTheName) {
  Start();
  win->Type(u"abc");
  EXPECT_FALSE(box()->ShowingTip());
  EXPECT_EQ(box()->Text(), u"abc");
  win->Press(VK_BACK);
  win->Press(VK_BACK);
  EXPECT_EQ(box()->Text(), u"a");
  win->Press(VK_BACK);  // would leave it empty: the tip returns whole
  EXPECT_TRUE(box()->ShowingTip());
  EXPECT_EQ(box()->Text(), u"");
  win->KeyDown(VK_PROCESSKEY);  // the input method takes the key that starts composing
  win->ImeCommit(u"卖家");
  EXPECT_EQ(box()->Text(), u"卖家");
}

}  // namespace
