// The single-line edit window and the label, driven like a user through the headless backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FormReader.h"
#include "platform/PlatformClasses.h"
#include "platform/StdCtrls.h"
#include "platform/Windows.h"
#include "tests/support/TestControls.h"

using namespace vcl;
using namespace vcl::testing;

namespace {

const String kPair = u"\U0001F600";  // one character, two code units

// Records what the edit's events see.
class TEditEvents : public TObject {
 public:
  // Log entries read "down <key>" for key-downs and "char <code unit>" for characters. Changes
  // counts OnChange calls.
  std::vector<std::string> Log;
  int Changes = 0;
  // With the default 0, zeroing a key that is already 0 changes nothing, so no real key is
  // swallowed.
  Word ZeroKey = 0;   // a key-down that OnKeyDown swallows
  Char ZeroChar = 0;  // a character that OnKeyPress swallows
  void Change(TObject*) { ++Changes; }
  // Setting Key to 0 is how an OnKeyDown handler stops a key. KeyPress does the same for a
  // character.
  void KeyDown(TObject*, Word& Key, TShiftState) {
    Log.push_back("down " + std::to_string(Key));
    if (Key == ZeroKey) Key = 0;
  }
  void KeyPress(TObject*, Char& Key) {
    Log.push_back("char " + std::to_string(Key));
    if (Key == ZeroChar) Key = 0;
  }
};

class Edit : public FormFixture {
 protected:
  // Handlers are wired before ShowForm so the first events are already recorded. The final
  // assertion guarantees that keys sent through the window reach this edit.
  void SetUp() override {
    FormFixture::SetUp();
    form->SetColor(RGB(200, 200, 200));
    edit = new TEdit(form);
    edit->SetName(u"ed");
    edit->SetBounds(10, 10, 120, 21);
    edit->SetParent(form);
    edit->OnChange = MakeMethod<&TEditEvents::Change>(&events);
    edit->OnKeyDown = MakeMethod<&TEditEvents::KeyDown>(&events);
    edit->OnKeyPress = MakeMethod<&TEditEvents::KeyPress>(&events);
    ShowForm();
    ASSERT_TRUE(edit->Focused());
  }
  // A form point over a text position of the edit.
  TPoint At(int pos) { return edit->ClientToForm({edit->XFromPos(pos), 5}); }
  void TypeText(const String& s) { window->Type(s); }
  void Key(Word vk, TShiftState shift = {}) { window->Press(vk, shift); }

  TEdit* edit = nullptr;
  TEditEvents events;
};

// Typing a long text first pushes FirstVisible above zero, so the test can see SetText scroll back
// to the start. The second SetText with the same text must not fire OnChange.
TEST_F(Edit, WindowTextIsWrittenOnlyWhenItDiffersAndLeavesTheCaretAtTheStart) {
  TypeText(u"some text that is long enough to scroll the box sideways");
  ASSERT_GT(edit->FirstVisible(), 0);
  events.Changes = 0;

  edit->SetText(u"abc");
  EXPECT_EQ(events.Changes, 1);
  EXPECT_EQ(edit->SelStart(), 0);
  EXPECT_EQ(edit->SelLength(), 0);
  EXPECT_EQ(edit->FirstVisible(), 0);
  edit->SetText(u"abc");
  EXPECT_EQ(events.Changes, 1);

  String read;
  // WM_GETTEXT returns the length (3) and writes the text through the String pointer passed in
  // lParam.
  EXPECT_EQ(edit->Perform(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&read)), 3);
  EXPECT_EQ(read, u"abc");
  String written = u"xyz";
  edit->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&written));
  EXPECT_EQ(edit->Text(), u"xyz");
  EXPECT_EQ(events.Changes, 2);
}

// After SetSelText the caret sits at 6 + 5 = 11. Two Shift+Left from there leave the anchor at 11
// and the caret at 9, so SelStart is 9 and SelLength is 2.
TEST_F(Edit, SelectionPropertiesFromCode) {
  edit->SetText(u"hello world");
  edit->SetSelStart(6);
  edit->SetSelLength(5);
  EXPECT_EQ(edit->SelText(), u"world");
  events.Changes = 0;
  edit->SetSelText(u"there");
  EXPECT_EQ(edit->Text(), u"hello there");
  EXPECT_EQ(edit->SelStart(), 11);
  EXPECT_EQ(events.Changes, 1);
  // Shift+Left twice from the end: the selection runs backwards; SelStart reads its smaller end.
  Key(VK_LEFT, {ssShift});
  Key(VK_LEFT, {ssShift});
  EXPECT_EQ(edit->SelStart(), 9);
  EXPECT_EQ(edit->SelLength(), 2);
  edit->SelectAll();
  EXPECT_EQ(edit->SelLength(), 11);
}

