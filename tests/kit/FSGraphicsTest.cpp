// FSGraphics: the drawable's listeners and centring, and the picture holder's transparency.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/FSGraphics.h"
#include "platform/FormReader.h"
#include "tests/support/TestImages.h"

using namespace vcl;

namespace {

// A listener with a name; what it does when called is up to the test.
struct TProbe : TObject {
  TProbe(std::string name, std::vector<std::string>& log) : Name(std::move(name)), Log(log) {}
  void Changed(TObject* Sender) {
    Log.push_back(Name);
    if (Action) Action(Sender);
  }
  TNotifyEvent Event() { return MakeMethod<&TProbe::Changed>(this); }
  std::string Name;
  std::vector<std::string>& Log;
  std::function<void(TObject*)> Action;
};

// A concrete drawable of a fixed size that records where it was asked to paint.
class TBoxDrawable : public TFsDrawable {
 public:
  TBoxDrawable(int w, int h, bool horz = false, bool vert = false)
      : TFsDrawable(nullptr), FW(w), FH(h), FHorz(horz), FVert(vert) {}
  bool HorzSafeStretch() const override { return FHorz; }
  bool VertSafeStretch() const override { return FVert; }
  void Draw(TCanvas*, const TRect& Rect) override { Painted = Rect; }
  void Change() {
    BeginUpdate();
    EndUpdate();
  }
  TRect Painted;

 protected:
  int GetWidth() const override { return FW; }
  int GetHeight() const override { return FH; }
  bool GetEmpty() const override { return false; }

 private:
  int FW, FH;
  bool FHorz, FVert;
};

// A bare drawable: the abstract base as it stands.
class TBareDrawable : public TFsDrawable {
 public:
  TBareDrawable() : TFsDrawable(nullptr) {}
  void Change() {
    BeginUpdate();
    EndUpdate();
  }
};

struct TChangeCounter : TObject {
  int Count = 0;
  std::vector<TObject*> Senders;
  void Changed(TObject* Sender) {
    ++Count;
    Senders.push_back(Sender);
  }
  TNotifyEvent Event() { return MakeMethod<&TChangeCounter::Changed>(this); }
};

// A canvas drawing onto a white in-memory surface.
class TSurfaceCanvas {
 public:
  TSurfaceCanvas(int w, int h, TColor background)
      : FSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
        FDC(CreateDeviceContext(FSurface, {0, 0}, {0, 0, w, h})) {
    Canvas.SetHandle(FDC);
    Canvas.Brush()->SetColor(background);
    Canvas.FillRect({0, 0, w, h});
  }
  ~TSurfaceCanvas() {
    Canvas.SetHandle(nullptr);
    DeleteDeviceContext(FDC);
    cairo_surface_destroy(FSurface);
  }
  TColor At(int x, int y) { return Canvas.Pixels(x, y); }

  TCanvas Canvas;

 private:
  cairo_surface_t* FSurface;
  HDC FDC;
};

// A 3 x 3 purple bitmap with a green centre.
std::unique_ptr<TBitmap> PurpleBitmap() {
  auto b = std::make_unique<TBitmap>(3, 3);
  b->Canvas()->Brush()->SetColor(clPurple);
  b->Canvas()->FillRect({0, 0, 3, 3});
  b->SetPixel(1, 1, clGreen);
  return b;
}

std::vector<uint8_t> PngBytes(int w, int h, bool alpha) {
  cairo_surface_t* s = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0, 0, 1, alpha ? 0.5 : 1.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::vector<uint8_t> out = vcl::testing::PngOf(s);
  cairo_surface_destroy(s);
  return out;
}

std::unique_ptr<TPngImage> Png(bool alpha) {
  auto png = std::make_unique<TPngImage>();
  png->LoadFromBytes(PngBytes(2, 2, alpha));
  return png;
}

}  // namespace

// ---------------------------------------------------------------- the drawable

TEST(FsDrawable, ListenersAreCalledLastAddedFirstOncePerOuterEndUpdate) {
  std::vector<std::string> log;
  TProbe a("A", log), b("B", log), c("C", log);
  TBoxDrawable d(1, 1);
  for (TProbe* p : {&a, &b, &c}) d.AddOnChangeListener(p->Event());
  TObject* sender = nullptr;
  a.Action = [&](TObject* s) { sender = s; };

  d.BeginUpdate();
  d.BeginUpdate();
  d.EndUpdate();
  EXPECT_TRUE(log.empty());
  d.EndUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(sender, &d);
}

