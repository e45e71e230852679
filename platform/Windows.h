// The Win32-style calls the system uses, carried out by our window manager and backend.
#pragma once

#include "platform/Gdi.h"
#include "platform/Messages.h"
#include "platform/Types.h"

namespace vcl {

constexpr Cardinal MB_OK = Cardinal(TMessageBoxButtons::Ok);
constexpr Cardinal MB_OKCANCEL = Cardinal(TMessageBoxButtons::OkCancel);
constexpr Cardinal MB_YESNOCANCEL = Cardinal(TMessageBoxButtons::YesNoCancel);
constexpr Cardinal MB_YESNO = Cardinal(TMessageBoxButtons::YesNo);
constexpr Cardinal MB_ICONERROR = Cardinal(TMessageBoxIcon::Error);
constexpr Cardinal MB_ICONQUESTION = Cardinal(TMessageBoxIcon::Question);
constexpr Cardinal MB_ICONWARNING = Cardinal(TMessageBoxIcon::Warning);
constexpr Cardinal MB_ICONINFORMATION = Cardinal(TMessageBoxIcon::Information);
constexpr int IDOK = int(TMessageBoxResult::Ok);
constexpr int IDCANCEL = int(TMessageBoxResult::Cancel);
constexpr int IDYES = int(TMessageBoxResult::Yes);
constexpr int IDNO = int(TMessageBoxResult::No);
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr Cardinal ES_NUMBER = 0x2000;
constexpr Cardinal ES_PASSWORD = 0x0020;
constexpr Cardinal ES_READONLY = 0x0800;
constexpr Cardinal ES_AUTOHSCROLL = 0x0080;
constexpr Cardinal RDW_INVALIDATE = 0x0001;
constexpr Cardinal RDW_ERASE = 0x0004;
constexpr Cardinal RDW_FRAME = 0x0400;
constexpr Cardinal RDW_UPDATENOW = 0x0100;
using HINSTANCE = uintptr_t;

// A modal message box owned by hWnd's form; runs a loop of its own until it is closed.
int MessageBoxW(HWND hWnd, const String& Text, const String& Caption, Cardinal Type);
// True when the form that owns hWnd is maximized (the layer's own truth).
bool IsZoomed(HWND hWnd);
bool PtInRect(const TRect& Rect, TPoint P);
// A device context onto the window's own rectangle (frame included), origin at its top-left.
HDC GetWindowDC(HWND hWnd);
// A device context onto the window's client area.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC DC);
// Invalidates rect (client coordinates; null = all) and, with RDW_FRAME, the frame (WM_NCPAINT).
bool RedrawWindow(HWND hWnd, const TRect* Rect, void* Region, Cardinal Flags);
LongInt GetWindowLongW(HWND hWnd, int Index);
LongInt SetWindowLongW(HWND hWnd, int Index, LongInt NewLong);
// Opens an address with the "open" verb in the user's default browser; never through a shell.
// Addresses other than http, https and mailto are refused. Greater than 32 on success.
HINSTANCE ShellExecuteW(HWND hWnd, const String& Operation, const String& File, const String& Parameters,
                        const String& Directory, int ShowCmd);
LRESULT SendMessageW(HWND hWnd, Cardinal Msg, WPARAM WParam, LPARAM LParam);
bool PostMessageW(HWND hWnd, Cardinal Msg, WPARAM WParam, LPARAM LParam);
bool GetCursorPos(TPoint& P);

// A window's device context (GetWindowDC) for one block, released to the window when it ends.
class TWindowDC {
 public:
  explicit TWindowDC(HWND window);
  ~TWindowDC();
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  HDC Handle() const { return FDC; }

 private:
  HWND FWindow;
  HDC FDC;
};

}  // namespace vcl
