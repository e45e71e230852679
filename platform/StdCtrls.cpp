/*
 * Implements a single-line edit that the library draws itself, and a text label. The edit keeps
 * its text, selection, undo and limits in FModel. Messages arriving in WndProc and DefaultHandler
 * become model operations, and their TEditResult goes through Apply or Moved, which scroll the
 * caret into view, repaint, restart the caret blink and announce the change. Drawing, hit-testing
 * and scrolling each rebuild a TLine: a pango layout of a stretch of text from FFirstVisible, with
 * the input method's pre-edit string inserted at the caret. The label measures its caption with
 * the same DoDrawText it paints with, and resizes itself from that measure when AutoSize is on.
 */
#include "platform/StdCtrls.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cwctype>

#include "platform/Accessibility.h"
#include "platform/Backend.h"
#include "platform/Forms.h"
#include "platform/Gdi.h"
#include "platform/Reader.h"
#include "platform/WindowManager.h"
#include "platform/Windows.h"

namespace vcl {

namespace {

TWindowManager& WM() { return TWindowManager::Instance(); }

// UTF-16 surrogate halves: a high half starts a pair and a low half ends it.
bool IsHigh(Char c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(Char c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-8 byte count of one shown code unit; surrogates never reach this, since a whole pair is
// counted as 4 bytes by the callers and a lone half is first shown as U+FFFD, 3 bytes.
int Utf8Length(Char c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

// A character as the edit shows it: what pango would take as a line break, a control
// character or a lone surrogate is shown as the replacement character.
Char Shown(Char c) {
  // A tab shows as a single space, so it still takes one code unit and one position like any other
  // character.
  if (c == u'\t') return u' ';
  if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  return c;
}

// Surrogate halves are skipped because towupper and towlower on one UTF-16 unit cannot map a
// character outside the basic plane. Every other unit maps one to one, so the length and every
// position stay the same, which SetCharCase relies on when it restores the selection.
String ApplyCharCase(String text, TEditCharCase charCase) {
  if (charCase == ecNormal) return text;
  for (Char& c : text) {
    if (IsHigh(c) || IsLow(c)) continue;
    c = Char(charCase == ecUpperCase ? std::towupper(wint_t(c)) : std::towlower(wint_t(c)));
  }
  return text;
}

// The edit's context menu, in the order the system's edit shows it.
enum TEditMenuItem { miUndo = 0, miCut = 2, miCopy = 3, miPaste = 4, miDelete = 5, miSelectAll = 7 };

}  // namespace

// ---------------------------------------------------------------- the laid-out line

// A stretch of the text [First, Last) laid out as the edit shows it (masked, with the
// pre-edit string at the caret), with the byte offset of every text position in the layout.
struct TCustomEdit::TLine {
  // Owned layout of the shown string, released with g_object_unref when the line goes.
  TGObjectRef<PangoLayout> Layout;
  int First = 0;
  int Last = 0;
  // One entry per position from First to Last inclusive, so Bytes.back() is the byte end of the
  // whole line; the low half of a pair repeats its high half's byte.
  std::vector<int> Bytes;  // Bytes[p - First]: where the character at p starts
  int PreeditByte = -1;    // where the pre-edit string starts, -1 without one
  // The input method's cursor within the pre-edit and the byte just past the pre-edit; both mean
  // something only when PreeditByte is 0 or more.
  int PreeditCaretByte = 0;
  int PreeditEndByte = 0;

  // Pixel x of the strong cursor at a byte offset, converted from pango units by PANGO_PIXELS.
  int XOfByte(int byte) const {
    PangoRectangle strong;
    pango_layout_get_cursor_pos(Layout.get(), byte, &strong, nullptr);
    return PANGO_PIXELS(strong.x);
  }
  // Positions outside [First, Last] are clamped, so X(Last + 10) gives the line's end x.
  int X(int pos) const { return XOfByte(Bytes[size_t(std::clamp(pos, First, Last) - First)]); }
  // The text position nearest to x (layout pixels).
  int Hit(int x, const TEditModel& model) const {
    int index = 0, trailing = 0;
    // The clamp keeps x * PANGO_SCALE (1024) within int.
    x = std::clamp(x, -INT32_MAX / PANGO_SCALE, INT32_MAX / PANGO_SCALE);
    pango_layout_xy_to_index(Layout.get(), x * PANGO_SCALE, 0, &index, &trailing);
    if (PreeditByte >= 0 && index >= PreeditByte && index < PreeditEndByte) {
      // Inside the pre-edit string: the caret's place in the text.
      auto it = std::lower_bound(Bytes.begin(), Bytes.end(), PreeditEndByte);
      // Every byte after the pre-edit is at least PreeditEndByte, and the caret's own entry equals
      // it, so lower_bound finds the caret. For example, with First 0, caret 2 and a 3-byte
      // pre-edit at byte 2, Bytes is {0, 1, 5, ...} and lower_bound(5) gives index 2.
      return First + int(it - Bytes.begin());
    }
    // upper_bound finds the first position whose byte lies beyond index, so the one before it
    // holds index. For example, Bytes {0, 1, 2, 5} with index 3, inside the 3-byte character at
    // position 2, gives 2.
    auto it = std::upper_bound(Bytes.begin(), Bytes.end(), index);
    int pos = First + int(it - Bytes.begin()) - 1;
    pos = std::max(pos, First);
    // Positions inside a pair share their byte: take the first of them.
    while (pos > First && Bytes[size_t(pos - First - 1)] == Bytes[size_t(pos - First)]) --pos;
    // trailing is nonzero when x fell past the character's leading edge, so the hit moves on, a
    // whole pair at a time through NextPos.
    for (int i = 0; i < trailing && pos < Last; ++i) pos = model.NextPos(pos);
    return std::min(pos, Last);
  }
};

// Builds the shown string and its byte map in one pass, then a one-line layout with the pre-edit
// marked. WithPreedit is false when only the plain text is measured, as for accessibility.
TCustomEdit::TLine TCustomEdit::BuildLine(int First, int Last, bool WithPreedit) {
  const String& text = FModel.Text();
  // The stretch starts on a character boundary and is widened past a pair that Last would split.
  // For example, a high half at 4 and a low half at 5 move Last from 5 to 6, so the layout never
  // holds half of a pair the text keeps whole.
  First = FModel.SnapPos(First);
  Last = std::clamp(Last, First, FModel.Length());
  if (Last > 0 && Last < FModel.Length() && IsHigh(text[size_t(Last) - 1]) && IsLow(text[size_t(Last)])) ++Last;
  const int caret = FModel.Caret();
  // The pre-edit goes in only when the caret lies within the stretch, both ends included.
  const bool preedit = WithPreedit && !FPreedit.empty() && caret >= First && caret <= Last;

  TLine line;
  line.First = First;
  line.Last = Last;
  // One slot for each position, plus one for the end byte.
  line.Bytes.assign(size_t(Last - First + 1), 0);
  String shown;
  shown.reserve(size_t(Last - First) + FPreedit.size());
  int byte = 0;
  auto put = [&](Char c) {
    shown.push_back(c);
    byte += Utf8Length(c);
  };
  std::vector<int> preeditBytes;  // where each code unit of the pre-edit starts, and its end
  // Records the byte where each pre-edit code unit starts, so the input method's spans, given in
  // code units, can become byte ranges below.
  auto putPreedit = [&] {
    line.PreeditByte = byte;
    for (size_t i = 0; i < FPreedit.size(); ++i) {
      preeditBytes.resize(i + 1, byte);
      if (int(i) == FPreeditCursor) line.PreeditCaretByte = byte;
      Char c = FPreedit[i];
      if (IsHigh(c) && i + 1 < FPreedit.size() && IsLow(FPreedit[i + 1])) {
        shown.push_back(c);
        shown.push_back(FPreedit[++i]);
        byte += 4;
      } else {
        put(Shown(c));
      }
    }
    // A cursor at or past the end puts the caret after the whole pre-edit.
    if (FPreeditCursor >= int(FPreedit.size())) line.PreeditCaretByte = byte;
    line.PreeditEndByte = byte;
    // The last entry is the pre-edit's end byte, so a span ending at the last unit maps to
    // PreeditEndByte.
    preeditBytes.resize(FPreedit.size() + 1, byte);
  };
  // A password edit shows the mask once per character and once for a whole pair, so "ab" with '*'
  // shows as "**".
  const Char mask = FPasswordChar ? Shown(FPasswordChar) : 0;
  for (int p = First; p < Last; ++p) {
    // The pre-edit goes before the character at the caret, so the caret's own Bytes entry points
    // past it.
    if (preedit && p == caret) putPreedit();
    line.Bytes[size_t(p - First)] = byte;
    Char c = text[size_t(p)];
    bool pair = IsHigh(c) && p + 1 < Last && IsLow(text[size_t(p) + 1]);
    if (mask) {
      put(mask);
    } else if (pair) {
      shown.push_back(c);
      shown.push_back(text[size_t(p) + 1]);
      byte += 4;
    } else {
      put(Shown(c));
    }
    // Both halves of a pair share one byte offset; Hit relies on this when it steps back to the
    // first of them.
    if (pair) {
      ++p;
      line.Bytes[size_t(p - First)] = line.Bytes[size_t(p - First - 1)];
    }
  }
  // With the caret at Last the loop never reached it, so the pre-edit is appended here.
  if (preedit && caret == Last) putPreedit();
  line.Bytes[size_t(Last - First)] = byte;
  line.Layout.reset(CreateTextLayout(nullptr, *TControl::Font(), shown));
  pango_layout_set_single_paragraph_mode(line.Layout.get(), TRUE);
  // Attributes are added to a copy of whatever the layout already carries, so those stay in force.
  if (line.PreeditByte >= 0 && line.PreeditEndByte > line.PreeditByte) {
    PangoAttrList* old = pango_layout_get_attributes(line.Layout.get());
    PangoAttrList* attrs = old ? pango_attr_list_copy(old) : pango_attr_list_new();
    auto mark = [&](PangoAttribute* attribute, int start, int end) {
      attribute->start_index = unsigned(start);
      attribute->end_index = unsigned(end);
      pango_attr_list_insert(attrs, attribute);
    };
    // Without spans from the input method, the whole pre-edit gets a single underline.
    if (FPreeditSpans.empty())
      mark(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), line.PreeditByte, line.PreeditEndByte);
    // The input method's own marks, as it gave them.
    const int units = int(FPreedit.size());
    for (const TPreeditSpan& span : FPreeditSpans) {
      // Spans are clamped into the pre-edit and empty ones are dropped; for example, Start 2 and
      // End 9 over 5 units become [2, 5).
      const int from = std::clamp(span.Start, 0, units), to = std::clamp(span.End, from, units);
      if (from == to) continue;
      const int start = preeditBytes[size_t(from)], end = preeditBytes[size_t(to)];
      switch (span.Underline) {
        case TPreeditUnderline::Single:
          mark(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
          break;
        case TPreeditUnderline::Double:
          mark(pango_attr_underline_new(PANGO_UNDERLINE_DOUBLE), start, end);
          break;
        case TPreeditUnderline::Error:
          mark(pango_attr_underline_new(PANGO_UNDERLINE_ERROR), start, end);
          break;
        case TPreeditUnderline::None:
          break;
      }
      // Scales an 8-bit channel to pango's 16-bit range: 255 * 257 = 65535.
      auto channel = [](int value) { return guint16(value * 257); };
      if (span.Foreground)
        mark(pango_attr_foreground_new(channel(GetRValue(*span.Foreground)), channel(GetGValue(*span.Foreground)),
                                       channel(GetBValue(*span.Foreground))),
             start, end);
      if (span.Background)
        mark(pango_attr_background_new(channel(GetRValue(*span.Background)), channel(GetGValue(*span.Background)),
                                       channel(GetBValue(*span.Background))),
             start, end);
    }
    // The layout keeps its own reference to the list, so the local one is released here.
    pango_layout_set_attributes(line.Layout.get(), attrs);
    pango_attr_list_unref(attrs);
  }
  return line;
}

// ---------------------------------------------------------------- TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = TControlStyle{csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
  FColor = clWindow;
  FParentColor = false;
  FTabStop = true;
  FCursor = crIBeam;
  SetBounds(FLeft, FTop, 121, 21);
}

TCustomEdit::~TCustomEdit() = default;

void TCustomEdit::BeforeDestruction() {
  // The blink timer's callback captures this, so it is unregistered before the base class tears
  // anything down.
  FBlinkTimer.Reset();
  TWinControl::BeforeDestruction();
}

// Without a window the style reads as 0, so ES_NUMBER is then off.
Cardinal TCustomEdit::Style() const { return FHandle ? FHandle->Style : 0; }

// Changes only a live window's style; without a window, the properties reach the style through
// CreateParams when the window is made.
void TCustomEdit::SetStyleBit(Cardinal Bit, bool On) {
  if (!FHandle) return;
  if (On)
    FHandle->Style |= Bit;
  else
    FHandle->Style &= ~Bit;
}

void TCustomEdit::SyncStyle() {
  // Copies the numbers-only style bit and the read-only flag into the model. Every edit command
  // calls this first, so the model judges input by the current settings.
  FModel.SetNumbersOnly((Style() & ES_NUMBER) != 0);
  FModel.SetReadOnly(FReadOnly);
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // Always scrolls sideways, so text wider than the field is still accepted.
  Params.Style |= ES_AUTOHSCROLL;
  if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
  if (FReadOnly) Params.Style |= ES_READONLY;
  if (FPasswordChar) Params.Style |= ES_PASSWORD;
  if (FCharCase == ecUpperCase) Params.Style |= ES_UPPERCASE;
  if (FCharCase == ecLowerCase) Params.Style |= ES_LOWERCASE;
  if (FBorderStyle == bsSingle) {
    if (FCtl3D)
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      Params.Style |= WS_BORDER;
  }
}

// ---- selection and clipboard

void TCustomEdit::SetSelStart(int Value) {
  FModel.SetSelStart(Value);
  Moved();
}

void TCustomEdit::SetSelLength(int Value) {
  FModel.SetSelLength(Value);
  Moved();
}

void TCustomEdit::SetSelText(const String& Value) {
  FModel.SetSelText(Value);
  EnsureCaretVisible();
  Invalidate();
  Change();
}

void TCustomEdit::SelectAll() {
  FModel.SelectAll();
  Moved();
}

void TCustomEdit::ClearSelection() { Perform(WM_CLEAR); }
void TCustomEdit::CopyToClipboard() { Perform(WM_COPY); }
void TCustomEdit::CutToClipboard() { Perform(WM_CUT); }
void TCustomEdit::PasteFromClipboard() { Perform(WM_PASTE); }
void TCustomEdit::Undo() { Perform(WM_UNDO); }

void TCustomEdit::ClearUndo() {
  // Writing the text as it is forgets the undo step; the caret stays where it was.
  int anchor = FModel.Anchor(), caret = FModel.Caret();
  FModel.SetText(String(FModel.Text()));
  FModel.SetSelection(anchor, caret);
}

// ---- properties

void TCustomEdit::SetMaxLength(int Value) { FModel.SetMaxLength(Value); }

void TCustomEdit::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  SetStyleBit(ES_READONLY, Value);
  Invalidate();
}

void TCustomEdit::SetPasswordChar(Char Value) {
  if (FPasswordChar == Value) return;
  FPasswordChar = Value;
  SetStyleBit(ES_PASSWORD, Value != 0);
  EnsureCaretVisible();
  Invalidate();
}

void TCustomEdit::SetHideSelection(bool Value) {
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  SetStyleBit(ES_NOHIDESEL, !Value);
  Invalidate();
}

void TCustomEdit::SetCharCase(TEditCharCase Value) {
  if (FCharCase == Value) return;
  FCharCase = Value;
  SetStyleBit(ES_UPPERCASE, Value == ecUpperCase);
  SetStyleBit(ES_LOWERCASE, Value == ecLowerCase);
  // Switching to upper or lower case converts the existing text; switching back to normal leaves
  // it as it is.
  if (Value != ecNormal) {
    int anchor = FModel.Anchor(), caret = FModel.Caret();
    String text = ApplyCharCase(FModel.Text(), Value);
    // The saved anchor and caret are applied again after the text is set; ApplyCharCase keeps the
    // length, so they fall on the same characters.
    if (text != FModel.Text()) {
      TControl::SetText(text);
      FModel.SetSelection(anchor, caret);
    }
  }
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  // Any style other than none counts as single.
  if (Value != bsNone) Value = bsSingle;
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  if (!FHandle) return;
  // Both frame bits are cleared first, so switching between flat and sunken leaves only one of
  // them set.
  FHandle->Style &= ~WS_BORDER;
  FHandle->ExStyle &= ~WS_EX_CLIENTEDGE;
  if (FBorderStyle == bsSingle) {
    if (FCtl3D)
      FHandle->ExStyle |= WS_EX_CLIENTEDGE;
    else
      FHandle->Style |= WS_BORDER;
  }
  // The client area changes with the frame width (2 pixels sunken, 1 flat, per EditNCCalcSize), so
  // it is recalculated and the frame repainted.
  RecalcNonClient();
  WM().InvalidateFrame(this);
  EnsureCaretVisible();
}

bool TCustomEdit::ParentCtl3DValue() const {
  // A parent edit passes its own setting on; any other parent gives true.
  if (auto* edit = dynamic_cast<const TCustomEdit*>(FParent)) return edit->Ctl3D();
  return true;  // forms and panels are three-dimensional
}

void TCustomEdit::SetCtl3D(bool Value) {
  // Setting Ctl3D directly breaks the link to the parent, even when the value does not change.
  FParentCtl3D = false;
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  if (FBorderStyle == bsSingle && FHandle) {
    FBorderStyle = bsNone;  // makes SetBorderStyle redo the frame
    SetBorderStyle(bsSingle);
  }
}

void TCustomEdit::SetParentCtl3D(bool Value) {
  if (!Value) {
    FParentCtl3D = false;
    return;
  }
  // SetCtl3D clears FParentCtl3D, so the flag is set again afterwards.
  SetCtl3D(ParentCtl3DValue());
  FParentCtl3D = true;
}

void TCustomEdit::Change() {
  AnnounceTextAndCaret(this);
  if (OnChange) OnChange(this);
}

String TCustomEdit::AccessibleText() const {
  // A password edit reports one mask character per code unit, keeping the text's length so
  // positions still line up.
  if (FPasswordChar) return String(FModel.Text().size(), FPasswordChar);
  return FModel.Text();
}

void TCustomEdit::AccessibleSelection(int& Anchor, int& Caret) const {
  Anchor = FModel.Anchor();
  Caret = FModel.Caret();
}

bool TCustomEdit::AccessibleSetSelection(int Anchor, int Caret) {
  FModel.SetSelection(Anchor, Caret);
  Moved();
  return true;
}

// A replacement through accessibility counts as the user's own edit and marks the text modified.
bool TCustomEdit::AccessibleReplace(int From, int To, const String& Text) {
  if (FReadOnly) return false;
  FModel.SetSelection(From, To);
  SetSelText(Text);
  FModified = true;
  return true;
}

// Where the text lies as drawn, scrolled sideways as it shows.
TRect TCustomEdit::AccessibleCharBounds(int Unit) {
  const int length = FModel.Length();
  if (Unit < 0 || Unit >= length) return {};
  int ascent, height;
  FontMetrics(ascent, height);
  TLine line = BuildLine(0, length, false);
  // Lays out the whole text and shifts it so FFirstVisible sits at the text's left edge. For
  // example, FFirstVisible at x 40 with TextLeft 2 gives shift -38, so a unit at x 50 lies at 12.
  const int shift = TextLeft() - line.X(FFirstVisible);
  const int left = shift + line.X(Unit), right = shift + line.X(FModel.NextPos(Unit));
  // A zero-width unit still gets a box one pixel wide.
  return Bounds(std::min(left, right), TextTop(), std::max(1, std::abs(right - left)), height);
}

int TCustomEdit::AccessibleUnitAt(TPoint Client) {
  if (!ClientRect().Contains(Client)) return -1;
  const int length = FModel.Length();
  TLine line = BuildLine(0, length, false);
  // Turns the client x into an x in the whole text's layout, then scans positions in order for the
  // one whose span holds it; the result is -1 past the end or outside the client area.
  const int x = Client.X - TextLeft() + line.X(FFirstVisible);
  for (int pos = 0; pos < length; pos = FModel.NextPos(pos))
    if (x >= line.X(pos) && x < line.X(FModel.NextPos(pos))) return pos;
  return -1;
}

// ---- after changes

void TCustomEdit::Apply(const TEditResult& Result) {
  // Refused input beeps whether or not anything changed.
  if (Result.Refused && HasBackend()) Backend().Beep();
  // Unchanged text may still have a moved caret or selection, so this path still scrolls, repaints
  // and announces.
  if (!Result.Changed) {
    Moved();
    return;
  }
  // Only changed text marks the edit modified and fires OnChange.
  FModified = true;
  EnsureCaretVisible();
  Invalidate();
  CaretInput();
  Change();
}

void TCustomEdit::Moved() {
  EnsureCaretVisible();
  Invalidate();
  CaretInput();
  AnnounceTextAndCaret(this);
}

void TCustomEdit::CaretInput() {
  // Input shows the caret solid and starts the blink timer again if BlinkTick stopped it after
  // idling; without focus the caret is off and nothing happens.
  if (!FCaretOn) return;
  FLastInput = HasBackend() ? Backend().NowMs() : 0;
  FCaretVisible = true;
  if (!FBlinkTimer) StartCaret();
}

void TCustomEdit::InsertTyped(const String& Text) {
  SyncStyle();
  // Typed text takes the char case before the model sees it, so the model stores it as shown.
  Apply(FModel.InsertTyped(ApplyCharCase(Text, FCharCase)));
}

// ---- the view

void TCustomEdit::FontMetrics(int& Ascent, int& Height) {
  // Metrics are read once and kept until CM_FONTCHANGED sets FMetricsAscent back to -1.
  if (FMetricsAscent < 0) FontLineMetrics(*TControl::Font(), FMetricsAscent, FMetricsHeight);
  Ascent = FMetricsAscent;
  Height = FMetricsHeight;
}

namespace {
// How many code units to lay out to cover px pixels: no character is narrower than a pixel,
// save the invisible ones.
int Budget(int px) { return std::max(px, 0) + 64; }
}  // namespace

int TCustomEdit::XFromPos(int Pos) {
  Pos = std::clamp(Pos, 0, FModel.Length());
  // A position scrolled off to the left lies one pixel left of the text.
  if (Pos < FFirstVisible) return TextLeft() - 1;
  // Only the stretch from FFirstVisible up to Pos is laid out, capped by the budget, and x is
  // measured from that stretch's start.
  TLine line = BuildLine(FFirstVisible, std::min(Pos, FFirstVisible + Budget(ClientWidth())), false);
  return TextLeft() + line.X(Pos) - line.X(line.First);
}

int TCustomEdit::PosFromX(int X) {
  // x is taken relative to the text's left edge; Hit clamps to the laid-out stretch, so clicks
  // beyond it land at its end.
  TLine line = BuildLine(FFirstVisible, FFirstVisible + Budget(ClientWidth()), false);
  return line.Hit(X - TextLeft(), FModel);
}

TRect TCustomEdit::CaretRect() {
  int ascent, height;
  FontMetrics(ascent, height);
  const int caret = FModel.Caret();
  int x = TextLeft();
  // At the left edge with nothing composed there, the line up to the caret is empty: the caret
  // is at its start, and no text is laid out (an empty line would still load its font's faces).
  if (caret > FFirstVisible || (caret == FFirstVisible && !FPreedit.empty())) {
    TLine line = BuildLine(FFirstVisible, caret, true);
    // With a pre-edit, the caret sits at the input method's cursor inside it; otherwise it sits at
    // the end of the line, which stops at the caret.
    int byte = line.PreeditByte >= 0 ? line.PreeditCaretByte : line.Bytes.back();
    x += line.XOfByte(byte);
  }
  return Bounds(x, TextTop(), 1, height);
}

// Keeps FFirstVisible on a character boundary within the text, then scrolls so the caret lies
// inside the usable width. A caret moved off to the left ends a quarter of the width in, and one
// past the right edge ends three quarters in, so the next few steps do not scroll again.
void TCustomEdit::EnsureCaretVisible() {
  const int len = FModel.Length();
  if (FFirstVisible > len) FFirstVisible = len;
  FFirstVisible = FModel.SnapPos(FFirstVisible);
  // The usable width is the client width less the text's left inset and 2 more pixels; with no
  // room at all, nothing scrolls.
  const int width = ClientWidth() - TextLeft() - 2;
  if (width <= 0) return;
  const int caret = FModel.Caret();
  // At the left edge with nothing composed there, the caret is in view without laying text out.
  if (caret == FFirstVisible && FPreedit.empty()) return;
  // The first position such that the caret lies target pixels from the left edge.
  auto firstFor = [&](int target) {
    // Lays out only enough text before the caret to cover target pixels.
    int start = FModel.SnapPos(std::max(0, caret - Budget(target)));
    TLine line = BuildLine(start, caret, true);
    int caretX = line.PreeditByte >= 0 ? line.XOfByte(line.PreeditCaretByte) : line.X(caret);
    // X grows with the position: the smallest position within target of the caret.
    int lo = start, hi = caret;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      // For example, target 75 with the caret at x 300 finds the first position at x 225 or
      // beyond.
      if (caretX - line.X(mid) <= target)
        hi = mid;
      else
        lo = mid + 1;
    }
    return FModel.SnapPos(lo);
  };
  if (caret < FFirstVisible) {
    FFirstVisible = firstFor(width / 4);
    return;
  }
  // With more positions than the budget between the first visible one and the caret, the caret is
  // surely past the edge, and no layout is needed to know it.
  bool beyond = caret - FFirstVisible > Budget(width);
  if (!beyond) {
    TLine line = BuildLine(FFirstVisible, caret, true);
    int caretX = line.PreeditByte >= 0 ? line.XOfByte(line.PreeditCaretByte) : line.X(caret);
    beyond = caretX > width;
  }
  if (beyond) FFirstVisible = firstFor(width * 3 / 4);
}

// ---- the caret

void TCustomEdit::StartCaret() {
  FCaretOn = true;
  FCaretVisible = true;
  FLastInput = HasBackend() ? Backend().NowMs() : 0;
  // The timer captures this; StopCaret and BeforeDestruction reset it, so it does not outlive the
  // edit.
  if (!FBlinkTimer) FBlinkTimer = WM().SetTimer(CaretBlinkMs, [this] { BlinkTick(); });
  InvalidateCaret();
}

void TCustomEdit::StopCaret() {
  FCaretOn = false;
  FBlinkTimer.Reset();
  InvalidateCaret();
}

void TCustomEdit::BlinkTick() {
  int64_t now = HasBackend() ? Backend().NowMs() : 0;
  if (now - FLastInput >= CaretIdleStopMs) {
    // Long without input: the caret stays shown and the timer stops, so that an idle
    // program does nothing.
    FCaretVisible = true;
    // CaretInput starts the timer again at the next input.
    FBlinkTimer.Reset();
  } else {
    FCaretVisible = !FCaretVisible;
  }
  InvalidateCaret();
}

void TCustomEdit::InvalidateCaret() {
  if (!FHandle) return;
  TRect r = CaretRect();
  // On each blink only the caret's strip is repainted, widened by a pixel on each side.
  InvalidateRect(r.Inflate(1, 0));
}

// ---- messages

void TCustomEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      // The edit window paints itself.
      DefaultHandler(Message);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_RBUTTONUP: {
      // The edit window acts first, then the control's own mouse events run.
      TControlLifeGuard guard(this);
      EditMouse(Message);
      // A handler run from EditMouse, such as the context menu, may have freed the edit; the base
      // class must then not see the message.
      if (!guard.Alive()) return;
      break;
    }
    case CM_ENTER:
      // A click that focuses the edit places the caret itself, so only focus gained by other means
      // selects all.
      if (FAutoSelect && !FControlState.Contains(TControlStateItem::csLButtonDown)) SelectAll();
      break;
    case CM_FONTCHANGED:
      // The cached metrics are dropped before the base class handles the new font, and the caret
      // is scrolled again afterwards since widths have changed.
      FMetricsAscent = -1;
      TWinControl::WndProc(Message);
      EnsureCaretVisible();
      return;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

void TCustomEdit::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETTEXT:
      EditSetText(Message);
      return;
    // LParam points to a String to fill in, and the result is its length in code units.
    case WM_GETTEXT:
      *reinterpret_cast<String*>(Message.LParam) = FModel.Text();
      Message.Result = LRESULT(FModel.Length());
      return;
    case WM_GETTEXTLENGTH:
      Message.Result = LRESULT(FModel.Length());
      return;
    case WM_KEYDOWN:
      // The shift state arrives in LParam as TSet bits.
      EditKeyDown(Word(Message.WParam), TShiftState::FromBits(uint64_t(Message.LParam)));
      return;
    case WM_CHAR:
      EditChar(Char(Message.WParam));
      return;
    case WM_SETFOCUS:
      StartCaret();
      EnsureCaretVisible();
      Invalidate();
      return;
    case WM_KILLFOCUS:
      // A high half still waiting for its low half is inserted alone before the focus leaves.
      if (FPendingHigh) EditChar(0);
      FPreedit.clear();  // a composition does not follow the focus elsewhere
      FSelecting = false;
      StopCaret();
      Invalidate();
      return;
    case WM_CUT:
      // Nothing is cut from a password edit or without a selection; a read-only edit beeps
      // instead.
      if (FPasswordChar || !FModel.HasSelection()) return;
      if (FReadOnly) {
        if (HasBackend()) Backend().Beep();
        return;
      }
      // The clipboard gets the text before the text is deleted.
      if (HasBackend()) Backend().SetClipboardText(FModel.SelText());
      SyncStyle();
      Apply(FModel.DeleteSelection());
      return;
    case WM_COPY:
      if (!FPasswordChar && FModel.HasSelection() && HasBackend()) Backend().SetClipboardText(FModel.SelText());
      return;
    case WM_PASTE: {
      if (!HasBackend()) return;
      // One step: input arriving while the clipboard is read waits until the text is in.
      TWindowManager::TInputHold hold;
      // Pasted text is a name complete at once: whatever readies a lookup starts now, before
      // the clipboard is read.
      if (!FReadOnly) TWindowManager::Instance().UrgentIntent(this);
      SyncStyle();
      Apply(FModel.Paste(ApplyCharCase(Backend().ClipboardText(), FCharCase)));
      return;
    }
    case WM_CLEAR:
      SyncStyle();
      Apply(FModel.DeleteSelection());
      return;
    case WM_UNDO:
      SyncStyle();
      Apply(FModel.Undo());
      Message.Result = 1;
      return;
    case WM_CONTEXTMENU:
      // LParam holds screen coordinates as signed 16-bit halves.
      EditContextMenu(ScreenToClient({LoWordSigned(Message.LParam), HiWordSigned(Message.LParam)}));
      return;
    case WM_NCCALCSIZE:
      EditNCCalcSize(Message);
      return;
    case WM_NCPAINT:
      EditNCPaint();
      Message.Result = 0;
      return;
    case WM_PAINT:
      EditPaint(reinterpret_cast<HDC>(Message.WParam));
      return;
    case CM_IMEPREEDIT:
      EditPreedit(*reinterpret_cast<const TImePreedit*>(Message.LParam));
      return;
    case CM_IMECARET:
      *reinterpret_cast<TRect*>(Message.LParam) = CaretRect();
      Message.Result = 1;
      return;
    default:
      TWinControl::DefaultHandler(Message);
  }
}