// OnChange fires once per typed character, 11 in all. Home, Ctrl+Right to 6 and Shift+End select
// "world", and X replaces it. Backspace, Home and Delete then leave "ello ". Return, Escape and
// Tab change nothing.
TEST_F(Edit, TypingAndTheEditingKeys) {
  TypeText(u"hello world");
  EXPECT_EQ(edit->Text(), u"hello world");
  EXPECT_EQ(events.Changes, 11);
  Key(VK_HOME);
  Key(VK_RIGHT, {ssCtrl});
  Key(VK_END, {ssShift});
  TypeText(u"X");
  EXPECT_EQ(edit->Text(), u"hello X");
  Key(VK_BACK);
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(edit->Text(), u"ello ");
  int changes = events.Changes;
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  Key(VK_TAB);
  EXPECT_EQ(edit->Text(), u"ello ");
  EXPECT_EQ(events.Changes, changes);
}

TEST_F(Edit, TheKeyPathLetsHandlersStopTheKeyOrTheCharacter) {
  TypeText(u"abc");
  events.Log.clear();
  // A swallowed Backspace key-down still delivers its character, which deletes.
  events.ZeroKey = VK_BACK;
  Key(VK_BACK);
  EXPECT_EQ(edit->Text(), u"ab");
  // A swallowed Left key-down does not move the caret.
  events.ZeroKey = VK_LEFT;
  Key(VK_LEFT);
  TypeText(u"c");
  EXPECT_EQ(edit->Text(), u"abc");
  // A swallowed character is not inserted; Delete has no character at all.
  events.ZeroKey = 0;
  events.ZeroChar = u'z';
  TypeText(u"z");
  EXPECT_EQ(edit->Text(), u"abc");
  events.Log.clear();
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(edit->Text(), u"bc");
  // 36 and 46 are VK_HOME and VK_DELETE. No "char" entries follow, because neither key produces a
  // character.
  std::vector<std::string> expected = {"down 36", "down 46"};
  EXPECT_EQ(events.Log, expected);
}

// The text is four code units with the caret at 4. Left goes to 3, then over the pair to 1.
// Shift+Right selects both halves, Right moves to 3, and Backspace removes the whole pair.
TEST_F(Edit, ASurrogatePairIsOneCharacterForTheUserAndTwoCodeUnitsForCode) {
  events.Log.clear();
  TypeText(u"a" + kPair + u"b");
  EXPECT_EQ(edit->Text(), u"a" + kPair + u"b");
  // The character path sees each code unit.
  EXPECT_NE(std::find(events.Log.begin(), events.Log.end(), "char 55357"), events.Log.end());
  EXPECT_NE(std::find(events.Log.begin(), events.Log.end(), "char 56832"), events.Log.end());
  Key(VK_LEFT);
  Key(VK_LEFT);
  EXPECT_EQ(edit->SelStart(), 1);
  Key(VK_RIGHT, {ssShift});
  EXPECT_EQ(edit->SelLength(), 2);
  Key(VK_RIGHT);
  Key(VK_BACK);
  EXPECT_EQ(edit->Text(), u"ab");
  // An input-method commit of a pair, code unit by code unit, also goes in whole.
  window->ImeCommit(kPair);
  EXPECT_EQ(edit->Text(), u"a" + kPair + u"b");
}