TEST(FsDrawable, EndUpdateHasNoLowerBound) {
  std::vector<std::string> log;
  TProbe a("A", log);
  TBoxDrawable d(1, 1);
  d.AddOnChangeListener(a.Event());
  d.EndUpdate();  // -1: silent
  d.Change();     // 0 then -1: silent
  d.BeginUpdate();
  d.BeginUpdate();  // back at 1
  EXPECT_TRUE(log.empty());
  d.EndUpdate();  // exactly 0 again
  EXPECT_EQ(log, std::vector<std::string>{"A"});
}

TEST(FsDrawable, ListenerIdentityIsObjectAndMethod) {
  std::vector<std::string> log;
  TProbe a("A", log), a2("A2", log);
  TBoxDrawable d(1, 1);
  d.AddOnChangeListener(a.Event());
  d.AddOnChangeListener(a.Event());
  d.Change();
  EXPECT_EQ(log, std::vector<std::string>{"A"});
  d.RemoveOnChangeListener(a.Event());
  d.RemoveOnChangeListener(a.Event());  // not there any more: nothing happens
  log.clear();
  d.Change();
  EXPECT_TRUE(log.empty());
  // The same method on two objects: two listeners.
  d.AddOnChangeListener(a.Event());
  d.AddOnChangeListener(a2.Event());
  d.Change();
  EXPECT_EQ(log, (std::vector<std::string>{"A2", "A"}));
}

TEST(FsDrawable, ListenersMayChangeTheListDuringTheWalk) {
  struct {
    const char* What;
    std::function<void(TFsDrawable&, std::vector<TProbe*>&)> DuringD;
    std::vector<std::string> Walk;
  } cases[] = {
      {"D removes itself",
       [](TFsDrawable& d, auto& p) { d.RemoveOnChangeListener(p[3]->Event()); },
       {"D", "C", "B", "A"}},
      {"D removes B", [](TFsDrawable& d, auto& p) { d.RemoveOnChangeListener(p[1]->Event()); }, {"D", "D", "C", "A"}},
      {"D removes A and B",
       [](TFsDrawable& d, auto& p) {
         d.RemoveOnChangeListener(p[0]->Event());
         d.RemoveOnChangeListener(p[1]->Event());
       },
       {"D", "D", "C"}},
      {"D adds E", [](TFsDrawable& d, auto& p) { d.AddOnChangeListener(p[4]->Event()); }, {"D", "C", "B", "A"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::string> log;
    TProbe a("A", log), b("B", log), cc("C", log), d("D", log), e("E", log);
    std::vector<TProbe*> probes{&a, &b, &cc, &d, &e};
    TBoxDrawable drawable(1, 1);
    for (int i = 0; i < 4; ++i) drawable.AddOnChangeListener(probes[size_t(i)]->Event());
    bool once = false;
    d.Action = [&](TObject*) {
      if (once) return;
      once = true;
      c.DuringD(drawable, probes);
    };
    drawable.Change();
    EXPECT_EQ(log, c.Walk);
  }

  // One added during a walk is called in the next.
  std::vector<std::string> log;
  TProbe a("A", log), late("Late", log);
  TBoxDrawable drawable(1, 1);
  drawable.AddOnChangeListener(a.Event());
  a.Action = [&](TObject*) { drawable.AddOnChangeListener(late.Event()); };
  drawable.Change();
  drawable.Change();
  EXPECT_EQ(log, (std::vector<std::string>{"A", "Late", "A"}));
}

TEST(FsDrawable, DrawCenterPlacesTheDrawableAndStretchesWhereAllowed) {
  struct {
    int W, H;
    bool Horz, Vert;
    TRect Rect, Expected;
  } cases[] = {
      {4, 3, false, false, {0, 0, 10, 10}, {3, 3, 7, 6}},
      {15, 3, false, false, {0, 0, 10, 10}, {-2, 3, 13, 6}},  // -5 div 2 = -2, toward zero
      {4, 3, true, true, {0, 0, 10, 10}, {0, 0, 10, 10}},
      {4, 3, true, false, {5, 5, 15, 15}, {5, 8, 15, 11}},
      {4, 13, false, true, {5, 5, 15, 15}, {8, 5, 12, 15}},
      {4, 13, false, false, {5, 5, 15, 15}, {8, 4, 12, 17}},  // -3 div 2 = -1
  };
  for (auto& c : cases) {
    TBoxDrawable d(c.W, c.H, c.Horz, c.Vert);
    d.DrawCenter(nullptr, c.Rect);
    EXPECT_EQ(d.Painted, c.Expected) << c.W << "x" << c.H;
  }
}

TEST(FsDrawable, TheBaseIsEmptyAndCannotDraw) {
  TBareDrawable d;
  EXPECT_EQ(d.Width(), -1);
  EXPECT_EQ(d.Height(), -1);
  EXPECT_TRUE(d.Empty());
  EXPECT_FALSE(d.HorzSafeStretch());
  EXPECT_FALSE(d.VertSafeStretch());
  EXPECT_THROW(d.Draw(nullptr, {0, 0, 1, 1}), EAbstractError);
  EXPECT_THROW(d.DrawCenter(nullptr, {0, 0, 1, 1}), EAbstractError);
}

namespace {

// Hears of a drawable's end and tries to use it then.
class TWatcher : public TComponent {
 public:
  TWatcher(TFsDrawable* drawable, std::vector<std::string>& log) : TComponent(nullptr), FDrawable(drawable), FLog(log) {
    drawable->FreeNotification(this);
  }
  void Listener(TObject*) { FLog.push_back("listener"); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove || AComponent != FDrawable) return;
    TNotifyEvent mine = MakeMethod<&TWatcher::Listener>(this);
    try {
      FDrawable->AddOnChangeListener(mine);
      FLog.push_back("added");
    } catch (const Exception& e) {
      FLog.push_back(StringToUtf8(e.Message()));
    }
    FDrawable->RemoveOnChangeListener(mine);
    FLog.push_back("removed");
    // The list is already empty: a change reaches nobody.
    FDrawable->BeginUpdate();
    FDrawable->EndUpdate();
  }

 private:
  TFsDrawable* FDrawable;
  std::vector<std::string>& FLog;
};

}  // namespace

TEST(FsDrawable, ADyingDrawableRefusesNewListenersAndHasDroppedItsOwn) {
  std::vector<std::string> log;
  auto* drawable = new TBoxDrawable(1, 1);
  TWatcher watcher(drawable, log);
  drawable->AddOnChangeListener(MakeMethod<&TWatcher::Listener>(&watcher));
  drawable->Change();
  EXPECT_EQ(log, std::vector<std::string>{"listener"});
  log.clear();
  drawable->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"Referring destroying component.", "removed"}));
}

