// The edit window's model without a display: text, caret, selection, undo and input rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/EditModel.h"

using namespace vcl;

namespace {

// "😀" is the pair D83D DE00.
const String kPair = u"\U0001F600";

TEditModel ModelWith(const String& text, int anchor, int caret) {
  TEditModel m;
  m.SetText(text);
  m.SetSelection(anchor, caret);
  return m;
}

}  // namespace

TEST(EditModel, ReplaceClampsOrdersAndLeavesCaretAfterTheNewText) {
  TEditModel m;
  m.SetText(u"hello");
  m.Replace(4, 1, u"XY");  // either order
  EXPECT_EQ(m.Text(), u"hXYo");
  EXPECT_EQ(m.Caret(), 3);
  EXPECT_FALSE(m.HasSelection());
  m.Replace(-5, 99, u"");
  EXPECT_EQ(m.Text(), u"");
  EXPECT_EQ(m.Caret(), 0);
  EXPECT_TRUE(m.CanUndo());
  m.Undo();
  EXPECT_EQ(m.Text(), u"hXYo");
}

TEST(EditModel, SetTextPutsCaretAtZeroAndForgetsUndo) {
  TEditModel m;
  m.InsertTyped(u"abc");
  ASSERT_TRUE(m.CanUndo());
  m.SetText(u"xyz");
  EXPECT_EQ(m.Caret(), 0);
  EXPECT_EQ(m.Anchor(), 0);
  EXPECT_FALSE(m.CanUndo());
  EXPECT_FALSE(m.Undo().Changed);
  EXPECT_EQ(m.Text(), u"xyz");
}

TEST(EditModel, SelectionPropertiesReadTheSmallerEndAndWriteAsThePlatformDoes) {
  TEditModel m = ModelWith(u"abcdef", 5, 2);  // selected backwards
  EXPECT_EQ(m.SelStart(), 2);
  EXPECT_EQ(m.SelLength(), 3);
  EXPECT_EQ(m.SelText(), u"cde");

  m.SetSelLength(2);  // keeps the start
  EXPECT_EQ(m.SelStart(), 2);
  EXPECT_EQ(m.SelText(), u"cd");
  m.SetSelLength(100);
  EXPECT_EQ(m.SelText(), u"cdef");

  m.SetSelStart(4);  // caret there, nothing selected
  EXPECT_EQ(m.SelStart(), 4);
  EXPECT_EQ(m.SelLength(), 0);
  m.SetSelStart(-3);
  EXPECT_EQ(m.SelStart(), 0);
  m.SetSelStart(60);
  EXPECT_EQ(m.SelStart(), 6);

  m.SetSelection(1, 3);
  m.SetSelText(u"ZZZZ");
  EXPECT_EQ(m.Text(), u"aZZZZdef");
  EXPECT_EQ(m.Caret(), 5);
  EXPECT_FALSE(m.HasSelection());

  m.SelectAll();
  EXPECT_EQ(m.SelStart(), 0);
  EXPECT_EQ(m.SelLength(), 8);
}