// Ctrl+A then Ctrl+C copies everything. The paste at End doubles the text. The first Ctrl+Z undoes
// the paste and the second redoes it. Ctrl+X on positions 0..5 cuts "copy ".
TEST_F(Edit, ClipboardKeysAndOneLevelOfUndo) {
  TypeText(u"copy me");
  Key('A', {ssCtrl});
  Key('C', {ssCtrl});
  EXPECT_EQ(headless->Clipboard, u"copy me");
  Key(VK_END);
  Key('V', {ssCtrl});
  EXPECT_EQ(edit->Text(), u"copy mecopy me");
  Key('Z', {ssCtrl});
  EXPECT_EQ(edit->Text(), u"copy me");
  Key('Z', {ssCtrl});  // the second undo redoes
  EXPECT_EQ(edit->Text(), u"copy mecopy me");
  edit->SetSelStart(0);
  edit->SetSelLength(5);
  Key('X', {ssCtrl});
  EXPECT_EQ(headless->Clipboard, u"copy ");
  EXPECT_EQ(edit->Text(), u"mecopy me");
  // Shift+Insert pastes, Ctrl+Insert copies, Shift+Delete cuts.
  edit->SelectAll();
  Key(VK_INSERT, {ssCtrl});
  EXPECT_EQ(headless->Clipboard, u"mecopy me");
  Key(VK_DELETE, {ssShift});
  EXPECT_EQ(edit->Text(), u"");
  Key(VK_INSERT, {ssShift});
  EXPECT_EQ(edit->Text(), u"mecopy me");
}

// Shift+Left selects the final "u". The menu has 8 items, and the two with empty captions are
// separators. That puts Undo at 0, Cut 2, Copy 3, Paste 4, Delete 5 and Select All 7, so choice 5
// leaves "men".
TEST_F(Edit, RightClickMenuOffersWhatFitsAndCarriesItOut) {
  TypeText(u"menu");
  headless->Clipboard = u"pasted";
  Key(VK_LEFT, {ssShift});
  headless->NextMenuChoice = 5;  // Delete
  TPoint p = At(1);
  window->Click(p.X, p.Y, mbRight);
  ASSERT_EQ(headless->Menus.size(), 1u);
  const auto& items = headless->Menus[0];
  ASSERT_EQ(items.size(), 8u);
  std::vector<bool> enabled;
  for (const auto& i : items)
    if (!i.Caption.empty()) enabled.push_back(i.Enabled);
  // Undo, Cut, Copy, Paste, Delete, Select All
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, true, true, true}));
  EXPECT_EQ(edit->Text(), u"men");

  headless->NextMenuChoice = 7;  // Select All
  window->Click(p.X, p.Y, mbRight);
  EXPECT_EQ(edit->SelLength(), 3);
  headless->NextMenuChoice = 4;  // Paste
  window->Click(p.X, p.Y, mbRight);
  EXPECT_EQ(edit->Text(), u"pasted");

  // Read-only and masked: nothing to cut, copy, paste or delete.
  edit->SetReadOnly(true);
  // Read-only together with a password character is expected to disable all six entries, Undo and
  // Select All included.
  edit->SetPasswordChar(u'*');
  edit->SelectAll();
  window->Click(p.X, p.Y, mbRight);
  enabled.clear();
  for (const auto& i : headless->Menus.back())
    if (!i.Caption.empty()) enabled.push_back(i.Enabled);
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, false, false}));
}

// Clicking at position 6 places the caret with nothing selected. Dragging from 1 to 4 holds the
// mouse capture until the button is released and selects "lph". A double-click at 8 selects the
// word "beta".
TEST_F(Edit, MouseClickDragAndDoubleClick) {
  edit->SetText(u"alpha beta gamma");
  TPoint p = At(6);
  window->Click(p.X, p.Y);
  EXPECT_EQ(edit->SelStart(), 6);
  EXPECT_EQ(edit->SelLength(), 0);

  TPoint from = At(1), to = At(4);
  window->MouseDown(from.X, from.Y);
  EXPECT_EQ(GetCaptureControl(), edit);
  window->MouseMove(to.X, to.Y, {ssLeft});
  window->MouseUp(to.X, to.Y);
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_EQ(edit->SelText(), u"lph");

  TPoint word = At(8);
  window->DoubleClick(word.X, word.Y);
  EXPECT_EQ(edit->SelText(), u"beta");

  // Dragging past the right edge scrolls the text and selects on.
  edit->SetText(u"a long line of text that does not fit into the box at all, not even nearly");
  window->MouseDown(At(0).X, At(0).Y);
  TPoint outside = edit->ClientToForm({edit->ClientWidth() + 20, 5});
  // Repeated moves at the same point beyond the right edge are expected to scroll until the whole
  // text is selected.
  for (int i = 0; i < 80; ++i) window->MouseMove(outside.X, outside.Y, {ssLeft});
  window->MouseUp(outside.X, outside.Y);
  EXPECT_GT(edit->FirstVisible(), 0);
  EXPECT_EQ(edit->SelLength(), edit->Text().size());
}

