// The values that cross between the class library and a backend, each as a type of its own:
// the areas a window's hit test names (and the resize edges among them), message-box kinds and
// answers, virtual-key codes. The class library's constants (HTLEFT, MB_OK, IDOK, VK_RETURN,
// VK_PROCESSKEY ...) are defined from these, so that every number is written once.
#pragma once

#include <optional>

#include "platform/Types.h"

namespace vcl {

// ---- hit test: what part of a window lies under a point

enum class THitArea : int {
  Error = -2,
  Transparent = -1,
  Nowhere = 0,
  Client = 1,
  Caption = 2,
  Left = 10,
  Right = 11,
  Top = 12,
  TopLeft = 13,
  TopRight = 14,
  Bottom = 15,
  BottomLeft = 16,
  BottomRight = 17,
};

// The edge (or corner) a resize drag starts from: the hit areas Left .. BottomRight.
enum class TResizeEdge : int {
  Left = int(THitArea::Left),
  Right = int(THitArea::Right),
  Top = int(THitArea::Top),
  TopLeft = int(THitArea::TopLeft),
  TopRight = int(THitArea::TopRight),
  Bottom = int(THitArea::Bottom),
  BottomLeft = int(THitArea::BottomLeft),
  BottomRight = int(THitArea::BottomRight),
};

// The resize edge a hit-test answer names; none for the caption, the client area and the rest.
constexpr std::optional<TResizeEdge> ResizeEdgeOfHitTest(LRESULT code) {
  if (code < LRESULT(THitArea::Left) || code > LRESULT(THitArea::BottomRight)) return std::nullopt;
  return TResizeEdge(int(code));
}

// ---- message boxes

// The set of buttons (the low four bits of a message-box type). Sets a backend cannot show
// are read as Ok.
enum class TMessageBoxButtons : Cardinal { Ok = 0x0, OkCancel = 0x1, YesNoCancel = 0x3, YesNo = 0x4 };

// The icon (the next four bits).
enum class TMessageBoxIcon : Cardinal {
  None = 0x00,
  Error = 0x10,
  Question = 0x20,
  Warning = 0x30,
  Information = 0x40
};

// The button that closed a box.
enum class TMessageBoxResult : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct TMessageBoxKind {
  static constexpr Cardinal ButtonsMask = 0x0F;
  static constexpr Cardinal IconMask = 0xF0;

  TMessageBoxButtons Buttons = TMessageBoxButtons::Ok;
  TMessageBoxIcon Icon = TMessageBoxIcon::None;

  // The kind of a message-box type word (MB_OK | MB_ICONERROR ...); unknown buttons read as
  // Ok, unknown icons as none, the other bits (modality, default button) are left out.
  static TMessageBoxKind FromFlags(Cardinal flags);
  // Whether the box shows the button that answers result.
  bool Offers(TMessageBoxResult result) const;
  // The answer of the box closed without a button (Esc, the window's close button): Cancel
  // where the box has it, else No, else Ok.
  TMessageBoxResult DismissResult() const;
  // The button Enter presses.
  TMessageBoxResult DefaultResult() const;
  bool operator==(const TMessageBoxKind&) const = default;
};

// ---- input method

// How an input method marks part of its pre-edit string: the code units [Start, End) of it.
// Colours are RGB; a mark without a colour leaves the edit's own.
enum class TPreeditUnderline { None, Single, Double, Error };
struct TPreeditSpan {
  int Start = 0;
  int End = 0;
  TPreeditUnderline Underline = TPreeditUnderline::None;
  std::optional<TColor> Foreground;
  std::optional<TColor> Background;
  bool operator==(const TPreeditSpan&) const = default;
};

// ---- keys

// Virtual-key codes. Letters and digits are their upper-case ASCII codes ('A', '7'), as
// LetterKey and DigitKey give them.
enum class TKeyCode : Word {
  None = 0x00,
  LButton = 0x01,
  RButton = 0x02,
  MButton = 0x04,
  Back = 0x08,
  Tab = 0x09,
  Clear = 0x0C,
  Return = 0x0D,
  Shift = 0x10,
  Control = 0x11,
  Menu = 0x12,
  Pause = 0x13,
  Capital = 0x14,
  Escape = 0x1B,
  Space = 0x20,
  Prior = 0x21,
  Next = 0x22,
  End = 0x23,
  Home = 0x24,
  Left = 0x25,
  Up = 0x26,
  Right = 0x27,
  Down = 0x28,
  Snapshot = 0x2C,
  Insert = 0x2D,
  Delete = 0x2E,
  LWin = 0x5B,
  RWin = 0x5C,
  Apps = 0x5D,
  Numpad0 = 0x60,
  Multiply = 0x6A,
  Add = 0x6B,
  Separator = 0x6C,
  Subtract = 0x6D,
  Decimal = 0x6E,
  Divide = 0x6F,
  F1 = 0x70,
  F5 = 0x74,
  F24 = 0x87,
  NumLock = 0x90,
  Scroll = 0x91,
  BrowserBack = 0xA6,
  BrowserForward = 0xA7,
  BrowserRefresh = 0xA8,
  BrowserStop = 0xA9,
  OemSemicolon = 0xBA,  // ; :
  OemPlus = 0xBB,       // = +
  OemComma = 0xBC,      // , <
  OemMinus = 0xBD,      // - _
  OemPeriod = 0xBE,     // . >
  OemSlash = 0xBF,      // / ?
  OemTilde = 0xC0,      // ` ~
  OemOpenBracket = 0xDB,
  OemBackslash = 0xDC,
  OemCloseBracket = 0xDD,
  OemQuote = 0xDE,
  // A key the input method took while composing: its text follows as input-method commits.
  ProcessKey = 0xE5,
  // A key with no code of its own that types text (an injected character).
  Packet = 0xE7,
};

// 'A' .. 'Z' (either case given).
constexpr TKeyCode LetterKey(char letter) {
  return TKeyCode(Word(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter));
}
// 0 .. 9: the digit keys of the main block, and of the keypad.
constexpr TKeyCode DigitKey(int digit) { return TKeyCode(Word('0' + digit)); }
constexpr TKeyCode NumpadKey(int digit) { return TKeyCode(Word(Word(TKeyCode::Numpad0) + digit)); }
// F1 .. F24.
constexpr TKeyCode FunctionKey(int n) { return TKeyCode(Word(Word(TKeyCode::F1) + n - 1)); }

// ---- monitors: one output of the desktop, in screen pixels

struct TMonitorInfo {
  TRect Bounds;
  // What windows may cover: the bounds less the desktop's panels.
  TRect Workarea;
  bool Primary = false;
  friend bool operator==(const TMonitorInfo&, const TMonitorInfo&) = default;
};

}  // namespace vcl