void TCustomEdit::EditSetText(TMessage& Message) {
  // A pre-edit stays: it is the input method's until it commits or cancels it, and input
  // methods do not send it again unasked.
  FModel.SetText(*reinterpret_cast<const String*>(Message.LParam));
  // New text scrolls back to its start, counts as unmodified, and drops any half pair waiting for
  // its partner.
  FFirstVisible = 0;
  FModified = false;
  FPendingHigh = 0;
  Message.Result = 1;
  Invalidate();
  // Setting the text fires OnChange but, unlike typing, does not mark it modified.
  Change();
}

void TCustomEdit::EditKeyDown(Word Key, TShiftState Shift) {
  const bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl);
  // Any key ends a pending pair: the lone high half is inserted first.
  if (FPendingHigh) EditChar(0);
  switch (Key) {
    case VK_LEFT:
    // Up and down act as left and right in a one-line field.
    case VK_UP:
      FModel.MoveLeft(shift, ctrl);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      FModel.MoveRight(shift, ctrl);
      break;
    case VK_HOME:
      FModel.MoveHome(shift);
      break;
    case VK_END:
      FModel.MoveEnd(shift);
      break;
    case VK_DELETE:
      // Shift+Delete cuts.
      if (shift && !ctrl) {
        Perform(WM_CUT);
        return;
      }
      SyncStyle();
      if (ctrl && !FModel.HasSelection()) {
        // Ctrl+Delete: to the end of the word.
        int caret = FModel.Caret();
        FModel.MoveRight(true, true);
        // When the edit is read-only, the word selection is collapsed again, so the caret does not
        // stay extended.
        if (FReadOnly) FModel.SetSelection(caret, caret);
        Apply(FModel.HasSelection() ? FModel.DeleteSelection() : FModel.DeleteForward());
        return;
      }
      Apply(FModel.DeleteForward());
      return;
    case VK_INSERT:
      // Ctrl+Insert copies and Shift+Insert pastes.
      if (ctrl && !shift) Perform(WM_COPY);
      if (shift && !ctrl) Perform(WM_PASTE);
      return;
    default:
      return;
  }
  // Only the movement keys get here, after the model has moved the caret.
  Moved();
}