TEST(EditModel, CaretMoves) {
  // "ab cd,ef  gh" with positions 0..12
  const String text = u"ab cd,ef  gh";
  struct Case {
    const char* name;
    int anchor, caret;
    std::function<void(TEditModel&)> act;
    int wantAnchor, wantCaret;
  };
  const Case cases[] = {
      {"left", 4, 4, [](TEditModel& m) { m.MoveLeft(false, false); }, 3, 3},
      {"left at start", 0, 0, [](TEditModel& m) { m.MoveLeft(false, false); }, 0, 0},
      {"right at end", 12, 12, [](TEditModel& m) { m.MoveRight(false, false); }, 12, 12},
      {"left collapses to start", 2, 6, [](TEditModel& m) { m.MoveLeft(false, false); }, 2, 2},
      {"right collapses to end", 6, 2, [](TEditModel& m) { m.MoveRight(false, false); }, 6, 6},
      {"shift+left extends", 4, 4, [](TEditModel& m) { m.MoveLeft(true, false); }, 4, 3},
      {"shift+right shrinks", 6, 2, [](TEditModel& m) { m.MoveRight(true, false); }, 6, 3},
      {"shift+home", 4, 4, [](TEditModel& m) { m.MoveHome(true); }, 4, 0},
      {"end", 1, 1, [](TEditModel& m) { m.MoveEnd(false); }, 12, 12},
      {"ctrl+right to next word", 0, 0, [](TEditModel& m) { m.MoveRight(false, true); }, 3, 3},
      {"ctrl+right stops at punctuation", 3, 3, [](TEditModel& m) { m.MoveRight(false, true); }, 5, 5},
      {"ctrl+right skips two spaces", 6, 6, [](TEditModel& m) { m.MoveRight(false, true); }, 10, 10},
      {"ctrl+left to word start", 12, 12, [](TEditModel& m) { m.MoveLeft(false, true); }, 10, 10},
      {"ctrl+left over spaces", 10, 10, [](TEditModel& m) { m.MoveLeft(false, true); }, 6, 6},
      {"ctrl+shift+left", 5, 5, [](TEditModel& m) { m.MoveLeft(true, true); }, 5, 3},
      {"click", 2, 6, [](TEditModel& m) { m.MoveTo(9, false); }, 9, 9},
      {"drag", 2, 2, [](TEditModel& m) { m.MoveTo(7, true); }, 2, 7},
  };
  for (const Case& c : cases) {
    TEditModel m = ModelWith(text, c.anchor, c.caret);
    c.act(m);
    EXPECT_EQ(m.Anchor(), c.wantAnchor) << c.name;
    EXPECT_EQ(m.Caret(), c.wantCaret) << c.name;
  }
}

TEST(EditModel, SurrogatePairIsNeverSplitByTheUser) {
  const String text = u"a" + kPair + u"b";  // a=0, pair=1..2, b=3
  TEditModel m = ModelWith(text, 1, 1);
  m.MoveRight(false, false);
  EXPECT_EQ(m.Caret(), 3);
  m.MoveLeft(false, false);
  EXPECT_EQ(m.Caret(), 1);
  m.MoveRight(true, false);
  EXPECT_EQ(m.SelText(), kPair);

  m.MoveTo(2, false);  // a click between the halves lands before the pair
  EXPECT_EQ(m.Caret(), 1);

  m = ModelWith(text, 3, 3);
  m.Backspace();
  EXPECT_EQ(m.Text(), u"ab");
  EXPECT_EQ(m.Caret(), 1);

  m = ModelWith(text, 1, 1);
  m.DeleteForward();
  EXPECT_EQ(m.Text(), u"ab");

  // Code may put the caret between the halves; the user's deletion still takes the whole pair.
  m = ModelWith(text, 2, 2);
  m.Backspace();
  EXPECT_EQ(m.Text(), u"ab");
  m = ModelWith(text, 2, 2);
  m.DeleteForward();
  EXPECT_EQ(m.Text(), u"ab");
  // A selection ending inside the pair is widened when typed over.
  m = ModelWith(text, 0, 2);
  m.InsertTyped(u"x");
  EXPECT_EQ(m.Text(), u"xb");
}

TEST(EditModel, LoneSurrogatesAreKeptAndActAsOneCharacter) {
  const String lone = String(u"a") + Char(0xDC00) + Char(0xD800) + u"b";
  TEditModel m;
  EXPECT_TRUE(m.Paste(lone).Changed);
  EXPECT_EQ(m.Text(), lone);
  m.MoveLeft(false, false);
  m.MoveLeft(false, false);
  EXPECT_EQ(m.Caret(), 2);  // the reversed halves are two characters
  m.Backspace();
  EXPECT_EQ(m.Text(), String(u"a") + Char(0xD800) + u"b");
  m.MoveEnd(false);
  m.MoveLeft(true, false);
  m.MoveLeft(true, false);
  EXPECT_EQ(m.SelLength(), 2);
  m.DeleteSelection();
  EXPECT_EQ(m.Text(), u"a");
}