// While typing past the box's width, the caret rectangle must stay within 0..ClientWidth. Home
// must restore both scroll position and caret to where they were in the empty box.
TEST_F(Edit, TheCaretStaysInViewAsTheTextScrolls) {
  const TRect empty = edit->CaretRect();
  TypeText(u"The quick brown fox jumps over the lazy dog, twice over");
  TRect caret = edit->CaretRect();
  EXPECT_GT(edit->FirstVisible(), 0);
  EXPECT_GE(caret.Left, 0);
  EXPECT_LT(caret.Right, edit->ClientWidth());
  Key(VK_HOME);
  EXPECT_EQ(edit->FirstVisible(), 0);
  EXPECT_EQ(edit->CaretRect(), empty);
  Key(VK_END);
  caret = edit->CaretRect();
  EXPECT_LT(caret.Right, edit->ClientWidth());
  EXPECT_GT(caret.Left, edit->ClientWidth() / 2);
}

// The blink toggles every CaretBlinkMs. After CaretIdleStopMs without input the timer stops and
// the caret is left shown, and new input restarts the blink. Losing focus hides the caret and
// stops the timer.
TEST_F(Edit, CaretBlinksWhileFocusedAndStopsWhenIdle) {
  TypeText(u"x");
  EXPECT_TRUE(edit->CaretBlinking());
  EXPECT_TRUE(edit->CaretShowing());
  headless->AdvanceClock(TCustomEdit::CaretBlinkMs);
  EXPECT_FALSE(edit->CaretShowing());
  headless->AdvanceClock(TCustomEdit::CaretBlinkMs);
  EXPECT_TRUE(edit->CaretShowing());
  // Long without input: shown, and no timer left.
  headless->AdvanceClock(TCustomEdit::CaretIdleStopMs + TCustomEdit::CaretBlinkMs);
  EXPECT_FALSE(edit->CaretBlinking());
  EXPECT_TRUE(edit->CaretShowing());
  TypeText(u"y");
  EXPECT_TRUE(edit->CaretBlinking());
  // Without the focus, no caret and no timer.
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetBounds(10, 50, 50, 21);
  other->SetFocus();
  headless->RunToIdle();
  EXPECT_FALSE(edit->CaretBlinking());
  EXPECT_FALSE(edit->CaretShowing());
  EXPECT_TRUE(other->CaretBlinking());
}

// The ES_NUMBER bit changed through SetWindowLongW takes effect at once. The typed 'a' is refused
// with one beep. The pasted "3-4" keeps "34" and beeps once more. "abc" is refused whole. Clearing
// the bit lets letters in again.
TEST_F(Edit, NumberStyleIsReadAndChangedAtOnceAndRefusesWithABeep) {
  HWND h = edit->Handle();
  EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & LongInt(ES_NUMBER), 0);
  SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) | LongInt(ES_NUMBER));
  TypeText(u"1a2");
  EXPECT_EQ(edit->Text(), u"12");
  EXPECT_EQ(headless->Beeps, 1);
  headless->Clipboard = u"3-4";
  Key('V', {ssCtrl});
  EXPECT_EQ(edit->Text(), u"1234");
  EXPECT_EQ(headless->Beeps, 2);
  headless->Clipboard = u"abc";
  Key('V', {ssCtrl});
  EXPECT_EQ(edit->Text(), u"1234");
  SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) & ~LongInt(ES_NUMBER));
  TypeText(u"x");
  EXPECT_EQ(edit->Text(), u"1234x");
}

// A subclass that decides the style at creation, as a digits-only box would.
class TNumberEdit : public TEdit {
 public:
  using TEdit::TEdit;

 protected:
  // Takes the base's parameters first, so base bits such as ES_AUTOHSCROLL stay, then adds
  // ES_NUMBER.
  void CreateParams(TCreateParams& Params) override {
    TEdit::CreateParams(Params);
    Params.Style |= ES_NUMBER;
  }
};