void TCustomEdit::EditChar(Char Key) {
  // A high half waits in FPendingHigh for the next character, so U+D83D followed by U+DE00,
  // arriving as two WM_CHAR messages, is inserted as one pair.
  if (FPendingHigh) {
    Char high = FPendingHigh;
    FPendingHigh = 0;
    if (IsLow(Key)) {
      InsertTyped(String{high, Key});
      return;
    }
    InsertTyped(String(1, high));  // a lone half is kept, as pasted text keeps it
  }
  switch (Key) {
    case 0:
      return;
    case 1:
      SelectAll();
      return;  // Ctrl+A
    case 3:
      Perform(WM_COPY);
      return;  // Ctrl+C
    case 22:
      Perform(WM_PASTE);
      return;  // Ctrl+V
    case 24:
      Perform(WM_CUT);
      return;  // Ctrl+X
    case 26:
      Perform(WM_UNDO);
      return;  // Ctrl+Z
    case 8:
      SyncStyle();
      Apply(FModel.Backspace());
      return;
    case 127:  // Ctrl+Backspace: the word before the caret
      SyncStyle();
      // Without a selection, the text back to the word's start is selected first, and that
      // selection is then deleted.
      if (!FModel.HasSelection() && !FReadOnly) FModel.MoveLeft(true, true);
      Apply(FModel.HasSelection() ? FModel.DeleteSelection() : FModel.Backspace());
      return;
    default:
      break;
  }
  if (Key < 0x20) return;  // Enter, Esc, Tab and the other control characters insert nothing
  if (IsHigh(Key)) {
    FPendingHigh = Key;
    return;
  }
  InsertTyped(String(1, Key));
}

