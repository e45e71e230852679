// UTF-8 from outside (the clipboard, files) into the class library's UTF-16 strings. What a
// paste then keeps of such text is a row of the edit model's paste table.
#include <gtest/gtest.h>

#include <string>

#include "platform/Types.h"

using namespace vcl;

TEST(Utf8ToString, EachIllFormedSequenceBecomesOneReplacementCharacter) {
  const String R = u"\uFFFD";
  struct Case {
    const char* label;
    std::string bytes;
    String want;
  } const cases[] = {
      {"well formed, up to four bytes", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", u"a\u00E9\u4E2D\U0001F600"},
      {"Latin-1 text is not taken for UTF-8", "caf\xE9 na\xEFve", u"caf" + R + u" na" + R + u"ve"},
      {"a truncated sequence is one", "\xE4\xB8z", R + u"z"},
      {"a truncated four-byte sequence is one", "\xF0\x9F\x98", R},
      {"a lone continuation byte", "a\x80\xBF", u"a" + R + R},
      {"overlong forms: every byte", "\xC0\xAF\xE0\x80\xAF", R + R + R + R + R},
      {"an encoded surrogate: every byte", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF: every byte", "\xF4\x90\x80\x80", R + R + R + R},
      {"bytes that never start a sequence", "\xF5\xFF\xFE", R + R + R},
      {"a lead byte cut short by another lead", "\xE4\xE4\xB8\xAD", R + u"\u4E2D"},
      {"a NUL is a character like any other", std::string("a\0b", 3), String(u"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToString(c.bytes), c.want) << c.label;
}