// ---------------------------------------------------------------- the picture holder

TEST(FsPicture, ANewHolderIsEmptyAndDrawsNothing) {
  TFsPicture holder;
  EXPECT_FALSE(holder.Transparent());
  EXPECT_EQ(holder.TransparentColor(), clPurple);
  EXPECT_EQ(holder.Width(), 0);
  EXPECT_EQ(holder.Height(), 0);
  EXPECT_EQ(holder.Picture()->Graphic(), nullptr);
  TCanvas noHandle;  // any drawing on it would raise
  holder.Draw(&noHandle, TRect(0, 0, 5, 5));
  holder.Draw(&noHandle, 0, 0);
}

TEST(FsPicture, TakesTheTransparencyOfEachNewGraphic) {
  TFsPicture holder;
  TChangeCounter counter;
  holder.OnChange = counter.Event();

  auto bitmap = PurpleBitmap();
  bitmap->SetTransparent(true);
  bitmap->SetTransparentColor(clGreen);
  holder.Picture()->SetGraphic(bitmap.get());
  EXPECT_TRUE(holder.Transparent());
  EXPECT_EQ(holder.TransparentColor(), clGreen);
  EXPECT_EQ(holder.Width(), 3);
  EXPECT_EQ(counter.Count, 1);
  EXPECT_EQ(counter.Senders[0], &holder);

  holder.Assign(Png(true).get());  // a graphic: the picture copies it
  EXPECT_TRUE(holder.Transparent());
  EXPECT_EQ(holder.TransparentColor(), clGreen);  // only a bitmap brings a colour
  holder.Assign(Png(false).get());
  EXPECT_FALSE(holder.Transparent());
  EXPECT_EQ(counter.Count, 3);
  holder.Assign(nullptr);
  EXPECT_EQ(holder.Picture()->Graphic(), nullptr);
  EXPECT_EQ(counter.Count, 4);
}