void TCustomEdit::EditMouse(TMessage& Message) {
  TWMMouse m{Message};
  const int x = m.XPos();
  const bool shift = (m.Keys() & MK_SHIFT) != 0;
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
      // A press places the caret, extending the selection with Shift, starts a drag selection and
      // captures the mouse so that moves outside the field still arrive.
      FModel.MoveTo(PosFromX(x), shift);
      FSelecting = true;
      SetMouseCapture(true);
      Moved();
      return;
    case WM_LBUTTONDBLCLK:
      FModel.SelectWordAt(PosFromX(x));
      FSelecting = false;
      Moved();
      return;
    case WM_MOUSEMOVE: {
      // Only a drag begun in the edit, with the left button still down, extends the selection.
      if (!FSelecting || !(m.Keys() & MK_LBUTTON)) return;
      int pos = PosFromX(x);
      // Dragged past an edge: the text scrolls one character that way.
      if (x < 0)
        pos = FModel.PrevPos(FFirstVisible);
      else if (x >= ClientWidth())
        pos = FModel.NextPos(pos);
      // Nothing happens while the caret does not move, so a drag that stays put does not repaint.
      if (pos == FModel.Caret()) return;
      FModel.MoveTo(pos, true);
      Moved();
      return;
    }
    case WM_LBUTTONUP:
      FSelecting = false;
      SetMouseCapture(false);
      return;
    case WM_RBUTTONUP: {
      TPoint screen = ClientToScreen({x, m.YPos()});
      Perform(WM_CONTEXTMENU, 0, MakeLParam(screen.X, screen.Y));
      return;
    }
    default:
      return;
  }
}

