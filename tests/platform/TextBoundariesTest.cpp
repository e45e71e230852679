// The pieces of a one-line text an assistive tool reads at, before and after an offset.
#include <gtest/gtest.h>

#include "platform/TextBoundaries.h"

using namespace vcl;
using B = TTextBoundary;
using S = TTextSide;

namespace {

struct Case {
  const char16_t* Text;
  int Offset;
  TTextBoundary Boundary;
  TTextSide Side;
  int Start, End;  // -1, -1: no piece (the offset lies outside the text)
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << StringToUtf8(c.Text) << " @" << c.Offset << " boundary " << int(c.Boundary) << " side " << int(c.Side);
}

// "abc def": words start at 0 and 4, end at 3 and 7. "Hi there. Bye now.": sentences start at
// 0 and 10, end at 9 and 18. A run of letters is one word, Chinese characters too (as the text
// engine moves the caret by words in any entry of the desktop).
const Case kCases[] = {
    // Latin: characters, with the caret at either end.
    {u"abc def", 0, B::Char, S::At, 0, 1},
    {u"abc def", 7, B::Char, S::At, 7, 7},
    {u"abc def", 0, B::Char, S::Before, 0, 0},
    {u"abc def", 7, B::Char, S::Before, 6, 7},
    {u"abc def", 6, B::Char, S::After, 7, 7},
    {u"abc def", 2, B::Char, S::After, 3, 4},
    // Words from their starts: a word and the space after it.
    {u"abc def", 0, B::WordStart, S::At, 0, 4},
    {u"abc def", 3, B::WordStart, S::At, 0, 4},
    {u"abc def", 4, B::WordStart, S::At, 4, 7},
    {u"abc def", 7, B::WordStart, S::At, 4, 7},
    {u"abc def", 5, B::WordStart, S::Before, 0, 4},
    {u"abc def", 2, B::WordStart, S::Before, 0, 0},
    {u"abc def", 1, B::WordStart, S::After, 4, 7},
    {u"abc def", 5, B::WordStart, S::After, 7, 7},
    {u"  abc", 1, B::WordStart, S::At, 0, 2},
    // Words to their ends: the space before a word and the word.
    {u"abc def", 1, B::WordEnd, S::At, 0, 3},
    {u"abc def", 3, B::WordEnd, S::At, 3, 7},
    {u"abc def", 5, B::WordEnd, S::At, 3, 7},
    {u"abc def", 7, B::WordEnd, S::At, 7, 7},
    {u"abc def", 5, B::WordEnd, S::Before, 0, 3},
    {u"abc def", 1, B::WordEnd, S::After, 3, 7},
    // Sentences.
    {u"Hi there. Bye now.", 3, B::SentenceStart, S::At, 0, 10},
    {u"Hi there. Bye now.", 12, B::SentenceStart, S::At, 10, 18},
    {u"Hi there. Bye now.", 12, B::SentenceStart, S::Before, 0, 10},
    {u"Hi there. Bye now.", 3, B::SentenceStart, S::After, 10, 18},
    {u"Hi there. Bye now.", 3, B::SentenceEnd, S::At, 0, 9},
    {u"Hi there. Bye now.", 12, B::SentenceEnd, S::At, 9, 18},
    // The line is the whole text, wherever the caret is; nothing before or after it.
    {u"abc def", 0, B::LineStart, S::At, 0, 7},
    {u"abc def", 7, B::LineStart, S::At, 0, 7},
    {u"abc def", 7, B::LineEnd, S::At, 0, 7},
    {u"abc def", 3, B::LineStart, S::Before, 0, 0},
    {u"abc def", 3, B::LineStart, S::After, 7, 7},
    // Chinese: a run of characters is one word; characters one by one.
    {u"卖家小王", 1, B::Char, S::At, 1, 2},
    {u"卖家小王", 1, B::WordStart, S::At, 0, 4},
    {u"卖家小王", 4, B::WordStart, S::At, 0, 4},
    {u"卖家小王 ok", 5, B::WordStart, S::Before, 0, 5},
    {u"卖家小王 ok", 2, B::WordEnd, S::After, 4, 7},
    {u"卖家小王", 0, B::LineStart, S::At, 0, 4},
    {u"卖家小王", 4, B::LineStart, S::At, 0, 4},
    // Mixed: Latin letters and Chinese characters run together, a space, a Latin word.
    {u"ab卖家 cd", 1, B::WordStart, S::At, 0, 5},
    {u"ab卖家 cd", 3, B::WordStart, S::At, 0, 5},
    {u"ab卖家 cd", 3, B::WordStart, S::After, 5, 7},
    {u"ab卖家 cd", 3, B::Char, S::Before, 2, 3},
    {u"ab卖家 cd", 6, B::WordEnd, S::At, 4, 7},
    {u"ab卖家 cd", 5, B::LineStart, S::At, 0, 7},
    // A character outside the basic plane is one offset.
    {u"a\U0001F600b", 1, B::Char, S::At, 1, 2},
    {u"a\U0001F600b", 3, B::LineStart, S::At, 0, 3},
    // The empty box (its tip is no text): empty pieces at 0, nothing anywhere else.
    {u"", 0, B::Char, S::At, 0, 0},
    {u"", 0, B::WordStart, S::At, 0, 0},
    {u"", 0, B::LineStart, S::At, 0, 0},
    {u"", 0, B::LineStart, S::After, 0, 0},
    {u"", 1, B::LineStart, S::At, -1, -1},
    {u"abc", -1, B::Char, S::At, -1, -1},
    {u"abc", 4, B::WordStart, S::Before, -1, -1},
};

TEST(TextBoundaries, PiecesAtBeforeAndAfterAnOffset) {
  for (const Case& c : kCases) {
    const auto range = TextRangeAt(c.Text, c.Offset, c.Boundary, c.Side);
    const TTextRange got = range ? *range : TTextRange{-1, -1};
    EXPECT_EQ(got, (TTextRange{c.Start, c.End})) << c << " gave " << got.Start << ".." << got.End;
  }
}

TEST(TextBoundaries, GranularityIsTheUnitFromItsStartToTheNextStart) {
  const String text = u"Hi there. 卖家 ok";
  const struct {
    int Offset;
    TTextGranularity Granularity;
    TTextRange Range;
  } cases[] = {
      {4, TTextGranularity::Char, {4, 5}},        {4, TTextGranularity::Word, {3, 10}},
      {10, TTextGranularity::Word, {10, 13}},     {14, TTextGranularity::Word, {13, 15}},
      {12, TTextGranularity::Sentence, {10, 15}}, {0, TTextGranularity::Line, {0, 15}},
      {15, TTextGranularity::Paragraph, {0, 15}},
  };
  for (const auto& c : cases) {
    const auto range = TextRangeOf(text, c.Offset, c.Granularity);
    ASSERT_TRUE(range) << c.Offset;
    EXPECT_EQ(*range, c.Range) << c.Offset << " granularity " << int(c.Granularity) << " gave " << range->Start << ".."
                               << range->End;
  }
  EXPECT_FALSE(TextRangeOf(text, 16, TTextGranularity::Line));
}

}  // namespace
