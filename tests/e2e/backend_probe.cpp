// A small program on the GTK backend for the end-to-end tests: one native window that prints
// every input event it receives as a line on stdout and obeys commands read from stdin.
//
//   backend_probe CAPTION X Y
//
// It paints the lookup window's bars and border, treats the top bar as caption (a left press
// there starts a move) and the outer 5 pixels as sizing edges. Commands, one per line:
//   maximize | minimize | restore | show | hide | quit
//   bounds X Y W H          title TEXT             cursor default|ibeam|hand|wait|...
//   tooltip X Y TEXT        tooltip-hide           screen
//   prepare                 navigate URL           webbounds X Y W H      webvisible 0|1
//   messagebox CAPTION<TAB>TEXT[<TAB>TYPE]         open URL
//   clipboard-set TEXT      clipboard-get          menu X Y               wakeup MS      idle
// Output lines: "ready", "first-frame US" (monotonic microseconds), "motion X Y S",
// "press B X Y COUNT S", "release B X Y S", "leave", "keydown VK S CHARS", "keyup VK S",
// "imecommit CHARS", "imepreedit CHARS CURSOR", "focus 0|1", "configured X Y W H",
// "state normal|maximized|minimized", "close", "pending" (each time the loop asks for
// processing), and answers ("messagebox N", "open 0|1", ...). S is the shift state as letters
// (s c a l r m d, "-" for none); CHARS are UTF-16 code units in hex joined by ",", "-" for none.
#include <cairo.h>
#include <gio/gio.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "platform/Backend.h"
#include "platform/gtk/GtkBackend.h"

using namespace vcl;