TEST(FsPicture, SettingsReachTheGraphicAndRaiseOnChange) {
  TFsPicture holder;
  TChangeCounter counter;
  holder.OnChange = counter.Event();
  // Without a graphic only the fields change.
  holder.SetTransparent(true);
  holder.SetTransparentColor(clRed);
  EXPECT_EQ(counter.Count, 0);
  EXPECT_TRUE(holder.Transparent());

  holder.Picture()->SetGraphic(PurpleBitmap().get());  // its own settings come in
  EXPECT_FALSE(holder.Transparent());
  EXPECT_EQ(holder.TransparentColor(), clPurple);
  counter.Count = 0;
  // A real change of the bitmap's flag: the bitmap's announcement, then the setter's.
  holder.SetTransparent(true);
  EXPECT_EQ(counter.Count, 2);
  EXPECT_TRUE(holder.Picture()->Graphic()->Transparent());
  holder.SetTransparentColor(clGreen);
  EXPECT_EQ(static_cast<TBitmap*>(holder.Picture()->Graphic())->TransparentColor(), clGreen);
  EXPECT_EQ(counter.Count, 4);
  holder.SetTransparentColor(clGreen);
  holder.SetTransparent(true);
  EXPECT_EQ(counter.Count, 4);

  // On a PNG the colour is only a field, and the flag is what the PNG reports.
  holder.Picture()->SetGraphic(Png(true).get());
  counter.Count = 0;
  holder.SetTransparentColor(clBlue);
  EXPECT_EQ(holder.TransparentColor(), clBlue);
  EXPECT_EQ(counter.Count, 0);
  holder.SetTransparent(false);  // the PNG's flag was false already: one OnChange
  EXPECT_EQ(counter.Count, 1);
  EXPECT_TRUE(holder.Picture()->Graphic()->Transparent());
  holder.SetTransparent(true);  // the PNG announces, which copies its report back, then the setter
  EXPECT_EQ(counter.Count, 3);
  EXPECT_TRUE(holder.Transparent());
}

TEST(FsPicture, StretchedDrawingAppliesTheSettingsFirst) {
  TFsPicture holder;
  holder.Picture()->SetGraphic(PurpleBitmap().get());
  EXPECT_EQ(holder.TransparentColor(), clPurple);  // the bitmap's automatic colour
  holder.SetTransparent(true);
  auto* bitmap = static_cast<TBitmap*>(holder.Picture()->Graphic());
  EXPECT_EQ(bitmap->TransparentMode(), tmAuto);

  // Drawing at a point takes the graphic as it is.
  TSurfaceCanvas t(3, 3, clBlue);
  holder.Draw(&t.Canvas, 0, 0);
  EXPECT_EQ(bitmap->TransparentMode(), tmAuto);
  EXPECT_EQ(t.At(0, 0), clBlue);
  EXPECT_EQ(t.At(1, 1), clGreen);

  // Drawing into a rectangle writes the holder's settings into the bitmap first.
  TSurfaceCanvas s(6, 6, clBlue);
  holder.Draw(&s.Canvas, TRect(0, 0, 6, 6));
  EXPECT_EQ(bitmap->TransparentMode(), tmFixed);
  EXPECT_EQ(bitmap->TransparentColor(), clPurple);
  EXPECT_EQ(s.At(0, 0), clBlue);
  EXPECT_EQ(s.At(5, 5), clBlue);
  EXPECT_EQ(s.At(2, 2), clGreen);  // the centre, stretched
  EXPECT_EQ(s.At(3, 3), clGreen);
}

TEST(FsPicture, AssignBetweenHoldersCopiesTheGraphicAndTheSettings) {
  TFsPicture source, dest;
  source.Picture()->SetGraphic(PurpleBitmap().get());
  source.SetTransparent(true);
  auto* sourceBitmap = static_cast<TBitmap*>(source.Picture()->Graphic());
  EXPECT_EQ(sourceBitmap->TransparentMode(), tmAuto);

  TChangeCounter counter;
  dest.OnChange = counter.Event();
  dest.Assign(&source);
  EXPECT_EQ(counter.Count, 1);
  EXPECT_EQ(sourceBitmap->TransparentMode(), tmFixed);  // the source's settings went in first
  auto* copy = dynamic_cast<TBitmap*>(dest.Picture()->Graphic());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, sourceBitmap);
  EXPECT_TRUE(copy->Transparent());
  EXPECT_EQ(copy->TransparentMode(), tmFixed);
  EXPECT_EQ(copy->TransparentColor(), clPurple);
  EXPECT_TRUE(dest.Transparent());
  EXPECT_EQ(dest.TransparentColor(), clPurple);

  // The receiver takes the two settings, then whatever its new graphic reports: this PNG's
  // alpha says transparent although its holder says not.
  TFsPicture pngSource;
  pngSource.Picture()->SetGraphic(Png(true).get());
  pngSource.SetTransparent(false);
  pngSource.SetTransparentColor(clRed);
  EXPECT_FALSE(pngSource.Transparent());
  dest.Assign(&pngSource);
  EXPECT_EQ(counter.Count, 2);
  EXPECT_TRUE(dest.Transparent());
  EXPECT_EQ(dest.TransparentColor(), clRed);

  // A holder without a graphic clears the receiver, which keeps the source's settings.
  TFsPicture empty;
  empty.SetTransparent(false);
  empty.SetTransparentColor(clYellow);
  dest.Assign(&empty);
  EXPECT_EQ(counter.Count, 3);
  EXPECT_EQ(dest.Picture()->Graphic(), nullptr);
  EXPECT_FALSE(dest.Transparent());
  EXPECT_EQ(dest.TransparentColor(), clYellow);
}

