// The pieces of a one-line text that an assistive tool reads: the character, word, sentence or
// line at, before or after an offset, with the word and sentence breaks the text engine uses
// for its own cursor movement (Unicode's rules: a run of letters, Chinese ones too, is a word).
// Offsets count characters (code points).
#pragma once

#include <optional>

#include "platform/Types.h"

namespace vcl {

// Where a piece starts and ends: at a boundary of this kind up to the next one of the same
// kind. A word "start" piece is a word and the spaces after it, a word "end" piece the spaces
// before a word and the word.
enum class TTextBoundary { Char, WordStart, WordEnd, SentenceStart, SentenceEnd, LineStart, LineEnd };
// A piece by its unit: from the start of the unit at the offset to the start of the next.
enum class TTextGranularity { Char, Word, Sentence, Line, Paragraph };
enum class TTextSide { Before, At, After };

struct TTextRange {
  int Start = 0;
  int End = 0;
  bool operator==(const TTextRange&) const = default;
};

// The piece at, before or after offset (0 to the character count); none when the offset lies
// outside the text. Before the first piece and after the last one the range is empty.
std::optional<TTextRange> TextRangeAt(const String& text, int offset, TTextBoundary boundary, TTextSide side);
std::optional<TTextRange> TextRangeOf(const String& text, int offset, TTextGranularity granularity);

}  // namespace vcl