TEST(EditModel, MaxLengthCutsInputWithoutSplittingAPair) {
  TEditModel m;
  m.SetMaxLength(4);
  EXPECT_FALSE(m.InsertTyped(u"abc").Refused);
  TEditResult r = m.InsertTyped(u"de");
  EXPECT_TRUE(r.Changed);
  EXPECT_TRUE(r.Refused);
  EXPECT_EQ(m.Text(), u"abcd");
  r = m.InsertTyped(u"e");
  EXPECT_FALSE(r.Changed);
  EXPECT_TRUE(r.Refused);

  // Replacing a selection frees its room first.
  m.SetSelection(1, 3);
  EXPECT_FALSE(m.Paste(u"XY").Refused);
  EXPECT_EQ(m.Text(), u"aXYd");

  // The cut falls between the halves of a pair: the whole pair stays out, and input refused
  // as a whole leaves the selection in place.
  m.SetSelection(1, 2);
  r = m.Paste(kPair);
  EXPECT_EQ(m.Text(), u"aXYd");
  EXPECT_EQ(m.SelText(), u"X");
  EXPECT_TRUE(r.Refused);
  m.SetSelection(1, 3);
  m.Paste(u"Z" + kPair + kPair);
  EXPECT_EQ(m.Text(), u"aZd");

  // Code writes are not limited.
  m.SetText(u"longer than four");
  EXPECT_EQ(m.Length(), 16);
}

TEST(EditModel, NumbersOnlyRefusesAnythingButDigits) {
  TEditModel m;
  m.SetNumbersOnly(true);
  struct Case {
    const char16_t* input;
    bool paste;
    const char16_t* want;
    bool refused;
  } const cases[] = {
      {u"7", false, u"7", false},    {u"x", false, u"", true},  {u"\uFF11", false, u"", true},
      {u"12a3", true, u"123", true}, {u"abc", true, u"", true}, {u"0042", true, u"0042", false},
      {u"4\n5", true, u"4", false},
  };
  for (const Case& c : cases) {
    m.SetText(u"");
    TEditResult r = c.paste ? m.Paste(c.input) : m.InsertTyped(c.input);
    EXPECT_EQ(m.Text(), String(c.want)) << std::string(StringToUtf8(c.input));
    EXPECT_EQ(r.Refused, c.refused) << std::string(StringToUtf8(c.input));
  }
}

TEST(EditModel, ReadOnlyRefusesEveryChangeButLetsTheCaretMove) {
  TEditModel m = ModelWith(u"abc", 1, 1);
  m.SetReadOnly(true);
  EXPECT_TRUE(m.InsertTyped(u"x").Refused);
  EXPECT_TRUE(m.Paste(u"x").Refused);
  EXPECT_TRUE(m.Backspace().Refused);
  EXPECT_TRUE(m.DeleteForward().Refused);
  EXPECT_TRUE(m.Undo().Refused);
  m.SelectAll();
  EXPECT_TRUE(m.DeleteSelection().Refused);
  EXPECT_EQ(m.Text(), u"abc");
  m.MoveLeft(false, false);
  EXPECT_EQ(m.Caret(), 0);
}

TEST(EditModel, PastedTextStopsAtTheFirstLineBreakAndDropsControlCharacters) {
  struct Case {
    String input;
    const char16_t* want;
  } const cases[] = {
      {u"one\r\ntwo", u"[one]"},
      {u"line\n", u"[line]"},
      {u"\nafter", u"[]"},
      {u"a\u2028b", u"[a]"},
      {u"a\tb", u"[a b]"},
      {u"a\x01\x1b\x7f"
       u"b",
       u"[ab]"},
      {u"\u4e2d\u6587", u"[\u4e2d\u6587]"},
      // Clipboard text as the UTF-8 edge hands it over: a NUL goes like any control character,
      // a replaced ill-formed byte stays.
      {String(u"before\0after\uFFFD!\nnext", 19), u"[beforeafter\uFFFD!]"},
  };
  // Pasted between the brackets of "[]".
  for (const Case& c : cases) {
    TEditModel m = ModelWith(u"[]", 1, 1);
    m.Paste(c.input);
    EXPECT_EQ(m.Text(), c.want) << StringToUtf8(c.input);
  }
  // Typed control characters go nowhere either.
  TEditModel m;
  EXPECT_FALSE(m.InsertTyped(u"\r").Changed);
  EXPECT_FALSE(m.InsertTyped(u"\x08").Changed);
  EXPECT_EQ(m.Text(), u"");
}