void TCustomEdit::EditContextMenu(TPoint Client) {
  TCustomForm* form = GetParentForm();
  if (!HasBackend() || !form) return;
  const bool password = FPasswordChar != 0, selected = FModel.HasSelection();
  // With empty text, SelLength 0 equals Length 0, and the select-all entry is then turned off by
  // its length test.
  const bool allSelected = FModel.SelLength() == FModel.Length();
  // Each entry's index is its TEditMenuItem value, and its flag says whether it is enabled.
  std::vector<TMenuItemSpec> items{
      {u"撤销", FModel.CanUndo() && !FReadOnly},
      {u"", true},
      {u"剪切", selected && !FReadOnly && !password},
      {u"复制", selected && !password},
      {u"粘贴", !FReadOnly && !Backend().ClipboardText().empty()},
      {u"删除", selected && !FReadOnly},
      {u"", true},
      {u"全选", FModel.Length() > 0 && !allSelected},
  };
  // The menu opens at the click point in form coordinates and returns the index chosen.
  int choice = Backend().PopupMenu(form->NativeWindow(), items, ClientToForm(Client));
  // A dismissed menu or a disabled entry does nothing.
  if (choice < 0 || choice >= int(items.size()) || !items[size_t(choice)].Enabled) return;
  switch (choice) {
    case miUndo:
      Perform(WM_UNDO);
      break;
    case miCut:
      Perform(WM_CUT);
      break;
    case miCopy:
      Perform(WM_COPY);
      break;
    case miPaste:
      Perform(WM_PASTE);
      break;
    case miDelete:
      Perform(WM_CLEAR);
      break;
    case miSelectAll:
      SelectAll();
      break;
    default:
      break;
  }
}