// The handle does not exist until the control gets a parent. The style set in CreateParams is
// already in place when SetParent creates it.
TEST_F(Edit, CreateParamsDecidesTheStyleAtCreation) {
  auto* number = new TNumberEdit(form);
  EXPECT_FALSE(number->HandleAllocated());
  number->SetBounds(10, 50, 80, 21);
  number->SetParent(form);
  ASSERT_TRUE(number->HandleAllocated());
  EXPECT_NE(GetWindowLongW(number->Handle(), GWL_STYLE) & LongInt(ES_NUMBER), 0);
  EXPECT_NE(GetWindowLongW(number->Handle(), GWL_STYLE) & LongInt(ES_AUTOHSCROLL), 0);
  number->SetFocus();
  TypeText(u"4b2");
  EXPECT_EQ(number->Text(), u"42");
}

TEST_F(Edit, MaxLengthReadOnlyAndPasswordChar) {
  edit->SetMaxLength(5);
  TypeText(u"abcdefg");
  EXPECT_EQ(edit->Text(), u"abcde");
  EXPECT_GE(headless->Beeps, 1);
  edit->SetText(u"code may write more");  // the limit binds the user only
  EXPECT_EQ(edit->Text(), u"code may write more");

  edit->SetMaxLength(0);
  edit->SetReadOnly(true);
  int beeps = headless->Beeps;
  TypeText(u"x");
  Key(VK_BACK);
  EXPECT_EQ(edit->Text(), u"code may write more");
  // Two beeps: one for the refused character, one for the refused Backspace.
  EXPECT_EQ(headless->Beeps, beeps + 2);
  edit->SelectAll();
  Key('C', {ssCtrl});  // copying still works
  EXPECT_EQ(headless->Clipboard, u"code may write more");

  edit->SetReadOnly(false);
  edit->SetPasswordChar(u'*');
  headless->Clipboard = u"";
  Key('C', {ssCtrl});  // a masked text is never copied
  EXPECT_EQ(headless->Clipboard, u"");
}

// The client area's pixels of a row through the text.
std::vector<TColor> TextRow(headless::THeadlessWindow* window, TEdit* e, int y) {
  // Converts the client origin to form coordinates, then samples one row across the full client
  // width.
  std::vector<TColor> row;
  TPoint o = e->ClientToForm({0, 0});
  for (int x = 0; x < e->ClientWidth(); ++x) row.push_back(window->Pixel(o.X + x, o.Y + y));
  return row;
}

// A plain edit showing a literal "***" must paint exactly like the masked "abc". The focus is
// cleared so neither box draws a caret. The inked check rules out two blank boxes matching.
TEST_F(Edit, PasswordCharShowsMaskedText) {
  auto* plain = new TEdit(form);
  plain->SetBounds(10, 50, 120, 21);
  plain->SetParent(form);
  plain->SetText(u"***");
  edit->SetText(u"abc");
  edit->SetPasswordChar(u'*');
  form->SetActiveControl(nullptr);  // no caret in either
  headless->RunToIdle();
  bool same = true, inked = false;
  for (int y = 0; y < edit->ClientHeight(); ++y) {
    auto a = TextRow(window, edit, y), b = TextRow(window, plain, y);
    same = same && a == b;
    for (TColor c : a) inked = inked || c != clWhite;
  }
  EXPECT_TRUE(inked);
  EXPECT_TRUE(same);
  EXPECT_EQ(edit->Text(), u"abc");
}

// The selection colours appear only while the edit has focus. After focus leaves, the red text
// remains and a point near the right edge shows the clWindow background.
TEST_F(Edit, PaintsBackgroundTextAndSelectionOnlyWhileFocused) {
  edit->SetText(u"HHHH");
  edit->Font()->SetColor(clRed);
  edit->SelectAll();
  headless->RunToIdle();
  auto has = [&](TColor c) {
    for (int y = 0; y < edit->ClientHeight(); ++y)
      for (TColor p : TextRow(window, edit, y))
        if (p == c) return true;
    return false;
  };
  EXPECT_TRUE(has(ColorToRGB(clHighlight)));
  EXPECT_TRUE(has(ColorToRGB(clHighlightText)));
  form->SetActiveControl(nullptr);
  headless->RunToIdle();
  EXPECT_FALSE(has(ColorToRGB(clHighlight)));
  EXPECT_TRUE(has(clRed));
  EXPECT_EQ(window->Pixel(edit->ClientToForm({0, 0}).X + edit->ClientWidth() - 2, edit->ClientToForm({0, 0}).Y + 2),
            ColorToRGB(clWindow));
}