namespace {

void Say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Units(const String& s) {
  if (s.empty()) return "-";
  std::string out;
  char buf[8];
  for (Char c : s) {
    std::snprintf(buf, sizeof buf, "%s%04x", out.empty() ? "" : ",", unsigned(c));
    out += buf;
  }
  return out;
}

std::string Shift(TShiftState s) {
  std::string out;
  const std::pair<TShiftStateItem, char> letters[] = {{ssShift, 's'}, {ssCtrl, 'c'},   {ssAlt, 'a'},   {ssLeft, 'l'},
                                                      {ssRight, 'r'}, {ssMiddle, 'm'}, {ssDouble, 'd'}};
  for (auto [item, letter] : letters)
    if (s.Contains(item)) out += letter;
  return out.empty() ? "-" : out;
}

const char* ButtonName(TMouseButton b) { return b == mbLeft ? "left" : b == mbRight ? "right" : "middle"; }

void Fill(cairo_t* cr, double x, double y, double w, double h, int r, int g, int b) {
  cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

class TProbe final : public INativeWindowSink, public ILoopSink {
 public:
  TProbe(const std::string& caption, int x, int y) {
    Backend().SetLoopSink(this);
    FWindow = Backend().CreateNativeWindow(this);
    FWindow->SetTitle(Utf8ToString(caption));
    FBounds = Bounds(x, y, 381, 179);
    FWindow->SetBounds(FBounds);
    Repaint(FBounds.Width(), FBounds.Height());
    FWindow->Show();
    GIOChannel* in = g_io_channel_unix_new(0);
    FStdinWatch = g_io_add_watch_full(in, G_PRIORITY_DEFAULT, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &OnStdin,
                                      this, nullptr);
    g_io_channel_unref(in);
    Say("ready");
  }

  ~TProbe() override {
    g_source_remove(FStdinWatch);
    if (FSurface) cairo_surface_destroy(FSurface);
  }

  void Run() {
    Backend().RunLoop([this] { return FQuit; });
  }

  // ---- INativeWindowSink
  void PointerMotion(TPoint p, TShiftState s) override {
    Say("motion " + std::to_string(p.X) + " " + std::to_string(p.Y) + " " + Shift(s));
  }
  void ButtonPress(TMouseButton b, TPoint p, TShiftState s, int count) override {
    Say(std::string("press ") + ButtonName(b) + " " + std::to_string(p.X) + " " + std::to_string(p.Y) + " " +
        std::to_string(count) + " " + Shift(s));
    if (b != mbLeft || count != 1) return;
    if (const auto edge = EdgeAt(p)) {
      Say("resize-drag " + std::to_string(int(*edge)));
      FWindow->BeginResizeDrag(*edge);
    } else if (p.Y < 31) {
      Say("move-drag");
      FWindow->BeginMoveDrag();
    }
  }
  void ButtonRelease(TMouseButton b, TPoint p, TShiftState s) override {
    Say(std::string("release ") + ButtonName(b) + " " + std::to_string(p.X) + " " + std::to_string(p.Y) + " " +
        Shift(s));
  }
  void PointerLeave() override { Say("leave"); }
  bool IsResizeZone(TPoint) override { return false; }  // the probe has no frame of its own
  void KeyDown(TKeyCode vk, TShiftState s, const String& chars) override {
    Say("keydown " + std::to_string(Word(vk)) + " " + Shift(s) + " " + Units(chars));
  }
  void KeyUp(TKeyCode vk, TShiftState s) override { Say("keyup " + std::to_string(Word(vk)) + " " + Shift(s)); }
  void ImeCommit(const String& text) override { Say("imecommit " + Units(text)); }
  void ImePreedit(const String& text, int cursor) override {
    Say("imepreedit " + Units(text) + " " + std::to_string(cursor));
  }
  TRect ImeCaretRect() override { return Bounds(40, 60, 1, 16); }
  void FocusChanged(bool focused) override { Say(std::string("focus ") + (focused ? "1" : "0")); }
  void Configured(TRect b) override {
    Say("configured " + std::to_string(b.Left) + " " + std::to_string(b.Top) + " " + std::to_string(b.Width()) + " " +
        std::to_string(b.Height()));
    if (b.Width() != FBounds.Width() || b.Height() != FBounds.Height()) Repaint(b.Width(), b.Height());
    FBounds = b;
  }
  void StateChanged(TNativeState state) override {
    Say(std::string("state ") + (state == TNativeState::Maximized   ? "maximized"
                                 : state == TNativeState::Minimized ? "minimized"
                                                                    : "normal"));
  }
  void CloseRequested() override { Say("close"); }
  void ScaleChanged() override {
    Say("scale " + std::to_string(FWindow->ScaleFactor()));
    Repaint(FBounds.Width(), FBounds.Height());
  }
  void FocusEnteredByKey(bool forward) override { Say(std::string("focusentered ") + (forward ? "1" : "0")); }
  IAccessibleNode* AccessibleRoot() override { return nullptr; }

  // ---- ILoopSink
  void ProcessPending() override {
    Say("pending");
    if (FWakeUpAt) {
      Say("processed " + std::to_string(Backend().NowMs() - FWakeUpAt));
      FWakeUpAt = 0;
    }
  }

 private:
  std::optional<TResizeEdge> EdgeAt(TPoint p) const {
    const int w = FBounds.Width(), h = FBounds.Height(), z = 5;
    const bool left = p.X < z, right = p.X >= w - z, top = p.Y < z, bottom = p.Y >= h - z;
    if (top && left) return TResizeEdge::TopLeft;
    if (top && right) return TResizeEdge::TopRight;
    if (bottom && left) return TResizeEdge::BottomLeft;
    if (bottom && right) return TResizeEdge::BottomRight;
    if (left) return TResizeEdge::Left;
    if (right) return TResizeEdge::Right;
    if (top) return TResizeEdge::Top;
    if (bottom) return TResizeEdge::Bottom;
    return std::nullopt;
  }

  // The lookup window's frame: background, top bar 31 px, bottom bar 22 px, a 1 px border; and
  // a mark half a pixel wide (x 40 to 40.5, y 40 to 60) that only a surface at the window's
  // scale shows crisp.
  void Repaint(int w, int h) {
    if (w <= 0 || h <= 0) return;
    const int scale = FWindow->ScaleFactor();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * scale, h * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    Fill(cr, 0, 0, w, h, 238, 253, 255);
    Fill(cr, 0, 0, w, 31, 0, 166, 218);
    Fill(cr, 0, h - 22, w, 22, 0, 166, 218);
    cairo_set_source_rgb(cr, 128 / 255.0, 223 / 255.0, 1.0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    Fill(cr, 40, 40, 0.5, 20, 0, 0, 0);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    FWindow->Present(surface, Bounds(0, 0, w, h));
    if (FSurface) cairo_surface_destroy(FSurface);
    FSurface = surface;
  }

  static gboolean OnStdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
    auto* self = static_cast<TProbe*>(data);
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
      self->FQuit = true;
      return G_SOURCE_CONTINUE;
    }
    if (status == G_IO_STATUS_NORMAL && line) {
      std::string command(line, length);
      while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
      try {
        self->Obey(command);
      } catch (const std::exception& e) {
        Say(std::string("error ") + e.what());
      }
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
  }

  void Obey(const std::string& command) {
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    std::string rest;
    std::getline(in >> std::ws, rest);
    std::istringstream args(rest);
    if (verb == "quit") {
      FQuit = true;
    } else if (verb == "maximize") {
      FWindow->Maximize();
    } else if (verb == "minimize") {
      FWindow->Minimize();
    } else if (verb == "restore") {
      FWindow->Restore();
    } else if (verb == "show") {
      FWindow->Show();
    } else if (verb == "hide") {
      FWindow->Hide();
    } else if (verb == "bounds") {
      int x, y, w, h;
      args >> x >> y >> w >> h;
      FWindow->SetBounds(Bounds(x, y, w, h));
    } else if (verb == "title") {
      FWindow->SetTitle(Utf8ToString(rest));
    } else if (verb == "cursor") {
      const std::pair<const char*, TCursorShape> shapes[] = {
          {"default", TCursorShape::Default}, {"ibeam", TCursorShape::IBeam}, {"hand", TCursorShape::HandPoint},
          {"we", TCursorShape::SizeWE},       {"ns", TCursorShape::SizeNS},   {"nwse", TCursorShape::SizeNWSE},
          {"nesw", TCursorShape::SizeNESW},   {"all", TCursorShape::SizeAll}, {"wait", TCursorShape::Wait}};
      for (auto [name, shape] : shapes)
        if (rest == name) FWindow->SetCursor(shape);
    } else if (verb == "tooltip") {
      int x, y;
      args >> x >> y;
      std::string text;
      std::getline(args >> std::ws, text);
      FWindow->ShowTooltip(Utf8ToString(text), Point(x, y));
    } else if (verb == "tooltip-hide") {
      FWindow->ShowTooltip({}, {});
    } else if (verb == "screen") {
      const TSize s = Backend().ScreenSize();
      Say("screen " + std::to_string(s.cx) + " " + std::to_string(s.cy));
    } else if (verb == "prepare") {
      WebView().Prepare();
      Say("prepared");
    } else if (verb == "navigate") {
      WebView().Navigate(Utf8ToString(rest));
      Say("navigating");
    } else if (verb == "webbounds") {
      int x, y, w, h;
      args >> x >> y >> w >> h;
      WebView().SetBounds(Bounds(x, y, w, h));
    } else if (verb == "webvisible") {
      WebView().SetVisible(rest == "1");
    } else if (verb == "messagebox") {
      const auto tab = rest.find('\t');
      const std::string caption = rest.substr(0, tab);
      std::string text = tab == std::string::npos ? "" : rest.substr(tab + 1);
      Cardinal type = 0;
      if (const auto tab2 = text.find('\t'); tab2 != std::string::npos) {
        type = Cardinal(std::stoul(text.substr(tab2 + 1), nullptr, 0));
        text.resize(tab2);
      }
      const int answer = int(Backend().MessageBox(FWindow.get(), Utf8ToString(text), Utf8ToString(caption),
                                                  TMessageBoxKind::FromFlags(type)));
      Say("messagebox " + std::to_string(answer));
    } else if (verb == "open") {
      Say(std::string("open ") + (Backend().OpenUrl(Utf8ToString(rest)) ? "1" : "0"));
    } else if (verb == "clipboard-set") {
      Backend().SetClipboardText(Utf8ToString(rest));
      Say("clipboard-set");
    } else if (verb == "clipboard-get") {
      Say("clipboard " + Units(Backend().ClipboardText()));
    } else if (verb == "menu") {
      int x, y;
      args >> x >> y;
      const int chosen = Backend().PopupMenu(FWindow.get(), {{u"One", true}, {u"", true}, {u"Two", true}}, Point(x, y));
      Say("menu " + std::to_string(chosen));
    } else if (verb == "idle") {
      // Asked three times, processed once.
      for (int i = 0; i < 3; ++i) Backend().RequestProcessing();
    } else if (verb == "wakeup") {
      int ms = 0;
      args >> ms;
      FWakeUpAt = Backend().NowMs();
      Backend().RequestWakeUp(ms);
    } else {
      Say("unknown " + verb);
    }
  }

  IWebView& WebView() {
    if (!FWebView) {
      FWebView = FWindow->CreateWebView();
      FWebView->SetBounds(Rect(1, 31, FBounds.Width() - 1, FBounds.Height() - 22));
      FWebView->SetVisible(true);
    }
    return *FWebView;
  }

  std::unique_ptr<INativeWindow> FWindow;
  std::unique_ptr<IWebView> FWebView;
  cairo_surface_t* FSurface = nullptr;
  TRect FBounds;
  guint FStdinWatch = 0;
  int64_t FWakeUpAt = 0;
  bool FQuit = false;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    gtk::InstallGtkBackend(&argc, &argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "backend_probe: %s\n", e.what());
    return 2;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: backend_probe CAPTION X Y\n");
    return 2;
  }
  gtk::SetFirstFrameCallback([](int64_t us) { Say("first-frame " + std::to_string(us)); });
  try {
    TProbe probe(argv[1], std::atoi(argv[2]), std::atoi(argv[3]));
    probe.Run();
  } catch (const std::exception& e) {
    Say(std::string("error ") + e.what());
    return 1;
  }
  return 0;
}