void TCustomEdit::EditPreedit(const TImePreedit& Preedit) {
  FPreedit = Preedit.Text;
  // The cursor is kept within the pre-edit; for example, cursor 7 over 4 units becomes 4, the end.
  FPreeditCursor = std::clamp(Preedit.Cursor, 0, int(FPreedit.size()));
  FPreeditSpans = Preedit.Spans;
  Moved();
}

// ---- the frame

void TCustomEdit::EditNCCalcSize(TMessage& Message) {
  // The client rectangle shrinks by the frame on every side: 2 pixels for a sunken edge, 1 for a
  // flat border.
  TRect& r = TWMNCCalcSize{Message}.Rect();
  int w = 0;
  if (FHandle && (FHandle->ExStyle & WS_EX_CLIENTEDGE))
    w = 2;
  else if (Style() & WS_BORDER)
    w = 1;
  r = {r.Left + w, r.Top + w, r.Right - w, r.Bottom - w};
  Message.Result = 0;
}

void TCustomEdit::EditNCPaint() {
  if (!FHandle) return;
  const bool sunken = (FHandle->ExStyle & WS_EX_CLIENTEDGE) != 0;
  if (!sunken && !(FHandle->Style & WS_BORDER)) return;
  TWindowDC windowDC(Handle());
  HDC dc = windowDC.Handle();
  auto line = [dc](TRect r, TColor color) {
    TGdiObject brush(CreateSolidBrush(color));
    FillRect(dc, r, brush.Handle());
  };
  // Drawn across the whole control size, on a window DC that covers the frame.
  const int w = FWidth, h = FHeight;
  if (sunken) {
    // Two pixels sunk into the surface: shadow above and left, light below and right.
    line({0, 0, w - 1, 1}, clBtnShadow);
    line({0, 0, 1, h - 1}, clBtnShadow);
    line({0, h - 1, w, h}, clBtnHighlight);
    line({w - 1, 0, w, h}, clBtnHighlight);
    line({1, 1, w - 2, 2}, cl3DDkShadow);
    line({1, 1, 2, h - 2}, cl3DDkShadow);
    line({1, h - 2, w - 1, h - 1}, cl3DLight);
    line({w - 2, 1, w - 1, h - 1}, cl3DLight);
  } else {
    TGdiObject brush(CreateSolidBrush(clWindowFrame));
    FrameRect(dc, {0, 0, w, h}, brush.Handle());
  }
}

