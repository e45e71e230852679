// Message numbers and the message record, with typed views of it.
#pragma once

#include <vector>

#include "platform/BackendTypes.h"
#include "platform/PlatformFwd.h"
#include "platform/Types.h"

namespace vcl {

constexpr Cardinal WM_NULL = 0x0000;
constexpr Cardinal WM_CREATE = 0x0001;
constexpr Cardinal WM_DESTROY = 0x0002;
constexpr Cardinal WM_MOVE = 0x0003;
constexpr Cardinal WM_SIZE = 0x0005;
constexpr Cardinal WM_ACTIVATE = 0x0006;
constexpr Cardinal WM_SETFOCUS = 0x0007;
constexpr Cardinal WM_KILLFOCUS = 0x0008;
constexpr Cardinal WM_ENABLE = 0x000A;
constexpr Cardinal WM_SETTEXT = 0x000C;
constexpr Cardinal WM_GETTEXT = 0x000D;
constexpr Cardinal WM_GETTEXTLENGTH = 0x000E;
constexpr Cardinal WM_PAINT = 0x000F;
constexpr Cardinal WM_CLOSE = 0x0010;
constexpr Cardinal WM_QUIT = 0x0012;
constexpr Cardinal WM_ERASEBKGND = 0x0014;
constexpr Cardinal WM_SHOWWINDOW = 0x0018;
constexpr Cardinal WM_SETCURSOR = 0x0020;
constexpr Cardinal WM_SETFONT = 0x0030;
constexpr Cardinal WM_WINDOWPOSCHANGED = 0x0047;
constexpr Cardinal WM_NCCALCSIZE = 0x0083;
constexpr Cardinal WM_NCHITTEST = 0x0084;
constexpr Cardinal WM_NCPAINT = 0x0085;
constexpr Cardinal WM_NCACTIVATE = 0x0086;
constexpr Cardinal WM_GETDLGCODE = 0x0087;
constexpr Cardinal WM_KEYDOWN = 0x0100;
constexpr Cardinal WM_KEYUP = 0x0101;
constexpr Cardinal WM_CHAR = 0x0102;
constexpr Cardinal WM_SYSKEYDOWN = 0x0104;
constexpr Cardinal WM_SYSKEYUP = 0x0105;
constexpr Cardinal WM_SYSCHAR = 0x0106;
constexpr Cardinal WM_SYSCOMMAND = 0x0112;
constexpr Cardinal WM_TIMER = 0x0113;
constexpr Cardinal WM_MOUSEMOVE = 0x0200;
constexpr Cardinal WM_LBUTTONDOWN = 0x0201;
constexpr Cardinal WM_LBUTTONUP = 0x0202;
constexpr Cardinal WM_LBUTTONDBLCLK = 0x0203;
constexpr Cardinal WM_RBUTTONDOWN = 0x0204;
constexpr Cardinal WM_RBUTTONUP = 0x0205;
constexpr Cardinal WM_RBUTTONDBLCLK = 0x0206;
constexpr Cardinal WM_MBUTTONDOWN = 0x0207;
constexpr Cardinal WM_MBUTTONUP = 0x0208;
constexpr Cardinal WM_MBUTTONDBLCLK = 0x0209;
constexpr Cardinal WM_MOUSEWHEEL = 0x020A;
constexpr Cardinal WM_MOUSELEAVE = 0x02A3;
constexpr Cardinal WM_CAPTURECHANGED = 0x0215;
constexpr Cardinal WM_IME_STARTCOMPOSITION = 0x010D;
constexpr Cardinal WM_IME_COMPOSITION = 0x010F;
constexpr Cardinal WM_CUT = 0x0300;
constexpr Cardinal WM_COPY = 0x0301;
constexpr Cardinal WM_PASTE = 0x0302;
constexpr Cardinal WM_CLEAR = 0x0303;
constexpr Cardinal WM_UNDO = 0x0304;
constexpr Cardinal WM_CONTEXTMENU = 0x007B;
constexpr Cardinal WM_USER = 0x0400;

// The class library's own control messages.
constexpr Cardinal CM_BASE = 0xB000;
constexpr Cardinal CM_ACTIVATE = CM_BASE + 0;
constexpr Cardinal CM_DEACTIVATE = CM_BASE + 1;
constexpr Cardinal CM_ENABLEDCHANGED = CM_BASE + 3;
constexpr Cardinal CM_COLORCHANGED = CM_BASE + 4;
constexpr Cardinal CM_VISIBLECHANGED = CM_BASE + 9;
constexpr Cardinal CM_CURSORCHANGED = CM_BASE + 13;
constexpr Cardinal CM_FONTCHANGED = 0xB00E;
constexpr Cardinal CM_PARENTFONTCHANGED = CM_BASE + 15;
constexpr Cardinal CM_TEXTCHANGED = 0xB012;
constexpr Cardinal CM_MOUSEENTER = 0xB013;
constexpr Cardinal CM_MOUSELEAVE = 0xB014;
constexpr Cardinal CM_ENTER = CM_BASE + 27;
constexpr Cardinal CM_EXIT = CM_BASE + 28;
constexpr Cardinal CM_SHOWHINTCHANGED = CM_BASE + 30;
constexpr Cardinal CM_HINTSHOW = CM_BASE + 32;
constexpr Cardinal CM_PARENTCOLORCHANGED = CM_BASE + 29;
constexpr Cardinal CM_CONTROLCHANGE = CM_BASE + 36;
constexpr Cardinal CM_RELEASE = CM_BASE + 33;
// CM_DIALOGKEY: WParam the key, LParam the shift state's bits; a non-zero result takes the key.
constexpr Cardinal CM_DIALOGKEY = CM_BASE + 37;
// WM_GETDLGCODE answers: which keys a control wants for itself rather than as dialog keys.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
// Input-method pre-edit text for the focused control: LParam points to a TImePreedit.
constexpr Cardinal CM_IMEPREEDIT = CM_BASE + 0x80;
// Where the caret of the focused control is, for the input method's candidate window: LParam
// points to a TRect (client coordinates) to fill; Result is 1 when it was filled.
constexpr Cardinal CM_IMECARET = CM_BASE + 0x81;
// Posted to a form whose focused control was hidden, disabled or taken out of the tab order:
// the focus moves on once the change has settled.
constexpr Cardinal CM_FOCUSHOLDERGONE = CM_BASE + 0x82;
// Posted to a control whose action an assistive tool asked for: the click runs from the loop.
constexpr Cardinal CM_ACCESSIBLEACTION = CM_BASE + 0x83;
// Posted to a window whose native view is to take the keyboard focus once the loop is free.
constexpr Cardinal CM_FOCUSNATIVEVIEW = CM_BASE + 0x84;
// Posted to a form that moved the focus to a control of its own while a native view held the
// keyboard: the form's window takes the keyboard back once the loop is free.
constexpr Cardinal CM_FOCUSOWNDRAWING = CM_BASE + 0x85;

// Hit-test codes.
constexpr LRESULT HTERROR = LRESULT(THitArea::Error);
constexpr LRESULT HTTRANSPARENT = LRESULT(THitArea::Transparent);
constexpr LRESULT HTNOWHERE = LRESULT(THitArea::Nowhere);
constexpr LRESULT HTCLIENT = LRESULT(THitArea::Client);
constexpr LRESULT HTCAPTION = LRESULT(THitArea::Caption);
constexpr LRESULT HTLEFT = LRESULT(THitArea::Left);
constexpr LRESULT HTRIGHT = LRESULT(THitArea::Right);
constexpr LRESULT HTTOP = LRESULT(THitArea::Top);
constexpr LRESULT HTTOPLEFT = LRESULT(THitArea::TopLeft);
constexpr LRESULT HTTOPRIGHT = LRESULT(THitArea::TopRight);
constexpr LRESULT HTBOTTOM = LRESULT(THitArea::Bottom);
constexpr LRESULT HTBOTTOMLEFT = LRESULT(THitArea::BottomLeft);
constexpr LRESULT HTBOTTOMRIGHT = LRESULT(THitArea::BottomRight);

// System commands.
constexpr Cardinal SC_SIZE = 0xF000;
constexpr Cardinal SC_MOVE = 0xF010;
constexpr Cardinal SC_MINIMIZE = 0xF020;
constexpr Cardinal SC_MAXIMIZE = 0xF030;
constexpr Cardinal SC_CLOSE = 0xF060;
constexpr Cardinal SC_RESTORE = 0xF120;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Virtual-key codes.
constexpr Word VK_LBUTTON = Word(TKeyCode::LButton);
constexpr Word VK_RBUTTON = Word(TKeyCode::RButton);
constexpr Word VK_MBUTTON = Word(TKeyCode::MButton);
constexpr Word VK_BACK = Word(TKeyCode::Back);
constexpr Word VK_TAB = Word(TKeyCode::Tab);
constexpr Word VK_RETURN = Word(TKeyCode::Return);
constexpr Word VK_SHIFT = Word(TKeyCode::Shift);
constexpr Word VK_CONTROL = Word(TKeyCode::Control);
constexpr Word VK_MENU = Word(TKeyCode::Menu);
constexpr Word VK_PAUSE = Word(TKeyCode::Pause);
constexpr Word VK_CAPITAL = Word(TKeyCode::Capital);
constexpr Word VK_ESCAPE = Word(TKeyCode::Escape);
constexpr Word VK_SPACE = Word(TKeyCode::Space);
constexpr Word VK_PRIOR = Word(TKeyCode::Prior);
constexpr Word VK_NEXT = Word(TKeyCode::Next);
constexpr Word VK_END = Word(TKeyCode::End);
constexpr Word VK_HOME = Word(TKeyCode::Home);
constexpr Word VK_LEFT = Word(TKeyCode::Left);
constexpr Word VK_UP = Word(TKeyCode::Up);
constexpr Word VK_RIGHT = Word(TKeyCode::Right);
constexpr Word VK_DOWN = Word(TKeyCode::Down);
constexpr Word VK_INSERT = Word(TKeyCode::Insert);
constexpr Word VK_DELETE = Word(TKeyCode::Delete);
constexpr Word VK_LWIN = Word(TKeyCode::LWin);
constexpr Word VK_RWIN = Word(TKeyCode::RWin);
constexpr Word VK_APPS = Word(TKeyCode::Apps);
constexpr Word VK_NUMPAD0 = Word(TKeyCode::Numpad0);
constexpr Word VK_ADD = Word(TKeyCode::Add);
constexpr Word VK_SUBTRACT = Word(TKeyCode::Subtract);
constexpr Word VK_F1 = Word(TKeyCode::F1);
constexpr Word VK_F5 = Word(TKeyCode::F5);
constexpr Word VK_NUMLOCK = Word(TKeyCode::NumLock);
constexpr Word VK_BROWSER_BACK = Word(TKeyCode::BrowserBack);
constexpr Word VK_BROWSER_FORWARD = Word(TKeyCode::BrowserForward);
constexpr Word VK_BROWSER_REFRESH = Word(TKeyCode::BrowserRefresh);
constexpr Word VK_BROWSER_STOP = Word(TKeyCode::BrowserStop);
constexpr Word VK_OEM_PLUS = Word(TKeyCode::OemPlus);
constexpr Word VK_OEM_MINUS = Word(TKeyCode::OemMinus);
constexpr Word VK_PROCESSKEY = Word(TKeyCode::ProcessKey);

// Mouse-key flags of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

struct TMessage {
  Cardinal Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

inline LPARAM MakeLParam(int lo, int hi) { return LPARAM(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16)); }
inline int16_t LoWordSigned(LPARAM l) { return int16_t(uint16_t(l & 0xFFFF)); }
inline int16_t HiWordSigned(LPARAM l) { return int16_t(uint16_t((l >> 16) & 0xFFFF)); }

// Typed views: each reads its fields out of the message and writes its Result back.
struct TWMNCHitTest {
  TMessage& M;
  int16_t XPos() const { return LoWordSigned(M.LParam); }
  int16_t YPos() const { return HiWordSigned(M.LParam); }
  TPoint Pos() const { return {XPos(), YPos()}; }
  LRESULT& Result() { return M.Result; }
};

struct TWMSysCommand {
  TMessage& M;
  Cardinal CmdType() const { return Cardinal(M.WParam); }
  LRESULT& Result() { return M.Result; }
};

struct TWMPaint {
  TMessage& M;
  HDC DC() const { return reinterpret_cast<HDC>(M.WParam); }
};

struct TWMKey {
  TMessage& M;
  Word CharCode() const { return Word(M.WParam); }
  // A handler that zeroes the key code stops the key.
  void SetCharCode(Word key) { M.WParam = key; }
};

struct TWMMouse {
  TMessage& M;
  WPARAM Keys() const { return M.WParam; }
  int16_t XPos() const { return LoWordSigned(M.LParam); }
  int16_t YPos() const { return HiWordSigned(M.LParam); }
  TPoint Pos() const { return {XPos(), YPos()}; }
};

struct TWMSize {
  TMessage& M;
  WPARAM SizeType() const { return M.WParam; }
  int Width() const { return int(M.LParam & 0xFFFF); }
  int Height() const { return int((M.LParam >> 16) & 0xFFFF); }
};

struct NCCALCSIZE_PARAMS {
  TRect rgrc[3];
  void* lppos = nullptr;
};

struct TWMNCCalcSize {
  TMessage& M;
  bool CalcValidRects() const { return M.WParam != 0; }
  // Whether WParam is true or false, the first rectangle lies at the start of the structure.
  TRect& Rect() { return *reinterpret_cast<TRect*>(M.LParam); }
};

struct TWMNCPaint {
  TMessage& M;
};

// CM_MOUSEENTER / CM_MOUSELEAVE: LParam is 0 when the message concerns the control itself,
// else the child control that the pointer entered or left.
struct TCMMouseEnterLeave {
  TMessage& M;
  TControl* Control() const { return reinterpret_cast<TControl*>(M.LParam); }
};

struct TImePreedit {
  String Text;
  int Cursor = 0;                   // caret within Text, in code units
  std::vector<TPreeditSpan> Spans;  // the input method's marks; none: the whole is underlined
};

}  // namespace vcl
