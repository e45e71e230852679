#include "platform/gtk/GtkInputMethod.h"

#include <algorithm>
#include <cstring>

#include "platform/gtk/GtkBackendImpl.h"
#include "platform/gtk/GtkKeys.h"

namespace vcl::gtk {

namespace {

// GTK counts the pre-edit cursor in characters; the class library in UTF-16 code units.
int Utf16Offset(const gchar* utf8, int chars) {
  int units = 0;
  const gchar* p = utf8;
  for (int i = 0; i < chars && *p; ++i, p = g_utf8_next_char(p)) units += g_utf8_get_char(p) >= 0x10000 ? 2 : 1;
  return units;
}

// The input method's marks on its pre-edit, as pango attributes over its UTF-8 bytes, in the
// class library's terms: code units of the pre-edit, underlines and RGB colours.
std::vector<TPreeditSpan> PreeditSpans(const gchar* utf8, PangoAttrList* attrs) {
  std::vector<TPreeditSpan> spans;
  if (!attrs) return spans;
  const int length = int(strlen(utf8));
  auto units = [&](int byte) {
    int n = 0;
    for (const gchar* p = utf8; *p && p < utf8 + byte; p = g_utf8_next_char(p))
      n += g_utf8_get_char(p) >= 0x10000 ? 2 : 1;
    return n;
  };
  auto rgb = [](const PangoColor& c) { return RGB(c.red >> 8, c.green >> 8, c.blue >> 8); };
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  do {
    gint start = 0, end = 0;
    pango_attr_iterator_range(it, &start, &end);
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    if (start == end) continue;
    TPreeditSpan span{units(start), units(end), TPreeditUnderline::None, {}, {}};
    if (auto* a = pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE)) {
      switch (reinterpret_cast<PangoAttrInt*>(a)->value) {
        case PANGO_UNDERLINE_NONE:
          break;
        case PANGO_UNDERLINE_DOUBLE:
        case PANGO_UNDERLINE_DOUBLE_LINE:
          span.Underline = TPreeditUnderline::Double;
          break;
        case PANGO_UNDERLINE_ERROR:
        case PANGO_UNDERLINE_ERROR_LINE:
          span.Underline = TPreeditUnderline::Error;
          break;
        default:
          span.Underline = TPreeditUnderline::Single;
          break;
      }
    }
    if (auto* a = pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND))
      span.Foreground = rgb(reinterpret_cast<PangoAttrColor*>(a)->color);
    if (auto* a = pango_attr_iterator_get(it, PANGO_ATTR_BACKGROUND))
      span.Background = rgb(reinterpret_cast<PangoAttrColor*>(a)->color);
    if (span.Underline != TPreeditUnderline::None || span.Foreground || span.Background) spans.push_back(span);
  } while (pango_attr_iterator_next(it));
  pango_attr_iterator_destroy(it);
  return spans;
}

}  // namespace

TGtkInputMethod::TGtkInputMethod(TGtkBackend& backend, IInputMethodClient& client, GdkWindow* clientWindow)
    : FBackend(backend), FClient(client), FClientWindow(clientWindow) {
  FIm = gtk_im_multicontext_new();
  FHandlers.push_back(g_signal_connect(FIm, "commit", G_CALLBACK(&OnCommit), this));
  FHandlers.push_back(g_signal_connect(FIm, "preedit-start", G_CALLBACK(&OnPreeditStart), this));
  FHandlers.push_back(g_signal_connect(FIm, "preedit-changed", G_CALLBACK(&OnPreeditChanged), this));
  FHandlers.push_back(g_signal_connect(FIm, "preedit-end", G_CALLBACK(&OnPreeditEnd), this));
  // The input method's module (and its connection to the input-method server) is loaded once
  // the context has a window: after the first frame, which does not wait for it, or at the
  // first key, whichever comes first.
  FBackend.AfterFirstFrame([this, alive = FLifetime.Watch()] {
    if (alive.Alive()) Attach();
  });
}

