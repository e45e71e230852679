// The input method of a top-level window: the toolkit's input-method context, its pre-edit, the
// output it makes of a key (handed on after the key), its output that comes outside any key
// (announced by a key-down VK_PROCESSKEY of its own) and the place of its candidate window.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Scope.h"
#include "platform/gtk/GtkSource.h"

namespace vcl::gtk {

class TGtkBackend;

// What the input method tells its window, and asks of it.
class IInputMethodClient {
 public:
  // A key-down VK_PROCESSKEY: output of the input method follows.
  virtual void ImeProcessKey(TShiftState shift) = 0;
  virtual void ImeCommit(const String& text) = 0;
  virtual void ImePreedit(const String& text, int cursor, const std::vector<TPreeditSpan>& spans) = 0;
  // The caret's rectangle in the window's client coordinates.
  virtual TRect ImeCaretRect() = 0;

 protected:
  ~IInputMethodClient() = default;
};

class TGtkInputMethod {
 public:
  // clientWindow: the top-level's own (realized) GDK window.
  TGtkInputMethod(TGtkBackend& backend, IInputMethodClient& client, GdkWindow* clientWindow);
  ~TGtkInputMethod();
  TGtkInputMethod(const TGtkInputMethod&) = delete;
  TGtkInputMethod& operator=(const TGtkInputMethod&) = delete;

  // What the input method made of a key press.
  struct TKeyPress {
    // It took the key; else the key is an ordinary one.
    bool Filtered = false;
    // The simple input method typed the key's text itself: the key is an ordinary key typing this.
    std::optional<String> Typed;
    // It made output of its own of the key, handed on by Flush after a key-down VK_PROCESSKEY.
    bool Composing = false;
  };
  // Hands the key to the input method; its output waits for Flush.
  TKeyPress FilterPress(GdkEventKey* event);
  // The same for a release: true when the input method took it.
  bool FilterRelease(GdkEventKey* event);
  // Hands on the output the last key made.
  void Flush();
  // Hands on output that came outside a key (after its key-down VK_PROCESSKEY), before the
  // event at hand; the loop does it by itself when no event comes first.
  void FlushLate();

  void FocusIn();
  void FocusOut();
  // Where the window is on the screen: true when it moved since the last time.
  bool WindowAt(TPoint origin) { return std::exchange(FOrigin, origin) != origin; }
  // Gives the input method the caret's rectangle; after the window moved, so that it takes it
  // again even when it is the same in the window.
  void PlaceCandidateWindow(bool windowMoved = false);

 private:
  // Input-method output collected while a key is inside the input method, handed on after the
  // key itself.
  struct TImeEvent {
    bool Commit;
    String Text;
    int Cursor;
    std::vector<TPreeditSpan> Spans;
  };

  static void OnCommit(GtkIMContext*, const gchar* text, gpointer self);
  static void OnPreeditStart(GtkIMContext*, gpointer self);
  static void OnPreeditChanged(GtkIMContext*, gpointer self);
  static void OnPreeditEnd(GtkIMContext*, gpointer self);
  // Gives the context its window (loading the input method), once.
  void Attach();
  void EmitPreedit(const String& text, int cursor, std::vector<TPreeditSpan> spans);
  void QueueLateEvent(TImeEvent e);

  TGtkBackend& FBackend;
  IInputMethodClient& FClient;
  GdkWindow* FClientWindow;
  GtkIMContext* FIm = nullptr;
  std::vector<gulong> FHandlers;
  bool FAttached = false;
  // What the context is told once attached: the window's focus, the caret's last rectangle.
  bool FFocused = false;
  std::optional<GdkRectangle> FCaretArea;
  bool FInKeyFilter = false;
  bool FPreeditShowing = false;
  bool FPreeditStarted = false;
  std::vector<TImeEvent> FQueue;
  // Input-method output that came outside a key, waiting for its key-down VK_PROCESSKEY.
  std::vector<TImeEvent> FLate;
  TGtkSource FLateIdle;
  String FLastPreedit;
  // Where the window was when the input method was last told after a move.
  TPoint FOrigin;
  // Cleared when it goes with its window: a client call may free the window.
  TLifetime FLifetime;
};

}  // namespace vcl::gtk
