/*
 * Carries out Win32-style window calls on top of the class library's window manager and backend.
 * ControlOf resolves an HWND to its control, and FormOfWindow resolves it to its form. Device
 * contexts draw on the parent form's cairo surface, offset to the control's place in the form;
 * with no form or surface a measuring context is handed out instead. ReleaseDC closes what GetDC
 * and GetWindowDC open: outside a paint it flushes the surface and presents the drawn rectangle at
 * once. TWindowDC ties that pairing to a scope.
 */
#include "platform/Windows.h"

#include "platform/Backend.h"
#include "platform/Forms.h"
#include "platform/WindowManager.h"

namespace vcl {

namespace {
// A null handle yields null, so every caller below treats a missing window the same as an unknown
// one.
TWinControl* ControlOf(HWND hWnd) { return hWnd ? hWnd->Control : nullptr; }
}  // namespace

int MessageBoxW(HWND hWnd, const String& Text, const String& Caption, Cardinal Type) {
  TCustomForm* form = FormOfWindow(hWnd);
  TWindowManager& wm = TWindowManager::Instance();
  // A hint left showing would sit over the modal box, so it is cancelled before the box opens.
  wm.CancelHint();
  // Whatever the pointer held, the box takes it now.
  wm.SetCaptureControl(nullptr);
  // The form's native window parents the box; without a form the box opens with no parent. The
  // button and icon bits of Type become the backend's kind, and the backend's answer comes back as
  // an ID value such as IDOK.
  return int(
      Backend().MessageBox(form ? form->NativeWindow() : nullptr, Text, Caption, TMessageBoxKind::FromFlags(Type)));
}

bool IsZoomed(HWND hWnd) {
  TCustomForm* form = FormOfWindow(hWnd);
  return form && form->Zoomed();
}

bool PtInRect(const TRect& Rect, TPoint P) { return Rect.Contains(P); }

HDC GetWindowDC(HWND hWnd) {
  TWinControl* c = ControlOf(hWnd);
  TCustomForm* form = c ? c->GetParentForm() : nullptr;
  // With no surface to draw on, callers still get a context they can measure text with, and
  // ReleaseDC then has nothing to present.
  if (!form || !form->Surface()) return CreateMeasureDC();
  TRect win = c->WindowRectInForm();
  TWindowManager& wm = TWindowManager::Instance();
  // Inside this window's own paint, drawing is clipped to the paint region as well as to the
  // window. The clip is then moved into the context's coordinates: with the window at (10,20) in
  // the form and a clip of (10,20)-(60,40), the context sees (0,0)-(50,20).
  TRect clip = wm.PaintingWindow() == c ? IntersectRect(wm.PaintClip(), win) : win;
  return CreateDeviceContext(form->Surface(), {win.Left, win.Top}, clip.Offset(-win.Left, -win.Top));
}

HDC GetDC(HWND hWnd) {
  TWinControl* c = ControlOf(hWnd);
  TCustomForm* form = c ? c->GetParentForm() : nullptr;
  if (!form || !form->Surface()) return CreateMeasureDC();
  // The client area's top-left in form coordinates becomes the origin, so drawing at (0,0) lands
  // on the client's corner; the clip is the client rectangle itself.
  TPoint o = c->ClientToForm({0, 0});
  return CreateDeviceContext(form->Surface(), o, c->ClientRect());
}

int ReleaseDC(HWND hWnd, HDC DC) {
  if (!DC) return 0;
  TWinControl* c = ControlOf(hWnd);
  TCustomForm* form = c ? c->GetParentForm() : nullptr;
  // Origin and clip are read before the context is deleted, because they tell which part of the
  // surface was drawn.
  bool painting = TWindowManager::Instance().PaintingWindow() == c;
  TPoint origin = DeviceContextOrigin(DC);
  // The clip is in the context's coordinates; adding the origin turns it back into form
  // coordinates for Present.
  TRect clip = DeviceContextClip(DC).Offset(origin.X, origin.Y);
  DeleteDeviceContext(DC);
  // Drawing outside a paint goes straight to the screen.
  if (!painting && form && form->NativeWindow() && form->Surface()) {
    cairo_surface_flush(form->Surface());
    form->NativeWindow()->Present(form->Surface(), clip);
  }
  return 1;
}

bool RedrawWindow(HWND hWnd, const TRect* Rect, void*, Cardinal Flags) {
  TWinControl* c = ControlOf(hWnd);
  if (!c) return false;
  TWindowManager& wm = TWindowManager::Instance();
  // The frame is invalidated whether or not RDW_INVALIDATE is set; RDW_ERASE is not looked at.
  if (Flags & RDW_FRAME) wm.InvalidateFrame(c);
  if (Flags & RDW_INVALIDATE) {
    if (Rect)
      c->InvalidateRect(*Rect);
    else
      c->Invalidate();
  }
  // Pending paints run before returning only with RDW_UPDATENOW; otherwise they wait for the loop.
  if (Flags & RDW_UPDATENOW) wm.PaintPending();
  return true;
}

LongInt GetWindowLongW(HWND hWnd, int Index) {
  if (!hWnd) return 0;
  // Only the style and the extended style are kept; any other index reads as 0.
  if (Index == GWL_STYLE) return LongInt(hWnd->Style);
  if (Index == GWL_EXSTYLE) return LongInt(hWnd->ExStyle);
  return 0;
}

LongInt SetWindowLongW(HWND hWnd, int Index, LongInt NewLong) {
  if (!hWnd) return 0;
  // The old value is read first so it can be returned; an unknown index changes nothing and
  // returns 0.
  LongInt old = GetWindowLongW(hWnd, Index);
  if (Index == GWL_STYLE)
    hWnd->Style = Cardinal(NewLong);
  else if (Index == GWL_EXSTYLE)
    hWnd->ExStyle = Cardinal(NewLong);
  return old;
}

HINSTANCE ShellExecuteW(HWND, const String& Operation, const String& File, const String&, const String&, int) {
  constexpr HINSTANCE SE_ERR_NOASSOC = 31;
  constexpr HINSTANCE ERROR_FILE_NOT_FOUND = 2;
  if (Operation != u"open") return SE_ERR_NOASSOC;
  // Only web and mail addresses are opened, and only by the desktop's default handler.
  auto startsWith = [&File](const char16_t* prefix) {
    String p(prefix);
    if (File.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      char16_t c = File[i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
      if (c != p[i]) return false;
    }
    return true;
  };
  if (!startsWith(u"http://") && !startsWith(u"https://") && !startsWith(u"mailto:")) return SE_ERR_NOASSOC;
  // 42 lies above 32, the success threshold the header promises; a failure in the backend maps to
  // the file-not-found code.
  return Backend().OpenUrl(File) ? 42 : ERROR_FILE_NOT_FOUND;
}

LRESULT SendMessageW(HWND hWnd, Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* c = ControlOf(hWnd);
  // The message is performed at once on the control and its result returned; an unknown window
  // gives 0.
  return c ? c->Perform(Msg, WParam, LParam) : 0;
}

bool PostMessageW(HWND hWnd, Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* c = ControlOf(hWnd);
  if (!c) return false;
  // The window manager delivers the message later; true only means the window was found.
  TWindowManager::Instance().PostMessage(c, Msg, WParam, LParam);
  return true;
}

bool GetCursorPos(TPoint& P) {
  TWindowManager& wm = TWindowManager::Instance();
  // With no form under the pointer there is no position to report, and P is left as it was.
  if (!wm.PointerForm()) return false;
  P = wm.PointerForm()->ClientToScreen(wm.PointerPos());
  return true;
}

// The context is taken here and released in the destructor, so drawing done outside a paint is
// presented when the scope ends.
TWindowDC::TWindowDC(HWND window) : FWindow(window), FDC(GetWindowDC(window)) {}

TWindowDC::~TWindowDC() { ReleaseDC(FWindow, FDC); }

}  // namespace vcl