TEST(EditModel, UndoIsOneLevelAndASecondUndoRedoes) {
  TEditModel m;
  for (Char c : String(u"abc")) m.InsertTyped(String(1, c));
  m.Undo();  // the typing run is one step
  EXPECT_EQ(m.Text(), u"");
  m.Undo();  // redo, the text put back selected
  EXPECT_EQ(m.Text(), u"abc");
  EXPECT_EQ(m.SelText(), u"abc");

  // A caret move ends the run: only the typing after it is undone.
  m.MoveEnd(false);
  m.InsertTyped(u"d");
  m.MoveLeft(false, false);
  m.InsertTyped(u"e");
  m.Undo();
  EXPECT_EQ(m.Text(), u"abcd");

  // A run of Backspaces is one step; so is a run of Deletes.
  m.SetText(u"hello world");
  m.MoveEnd(false);
  for (int i = 0; i < 5; ++i) m.Backspace();
  EXPECT_EQ(m.Text(), u"hello ");
  m.Undo();
  EXPECT_EQ(m.Text(), u"hello world");
  EXPECT_EQ(m.SelText(), u"world");
  m.SetSelStart(0);
  for (int i = 0; i < 6; ++i) m.DeleteForward();
  m.Undo();
  EXPECT_EQ(m.Text(), u"hello world");

  // Typing over a selection undoes to the selected text.
  m.SetSelection(0, 5);
  m.InsertTyped(u"H");
  m.InsertTyped(u"i");
  EXPECT_EQ(m.Text(), u"Hi world");
  m.Undo();
  EXPECT_EQ(m.Text(), u"hello world");
  m.Undo();
  EXPECT_EQ(m.Text(), u"Hi world");

  // Code's selection replacement leaves nothing to undo.
  m.SetSelText(u"!");
  EXPECT_FALSE(m.CanUndo());
}

TEST(EditModel, WordAtADoubleClick) {
  const String text = u"foo  bar,baz \u4e2d\u6587" + kPair;
  // f0 o1 o2 _3 _4 b5 a6 r7 ,8 b9 a10 z11 _12 中13 文14 pair15-16 end17
  struct Case {
    int pos;
    TEditModel::TRange want;
  } const cases[] = {
      {0, {0, 3}}, {2, {0, 3}},  {3, {0, 3}},    {4, {3, 5}},    {6, {5, 8}},
      {8, {8, 9}}, {9, {9, 12}}, {13, {13, 17}}, {16, {13, 17}}, {17, {13, 17}},
  };
  TEditModel m = ModelWith(text, 0, 0);
  for (const Case& c : cases) EXPECT_EQ(m.WordAt(c.pos), c.want) << "at " << c.pos;
  m.SelectWordAt(6);
  EXPECT_EQ(m.SelText(), u"bar");
  EXPECT_EQ(m.Caret(), 8);
  EXPECT_EQ(TEditModel().WordAt(0), TEditModel::TRange());
}

TEST(EditModel, MegabytePasteKeepsWhatFitsAndStaysEditable) {
  String big(1 << 20, u'x');
  big[1000] = u'\n';  // everything after the first line break stays out
  TEditModel m;
  m.Paste(big);
  EXPECT_EQ(m.Length(), 1000);

  big[1000] = u'y';
  m.SetText(u"");
  m.Paste(big);
  EXPECT_EQ(m.Length(), 1 << 20);
  m.SetSelStart(500000);
  m.InsertTyped(u"z");
  m.Backspace();
  m.Undo();
  m.Undo();
  EXPECT_EQ(m.Length(), 1 << 20);
  EXPECT_EQ(m.Text()[500000], u'x');
}