// The client area shrinks by the frame on each side: 2 pixels for a 3D single border (116x17), 1
// for a flat one, and 0 for none. The pixel (10, 12) lies in the edit's left column, so it shows
// the outermost frame colour.
TEST_F(Edit, FrameDependsOnBorderStyleAndCtl3D) {
  struct Case {
    TBorderStyle border;
    bool ctl3D;
    int inset;
    TColor outer;
  } const cases[] = {
      {bsSingle, true, 2, ColorToRGB(clBtnShadow)},
      {bsSingle, false, 1, ColorToRGB(clWindowFrame)},
      {bsNone, true, 0, ColorToRGB(clWindow)},
  };
  for (const Case& c : cases) {
    edit->SetBorderStyle(c.border);
    edit->SetCtl3D(c.ctl3D);
    headless->RunToIdle();
    EXPECT_EQ(edit->ClientRect(), Rect(0, 0, 120 - 2 * c.inset, 21 - 2 * c.inset)) << c.inset;
    EXPECT_EQ(window->Pixel(10, 12), c.outer) << c.inset;
  }
  // Setting Ctl3D directly cleared ParentCtl3D. Turning ParentCtl3D back on takes the form's
  // value, which is true here.
  EXPECT_FALSE(edit->ParentCtl3D());
  edit->SetParentCtl3D(true);
  EXPECT_TRUE(edit->Ctl3D());
}

// The preedit shifts the caret right of its own text without touching Text. An empty preedit puts
// the caret back where it was.
TEST_F(Edit, InputMethodPreeditShowsAtTheCaretAndTheCommitComesAsCharacters) {
  // In an empty box too.
  const TRect empty = edit->CaretRect();
  window->ImePreedit(u"zhong", 5);
  EXPECT_GT(edit->CaretRect().Left, empty.Left + 10);
  window->ImePreedit(u"", 0);
  EXPECT_EQ(edit->CaretRect(), empty);

  TypeText(u"ab");
  TRect before = edit->CaretRect();
  window->ImePreedit(u"zhong", 5);
  EXPECT_EQ(edit->PreeditText(), u"zhong");
  TRect during = edit->CaretRect();
  EXPECT_GT(during.Left, before.Left + 10);
  // The candidate window goes to the caret, in the window's client coordinates.
  TRect reported = window->Sink()->ImeCaretRect();
  TPoint o = edit->ClientToForm({0, 0});
  EXPECT_EQ(reported, during.Offset(o.X, o.Y));
  EXPECT_EQ(edit->Text(), u"ab");

  events.Log.clear();
  window->ImePreedit(u"", 0);
  window->ImeCommit(u"中文");
  EXPECT_EQ(edit->Text(), u"ab中文");
  std::vector<std::string> expected = {"char 20013", "char 25991"};
  EXPECT_EQ(events.Log, expected);
}

// With AutoSelect on, gaining focus selects all five characters. With it off, the caret set from
// code stays and nothing is selected.
TEST_F(Edit, AutoSelectSelectsAllWhenTheFocusComesIn) {
  auto* other = new TEdit(form);
  other->SetBounds(10, 50, 50, 21);
  other->SetParent(form);
  edit->SetText(u"whole");
  other->SetFocus();
  edit->SetFocus();
  EXPECT_EQ(edit->SelLength(), 5);
  edit->SetAutoSelect(false);
  other->SetFocus();
  edit->SetSelStart(2);
  edit->SetFocus();
  EXPECT_EQ(edit->SelLength(), 0);
}