TGtkInputMethod::~TGtkInputMethod() {
  FLifetime.End();
  FLateIdle.Cancel();
  for (gulong id : FHandlers) g_signal_handler_disconnect(FIm, id);
  if (FAttached) gtk_im_context_set_client_window(FIm, nullptr);
  g_object_unref(FIm);
}

void TGtkInputMethod::Attach() {
  if (FAttached) return;
  FAttached = true;
  // The input method's client window is the top-level's own X window. XIM asks its client
  // window for an X window of its own: given the drawing area's, GDK makes that a native child
  // window over the whole window, and what the area drew never reached the screen (it stayed
  // black). The drawing area fills the window from its corner, so the caret's place reads the
  // same in both.
  gtk_im_context_set_client_window(FIm, FClientWindow);
  if (FFocused) gtk_im_context_focus_in(FIm);
  if (FCaretArea) gtk_im_context_set_cursor_location(FIm, &*FCaretArea);
}

void TGtkInputMethod::FocusIn() {
  FFocused = true;
  if (FAttached) gtk_im_context_focus_in(FIm);
}

void TGtkInputMethod::FocusOut() {
  FFocused = false;
  if (FAttached) gtk_im_context_focus_out(FIm);
}

TGtkInputMethod::TKeyPress TGtkInputMethod::FilterPress(GdkEventKey* event) {
  const bool preeditBefore = FPreeditShowing;
  FPreeditStarted = false;
  FQueue.clear();
  FInKeyFilter = true;
  TKeyPress press;
  Attach();
  press.Filtered = gtk_im_context_filter_keypress(FIm, event);
  FInKeyFilter = false;
  if (!press.Filtered) return press;
  // The simple input method commits ordinary printable keys itself: such a key, with no
  // pre-edit before, during or after it, is an ordinary key typing its text.
  const bool onlyCommits =
      !FQueue.empty() && std::all_of(FQueue.begin(), FQueue.end(), [](const TImeEvent& e) { return e.Commit; });
  if (!preeditBefore && !FPreeditStarted && !FPreeditShowing && onlyCommits) {
    String text;
    for (const TImeEvent& e : FQueue) text += e.Text;
    FQueue.clear();
    press.Typed = std::move(text);
  } else {
    press.Composing = !FQueue.empty();
  }
  // Else an input method that answers later took the key: its answer, when it comes, is
  // announced by a key of its own (an unwanted key comes back as a new event).
  return press;
}

bool TGtkInputMethod::FilterRelease(GdkEventKey* event) {
  FQueue.clear();
  FInKeyFilter = true;
  Attach();
  const bool filtered = gtk_im_context_filter_keypress(FIm, event);
  FInKeyFilter = false;
  return filtered;
}

void TGtkInputMethod::Flush() {
  const TLifeWatch alive = FLifetime.Watch();
  std::vector<TImeEvent> events;
  events.swap(FQueue);
  for (const TImeEvent& e : events) {
    if (e.Commit)
      FClient.ImeCommit(e.Text);
    else
      FClient.ImePreedit(e.Text, e.Cursor, e.Spans);
    if (!alive.Alive()) return;
  }
}

void TGtkInputMethod::PlaceCandidateWindow(bool windowMoved) {
  const TRect caret = FClient.ImeCaretRect();
  const GdkRectangle area{caret.Left, caret.Top, std::max(1, caret.Width()), std::max(1, caret.Height())};
  FCaretArea = area;
  if (!FAttached) return;
  // Some input methods (fcitx5's module) skip a rectangle equal to the last one they were
  // given, though the window moved under it: they are given one a pixel wider first, which
  // leaves the candidate window where it belongs, at the rectangle's lower left corner.
  if (windowMoved) {
    const GdkRectangle wider{area.x, area.y, area.width + 1, area.height};
    gtk_im_context_set_cursor_location(FIm, &wider);
  }
  gtk_im_context_set_cursor_location(FIm, &area);
}