// ---- painting the client area

void TCustomEdit::EditPaint(HDC DC) {
  if (!DC) return;
  cairo_t* cr = DeviceContextCairo(DC);
  const TRect client = ClientRect();
  int ascent, height;
  FontMetrics(ascent, height);
  // Everything is drawn between save and restore, so the DC's cairo state is left as it was.
  cairo_save(cr);
  SetCairoSourceColor(cr, ColorToRGB(FColor));
  cairo_rectangle(cr, client.Left, client.Top, client.Width(), client.Height());
  cairo_fill(cr);

  // Scrolling is settled before drawing, since the first visible position may be stale after a
  // resize or a font change.
  EnsureCaretVisible();
  // With nothing to show from the first visible position on, there is no line to lay out.
  TLine line;
  PangoLayoutLine* layoutLine = nullptr;
  if (FFirstVisible < FModel.Length() || !FPreedit.empty()) {
    line = BuildLine(FFirstVisible, FFirstVisible + Budget(client.Width()), true);
    layoutLine = pango_layout_get_line_readonly(line.Layout.get(), 0);
  }
  const int left = TextLeft(), top = TextTop();
  const TColor textColor = Enabled() ? TControl::Font()->Color() : clGrayText;
  auto showText = [&](TColor color) {
    if (!layoutLine) return;
    SetCairoSourceColor(cr, color);
    cairo_move_to(cr, left, top + ascent);
    pango_cairo_show_layout_line(cr, layoutLine);
  };
  // The text is drawn once in its normal colour, and the selection then repaints its own strip on
  // top.
  showText(textColor);

  const bool focused = Focused();
  if (FModel.HasSelection() && (focused || !FHideSelection)) {
    // Only the part of the selection inside the laid-out stretch is highlighted.
    int s = std::max(FModel.SelStart(), line.First), e = std::min(FModel.SelEnd(), line.Last);
    if (s < e) {
      int xs = line.X(s), xe = line.X(e);
      cairo_save(cr);
      cairo_rectangle(cr, left + xs, top, xe - xs, height);
      // Clipped to the selection strip, the highlight fills it and the same line is drawn again in
      // the highlight text colour, so a character cut by the strip's edge shows both colours.
      cairo_clip(cr);
      SetCairoSourceColor(cr, ColorToRGB(clHighlight));
      cairo_paint(cr);
      showText(clHighlightText);
      cairo_restore(cr);
    }
  }

  // The caret is drawn only in the shown phase of its blink, and only with focus.
  if (FCaretOn && FCaretVisible && focused) {
    TRect caret = CaretRect();
    SetCairoSourceColor(cr, textColor);
    cairo_rectangle(cr, caret.Left, caret.Top, caret.Width(), caret.Height());
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// ---- form reading

bool TCustomEdit::ReadProperty(const String& Name, TReader& Reader) {
  // Each known name is applied through its setter, so reading follows the same rules as setting in
  // code; other names go to the base class, whose answer is returned.
  if (Name == u"AutoSelect")
    SetAutoSelect(Reader.ReadBoolean());
  else if (Name == u"BorderStyle")
    SetBorderStyle(TBorderStyle(Reader.ReadEnum({{u"bsNone", int(bsNone)}, {u"bsSingle", int(bsSingle)}})));
  else if (Name == u"CharCase")
    SetCharCase(TEditCharCase(Reader.ReadEnum({{u"ecNormal", 0}, {u"ecUpperCase", 1}, {u"ecLowerCase", 2}})));
  else if (Name == u"Ctl3D")
    SetCtl3D(Reader.ReadBoolean());
  else if (Name == u"ParentCtl3D")
    SetParentCtl3D(Reader.ReadBoolean());
  else if (Name == u"HideSelection")
    SetHideSelection(Reader.ReadBoolean());
  else if (Name == u"MaxLength")
    SetMaxLength(int(Reader.ReadInteger(0, INT32_MAX)));
  else if (Name == u"PasswordChar") {
    String s = Reader.ReadString();
    // Only the first code unit of the string counts, and an empty string means no password
    // character.
    SetPasswordChar(s.empty() ? Char(0) : s[0]);
  } else if (Name == u"ReadOnly")
    SetReadOnly(Reader.ReadBoolean());
  else if (Name == u"OnChange")
    OnChange = Reader.ReadMethod<TNotifyEvent>();
  else
    return TWinControl::ReadProperty(Name, Reader);
  return true;
}

// ---------------------------------------------------------------- TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  // A label paints its whole rectangle unless SetTransparent(true) removes csOpaque.
  FControlStyle += TControlStyle{csOpaque, csReplicatable};
  FAutoSize = true;
  SetBounds(FLeft, FTop, 65, 17);
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  // Transparency is kept as the absence of csOpaque in the control style, not in a field.
  if (Transparent() == Value) return;
  if (Value)
    FControlStyle.Exclude(csOpaque);
  else
    FControlStyle.Include(csOpaque);
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  // The base class stores the flag, and AdjustBounds then fits the size if it is now on.
  TGraphicControl::SetAutoSize(Value);
  AdjustBounds();
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  // Bounds are fitted once loading is over, because AdjustBounds does nothing while loading.
  AdjustBounds();
}

void TCustomLabel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      // A new caption repaints the label and fits it again.
      Invalidate();
      AdjustBounds();
      return;
    case CM_FONTCHANGED:
      TGraphicControl::WndProc(Message);
      AdjustBounds();
      return;
    default:
      TGraphicControl::WndProc(Message);
  }
}