// In the paste, \x01 and \x1b are dropped, the tab becomes a space, and the lone halves are kept,
// giving 6 code units. The two lone halves sent as key-downs bring the total to 8.
TEST_F(Edit, BadInputNeverCrashesAndTheBoxStaysResponsive) {
  // Control characters and lone surrogates pasted, typed and painted.
  headless->Clipboard = String(u"a\x01\x1b\tb") + Char(0xD800) + u"c" + Char(0xDC00);
  Key('V', {ssCtrl});
  EXPECT_EQ(edit->Text(), String(u"a b") + Char(0xD800) + u"c" + Char(0xDC00));
  window->KeyDown(0, String(1, Char(0xDC00)));
  window->KeyDown(0, String(1, Char(0xD800)));
  window->KeyDown(VK_LEFT);  // a lone high half is kept once another key comes
  headless->RunToIdle();
  EXPECT_EQ(edit->Text().size(), 8u);
  // This is a code write of a line break, DEL and a lone high half. The test only needs the
  // following paint to complete.
  edit->SetText(String(u"line\r\nbreak\x7f") + Char(0xDBFF));
  headless->RunToIdle();

  // A megabyte pasted: taken whole, still editable and painted (its speed is a benchmark's).
  String big(1 << 20, u'x');
  headless->Clipboard = big;
  edit->SelectAll();
  // Typing over the select-all leaves "end", then "start" goes before it. Shift+End and Backspace
  // remove "end", leaving "start". The last paste stops at the line break at 700000, so 700000
  // units join the 5.
  Key('V', {ssCtrl});
  EXPECT_EQ(edit->Text().size(), size_t(1) << 20);
  TypeText(u"end");
  Key(VK_HOME);
  TypeText(u"start");
  Key(VK_END, {ssShift});
  Key(VK_BACK);
  EXPECT_EQ(edit->Text(), u"start");

  big[700000] = u'\n';
  headless->Clipboard = big;
  Key('V', {ssCtrl});
  EXPECT_EQ(edit->Text().size(), 5u + 700000u);
}

// ---------------------------------------------------------------- TLabel

using Label = FormFixture;

// The label grows from its 5x5 bounds while Left and Top stay put. With AutoSize off, a shorter
// caption keeps the wider size.
TEST_F(Label, AutoSizeFollowsTheCaptionKeepingLeftAndTop) {
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(17, 10, 5, 5);
  label->SetCaption(u"Velbrook");
  int width = label->Width();
  EXPECT_GT(width, 20);
  EXPECT_EQ(label->Left(), 17);
  EXPECT_EQ(label->Top(), 10);
  label->SetCaption(u"Velbrook Velbrook");
  EXPECT_GT(label->Width(), width + 20);
  int height = label->Height();
  label->Font()->SetHeight(-24);
  EXPECT_GT(label->Height(), height);
  label->SetAutoSize(false);
  label->SetCaption(u"V");
  EXPECT_GT(label->Width(), width);
  // "&&" draws one ampersand; without ShowAccelChar it draws two.
  label->SetAutoSize(true);
  label->SetCaption(u"A&&B");
  int prefixed = label->Width();
  label->SetShowAccelChar(false);
  EXPECT_GT(label->Width(), prefixed);
}

// A reference label built in code with the same font and caption must have the same size. This
// shows the description's Width = 3 and Height = 3 were replaced by autosizing once loading
// finished.
TEST_F(Label, FormDescriptionSizesTheLabelOnceLoaded) {
  RegisterPlatformClasses();
  ReadComponentText(form, R"(
object Fm: TForm
  object lbTitle: TLabel
    Left = 17
    Top = 10
    Width = 3
    Height = 3
    AutoSize = True
    Caption = 'Velbrook'
    Font.Height = -20
    Font.Style = [fsBold]
    Transparent = True
  end
end
)",
                    u"label.vfm");
  auto* label = dynamic_cast<TLabel*>(form->FindComponent(u"lbTitle"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->Transparent());
  EXPECT_EQ(label->Left(), 17);
  TLabel reference(nullptr);
  reference.Font()->SetHeight(-20);
  reference.Font()->SetStyle({fsBold});
  reference.SetCaption(u"Velbrook");
  EXPECT_EQ(label->Width(), reference.Width());
  EXPECT_EQ(label->Height(), reference.Height());
}

TEST_F(Label, FormValuesOutOfTheirPropertysRangeAreErrorsWithFileAndLine) {
  RegisterPlatformClasses();
  struct {
    const char* Property;
    const char* Message;
  } cases[] = {
      {"Left = 2147483647", "range.vfm:3: lb.Left: value out of range: 2147483647 (-32768 to 32767)"},
      {"Width = -40000", "range.vfm:3: lb.Width: value out of range: -40000 (-32768 to 32767)"},
      {"Font.Height = -2147483648", "range.vfm:3: lb.Font.Height: value out of range: -2147483648 (-32767 to 32767)"},
      {"Font.Size = 30000", "range.vfm:3: lb.Font.Size: value out of range: 30000 (-24575 to 24575)"},
      {"Margins.Left = 99999", "range.vfm:3: lb.Margins.Left: value out of range: 99999 (-32768 to 32767)"},
      {"Tag = - $8000000000000000", "range.vfm:3: integer out of range: -$8000000000000000"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Property);
    auto* target = new TForm(nullptr);
    try {
      ReadComponentText(
          target,
          std::string("object Fm: TForm\n  object lb: TLabel\n    ") + c.Property + "\n    Width = 40\n  end\nend\n",
          u"range.vfm");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), c.Message);
    }
    target->Free();
  }
}

