/*
 * Finds the character, word, sentence or line piece of a one-line text around a character offset.
 * Boundaries lists every position where a piece of the asked kind starts, taking word and sentence
 * breaks from pango's log attributes. Around brackets an offset between two neighbouring marks.
 * TextRangeAt picks that bracket, or steps one piece back or forward from it for Before and After.
 * TextRangeOf maps each granularity to a start-of-piece boundary read At the offset.
 */
#include "platform/TextBoundaries.h"

#include <pango/pango.h>

#include <algorithm>
#include <vector>

#include "platform/Accessibility.h"

namespace vcl {

namespace {

// The positions 0..n of the text (characters) where a piece of the kind starts.
std::vector<int> Boundaries(const String& text, TTextBoundary boundary) {
  const int n = CharCount(text);
  std::vector<int> marks;
  if (boundary == TTextBoundary::Char) {
    for (int i = 0; i <= n; ++i) marks.push_back(i);
    return marks;
  }
  if (boundary == TTextBoundary::LineStart || boundary == TTextBoundary::LineEnd) {
    // One line: its start and its end.
    marks.push_back(0);
    if (n > 0) marks.push_back(n);
    return marks;
  }
  const std::string utf8 = StringToUtf8(text);
  // pango writes one attribute per position, the end of the text included, so it needs n + 1
  // entries.
  std::vector<PangoLogAttr> attrs(size_t(n) + 1);
  pango_get_log_attrs(utf8.c_str(), int(utf8.size()), -1, pango_language_from_string("zh-cn"), attrs.data(),
                      int(attrs.size()));
  for (int i = 0; i <= n; ++i) {
    const PangoLogAttr& a = attrs[size_t(i)];
    bool mark = false;
    switch (boundary) {
      case TTextBoundary::WordStart:
        mark = a.is_word_start;
        break;
      case TTextBoundary::WordEnd:
        mark = a.is_word_end;
        break;
      case TTextBoundary::SentenceStart:
        // A sentence start at the very end, or a sentence end at position 0, would only open an
        // empty piece, so neither is kept.
        mark = a.is_sentence_start && i < n;
        break;
      case TTextBoundary::SentenceEnd:
        mark = a.is_sentence_end && i > 0;
        break;
      default:
        break;
    }
    if (mark) marks.push_back(i);
  }
  return marks;
}

// The last mark at or before offset (0 without one) and the first one after it (n without one).
TTextRange Around(const std::vector<int>& marks, int offset, int n) {
  // upper_bound finds the first mark past the offset, so a mark equal to the offset starts the
  // piece. With marks {0, 6} in an 11-character text, offset 8 gives {6, 11} and offset 6 also
  // gives {6, 11}.
  auto after = std::upper_bound(marks.begin(), marks.end(), offset);
  const int start = after == marks.begin() ? 0 : *std::prev(after);
  const int end = after == marks.end() ? n : *after;
  return {start, end};
}

}  // namespace

std::optional<TTextRange> TextRangeAt(const String& text, int offset, TTextBoundary boundary, TTextSide side) {
  const int n = CharCount(text);
  if (offset < 0 || offset > n) return std::nullopt;
  const std::vector<int> marks = Boundaries(text, boundary);
  TTextRange at = Around(marks, offset, n);
  // At the end there is no character left, so the piece is empty.
  if (boundary == TTextBoundary::Char && offset == n) at = {n, n};
  // The whole text is one line, so the range is {0, n} and {0, 0} for an empty text.
  if (boundary == TTextBoundary::LineStart || boundary == TTextBoundary::LineEnd) at = {0, n};
  switch (side) {
    case TTextSide::At:
      return at;
    case TTextSide::Before: {
      // Around at one position before the start finds the piece that ends there. With marks {0, 6,
      // 11}, at {6, 11} gives {0, 6}.
      if (at.Start == 0) return TTextRange{0, 0};
      // The piece that ends where this one starts.
      return TTextRange{Around(marks, at.Start - 1, n).Start, at.Start};
    }
    case TTextSide::After: {
      if (at.End >= n) return TTextRange{n, n};
      return TTextRange{at.End, Around(marks, at.End, n).End};
    }
  }
  // Reached only for a side value outside the three named ones.
  return std::nullopt;
}

std::optional<TTextRange> TextRangeOf(const String& text, int offset, TTextGranularity granularity) {
  switch (granularity) {
    case TTextGranularity::Char:
      return TextRangeAt(text, offset, TTextBoundary::Char, TTextSide::At);
    case TTextGranularity::Word:
      return TextRangeAt(text, offset, TTextBoundary::WordStart, TTextSide::At);
    case TTextGranularity::Sentence:
      return TextRangeAt(text, offset, TTextBoundary::SentenceStart, TTextSide::At);
    case TTextGranularity::Line:
    case TTextGranularity::Paragraph:
      return TextRangeAt(text, offset, TTextBoundary::LineStart, TTextSide::At);
  }
  return std::nullopt;
}

}  // namespace vcl