void TGtkInputMethod::OnCommit(GtkIMContext*, const gchar* text, gpointer data) {
  auto* self = static_cast<TGtkInputMethod*>(data);
  TImeEvent e{true, Utf8ToString(text), 0, {}};
  if (self->FInKeyFilter) {
    self->FQueue.push_back(std::move(e));
    return;
  }
  self->QueueLateEvent(std::move(e));
}

void TGtkInputMethod::OnPreeditStart(GtkIMContext*, gpointer data) {
  auto* self = static_cast<TGtkInputMethod*>(data);
  self->FPreeditStarted = true;
  self->FPreeditShowing = true;
}

void TGtkInputMethod::OnPreeditChanged(GtkIMContext*, gpointer data) {
  auto* self = static_cast<TGtkInputMethod*>(data);
  gchar* utf8 = nullptr;
  PangoAttrList* attrs = nullptr;
  gint cursor = 0;
  gtk_im_context_get_preedit_string(self->FIm, &utf8, &attrs, &cursor);
  const String text = Utf8ToString(utf8 ? utf8 : "");
  const int units = Utf16Offset(utf8 ? utf8 : "", cursor);
  std::vector<TPreeditSpan> spans = PreeditSpans(utf8 ? utf8 : "", attrs);
  if (attrs) pango_attr_list_unref(attrs);
  g_free(utf8);
  // Not every input method announces the start of a pre-edit.
  if (!text.empty() && !self->FPreeditShowing) {
    self->FPreeditShowing = true;
    self->FPreeditStarted = true;
  }
  self->EmitPreedit(text, units, std::move(spans));
}

void TGtkInputMethod::OnPreeditEnd(GtkIMContext*, gpointer data) {
  auto* self = static_cast<TGtkInputMethod*>(data);
  self->FPreeditShowing = false;
  self->EmitPreedit({}, 0, {});
}

void TGtkInputMethod::EmitPreedit(const String& text, int cursor, std::vector<TPreeditSpan> spans) {
  if (text.empty() && FLastPreedit.empty()) return;  // nothing shown, nothing to clear
  FLastPreedit = text;
  TImeEvent e{false, text, cursor, std::move(spans)};
  if (FInKeyFilter) {
    // Handed on after the key; a later pre-edit of the same key replaces an earlier one.
    if (!FQueue.empty() && !FQueue.back().Commit)
      FQueue.back() = std::move(e);
    else
      FQueue.push_back(std::move(e));
    return;
  }
  QueueLateEvent(std::move(e));
}

// Output of the input method that no key in our hands brought: an asynchronous answer to a
// key it took (a key snooper may take keys before the window sees them), a candidate clicked,
// handwriting. As on the platform, text never arrives without a key-down before it: what one
// turn of the loop brings is handed on after a key-down VK_PROCESSKEY, before any later event.
void TGtkInputMethod::QueueLateEvent(TImeEvent e) {
  if (!e.Commit && !FLate.empty() && !FLate.back().Commit)
    FLate.back() = std::move(e);
  else
    FLate.push_back(std::move(e));
  if (!FLateIdle.Pending()) FLateIdle.Idle(G_PRIORITY_HIGH, [this] { FBackend.Guard([&] { FlushLate(); }); });
}

void TGtkInputMethod::FlushLate() {
  if (FLate.empty()) return;
  FLateIdle.Cancel();
  std::vector<TImeEvent> events;
  events.swap(FLate);
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(FClientWindow));
  const TShiftState shift = ShiftFromModifiers(GdkModifierType(gdk_keymap_get_modifier_state(keymap)));
  const TLifeWatch alive = FLifetime.Watch();
  FClient.ImeProcessKey(shift);
  if (!alive.Alive()) return;
  FQueue.insert(FQueue.end(), events.begin(), events.end());
  Flush();
  if (alive.Alive()) PlaceCandidateWindow();
}

}  // namespace vcl::gtk