// Each width is set while the caption is empty, then the caption is set again so the label resizes
// within that width. One line's height means no wrap occurred.
TEST_F(Label, LayoutOnExtremeBoundsSaturatesInsteadOfWrapping) {
  TLabel oneLine(nullptr);
  oneLine.SetCaption(u"a few words to wrap");
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetWordWrap(true);
  label->SetCaption(u"a few words to wrap");
  // Wider than text layout counts: 2^22 + 60 pixels would wrap as if 60 pixels wide.
  for (int width : {2000000000, 4194364}) {
    SCOPED_TRACE(width);
    label->SetCaption(u"");
    label->SetBounds(100, 0, width, 20);
    label->SetCaption(u"a few words to wrap");  // sized again within that width
    EXPECT_EQ(label->Height(), oneLine.Height());
  }
  // The right edge saturates at 2147483647 instead of wrapping to a negative value. Repaint must
  // survive such bounds.
  label->SetWidth(2147483647);
  EXPECT_EQ(label->BoundsRect().Right, 2147483647);
  label->SetBounds(2147483647, 2147483647, 50, 50);
  EXPECT_EQ(label->BoundsRect(), Rect(2147483647, 2147483647, 2147483647, 2147483647));
  form->Repaint();
}

// Transparent: within the label's bounds, parent-coloured pixels outnumber ink pixels. Opaque:
// both corners turn white. Outside the label the parent colour shows either way.
TEST_F(Label, TransparentLeavesTheParentAroundItsInkAndOpaqueFillsItsColour) {
  // (The window's own title label is tested as the form description makes it, with the window.)
  const TColor parent = RGB(38, 129, 205), ink = RGB(205, 239, 180);
  form->SetColor(parent);
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(17, 10, 10, 10);
  label->Font()->SetHeight(-12);
  label->Font()->SetStyle({fsBold});
  label->Font()->SetColor(ink);
  label->SetTransparent(true);
  label->SetCaption(u"Label 标签");
  ShowForm();
  int inked = 0, bare = 0;
  for (int y = label->Top(); y < label->Top() + label->Height(); ++y)
    for (int x = label->Left(); x < label->Left() + label->Width(); ++x) {
      if (window->Pixel(x, y) == ink) ++inked;
      if (window->Pixel(x, y) == parent) ++bare;
    }
  EXPECT_GT(inked, 20);
  EXPECT_GT(bare, inked);
  EXPECT_EQ(window->Pixel(label->Left() + label->Width() + 2, label->Top() + 2), parent);

  label->SetTransparent(false);
  label->SetColor(clWhite);
  headless->RunToIdle();
  EXPECT_EQ(window->Pixel(label->Left(), label->Top()), clWhite);
  EXPECT_EQ(window->Pixel(label->Left() + label->Width() - 1, label->Top() + label->Height() - 1), clWhite);
  EXPECT_EQ(window->Pixel(label->Left() + label->Width() + 2, label->Top() + 2), parent);
}

// The point (22, 22) lies inside the label at 20, 20. Hover, click and moving away must log enter,
// click and leave in that order.
TEST_F(Label, MouseEventsComeThroughTheControlPlumbing) {
  struct THandlers : TObject {
    std::vector<std::string> log;
    void Click(TObject*) { log.push_back("click"); }
    void Enter(TObject*) { log.push_back("enter"); }
    void Leave(TObject*) { log.push_back("leave"); }
  } h;
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(20, 20, 5, 5);
  label->SetCaption(u"link");
  label->SetCursor(crHandPoint);
  label->OnClick = MakeMethod<&THandlers::Click>(&h);
  label->OnMouseEnter = MakeMethod<&THandlers::Enter>(&h);
  label->OnMouseLeave = MakeMethod<&THandlers::Leave>(&h);
  ShowForm();
  window->MouseMove(22, 22);
  EXPECT_EQ(window->Cursor, TCursorShape::HandPoint);
  window->Click(22, 22);
  window->MouseMove(150, 140);
  EXPECT_EQ(h.log, (std::vector<std::string>{"enter", "click", "leave"}));
}

}  // namespace