TEST(FsPicture, AssignToAPictureCopiesOnlyTheGraphic) {
  TFsPicture holder;
  holder.Picture()->SetGraphic(PurpleBitmap().get());
  holder.SetTransparent(true);
  TChangeCounter holderChanges;
  holder.OnChange = holderChanges.Event();

  TPicture picture;
  TChangeCounter counter;
  picture.OnChange = counter.Event();
  picture.Assign(&holder);
  EXPECT_EQ(counter.Count, 1);
  auto* copy = dynamic_cast<TBitmap*>(picture.Graphic());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, holder.Picture()->Graphic());
  EXPECT_TRUE(copy->Transparent());
  EXPECT_EQ(copy->TransparentMode(), tmFixed);  // the holder's colour, applied first
  EXPECT_EQ(copy->TransparentColor(), clPurple);
  EXPECT_EQ(holderChanges.Count, 1);  // the bitmap announced the fixed colour to its holder
}

TEST(FsPicture, UnrelatedClassesRaiseTheConversionError) {
  TFsPicture holder;
  holder.Picture()->SetGraphic(PurpleBitmap().get());
  holder.SetTransparent(true);
  auto* bitmap = static_cast<TBitmap*>(holder.Picture()->Graphic());
  TFont font;
  try {
    holder.Assign(&font);
    FAIL() << "a font is no picture";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a TFont to a TFsPicture");
  }
  EXPECT_EQ(bitmap->TransparentMode(), tmAuto);
  try {
    font.Assign(&holder);
    FAIL() << "a picture is no font";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a TFsPicture to a TFont");
  }
  // Asked to assign itself, the holder applied its settings before it refused.
  EXPECT_EQ(bitmap->TransparentMode(), tmFixed);
  EXPECT_EQ(font.Name(), u"Tahoma");
}

namespace {

class THolderRoot : public TComponent {
 public:
  THolderRoot() : TComponent(nullptr) {}
  TPersistent* GetSubObject(const String& Name) override {
    if (Name == u"Holder") return &Holder;
    return TComponent::GetSubObject(Name);
  }
  TFsPicture Holder;
};

}  // namespace

TEST(FsPicture, ReadFromAFormInStoredOrder) {
  std::vector<uint8_t> png = PngBytes(5, 4, true);
  auto assets = [&](const String& name) { return name == u"p.png" ? png : std::vector<uint8_t>(); };

  // The picture's data first: its alpha makes the holder transparent; the stored settings
  // then take effect through the setters.
  THolderRoot root;
  ReadComponentText(&root,
                    "object Root: THolderRoot\n"
                    "  Holder.Picture.Data = asset 'p.png'\n"
                    "  Holder.TransparentColor = clWhite\n"
                    "end\n",
                    u"holder.vfm", assets);
  EXPECT_EQ(root.Holder.Width(), 5);
  EXPECT_EQ(root.Holder.Height(), 4);
  EXPECT_TRUE(root.Holder.Transparent());
  EXPECT_EQ(root.Holder.TransparentColor(), clWhite);

  THolderRoot second;
  ReadComponentText(&second,
                    "object Root: THolderRoot\n"
                    "  Holder.Picture.Data = asset 'p.png'\n"
                    "  Holder.TransparentColor = clPurple\n"
                    "  Holder.Transparent = False\n"
                    "end\n",
                    u"holder.vfm", assets);
  EXPECT_FALSE(second.Holder.Transparent());
  EXPECT_TRUE(second.Holder.Picture()->Graphic()->Transparent());  // alpha is the PNG's own
}