void TCustomLabel::DoDrawText(TRect& Rect, TTextFormat Format) {
  String text = Caption();
  const bool calc = Format.Contains(tfCalcRect);
  // An empty caption (or a lone prefix) still measures one line.
  if (calc && (text.empty() || (FShowAccelChar && text == u"&"))) text += u' ';
  // Without accelerators, an ampersand is drawn as itself.
  if (!FShowAccelChar) Format.Include(tfNoPrefix);
  if (FWordWrap) Format.Include(tfWordBreak);
  Canvas()->SetFont(Font());
  // Measuring and enabled drawing each take a single pass.
  if (calc || Enabled()) {
    Canvas()->TextRect(Rect, text, Format);
    return;
  }
  // Disabled: embossed grey.
  TRect r = Rect.Offset(1, 1);
  Canvas()->Font()->SetColor(clBtnHighlight);
  Canvas()->TextRect(r, text, Format);
  r = Rect;
  Canvas()->Font()->SetColor(clBtnShadow);
  Canvas()->TextRect(r, text, Format);
}

namespace {
TTextFormat LabelFormat(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return TTextFormat{tfRight};
    case taCenter:
      return TTextFormat{tfCenter};
    default:
      return TTextFormat{tfLeft};
  }
}
}  // namespace

void TCustomLabel::Paint() {
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  if (!Transparent()) {
    canvas->Brush()->SetColor(FColor);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(r);
  }
  // Text is drawn with a clear brush, so the background, or the parent when the label is
  // transparent, shows through.
  canvas->Brush()->SetStyle(bsClear);
  TTextFormat format = LabelFormat(FAlignment);
  // For centre and bottom layout the text is measured first and moved down by the spare height:
  // client height 40 and text height 16 give an offset of 24, or 12 when centred.
  if (FLayout != tlTop) {
    TRect calc = r;
    DoDrawText(calc, format + TTextFormat{tfCalcRect});
    int offset = r.Height() - calc.Height();
    if (FLayout == tlCenter) offset = Div(offset, 2);
    r.Top += offset;
  }
  DoDrawText(r, format);
}

void TCustomLabel::AdjustBounds() {
  if (FComponentState.Contains(csLoading) || FComponentState.Contains(csReading) || !FAutoSize) return;
  TRect r = ClientRect();
  // Without word wrap the measure gets a very wide rectangle, so the text stays on one line.
  if (!FWordWrap) r.Right = r.Left + 0x3FFF;
  DoDrawText(r, LabelFormat(FAlignment) + TTextFormat{tfCalcRect});
  int x = FLeft;
  // A right-justified label keeps its right edge: a width of 65 shrinking to 40 moves the label 25
  // pixels right.
  if (FAlignment == taRightJustify) x += FWidth - r.Right;
  SetBounds(x, FTop, r.Right, r.Bottom);
}

bool TCustomLabel::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"Alignment")
    SetAlignment(TAlignment(Reader.ReadEnum({{u"taLeftJustify", 0}, {u"taRightJustify", 1}, {u"taCenter", 2}})));
  else if (Name == u"Layout")
    SetLayout(TTextLayout(Reader.ReadEnum({{u"tlTop", 0}, {u"tlCenter", 1}, {u"tlBottom", 2}})));
  else if (Name == u"WordWrap")
    SetWordWrap(Reader.ReadBoolean());
  else if (Name == u"ShowAccelChar")
    SetShowAccelChar(Reader.ReadBoolean());
  else if (Name == u"Transparent")
    SetTransparent(Reader.ReadBoolean());
  else
    return TGraphicControl::ReadProperty(Name, Reader);
  return true;
}

}  // namespace vcl
