/*
 * Converts between UTF-8 and the UTF-16 String, compares identifiers without ASCII case, and
 * intersects or unites rectangles. The decoder replaces each ill-formed UTF-8 sequence with
 * U+FFFD, and the encoder does the same for any unpaired surrogate, so neither direction ever
 * fails.
 */
#include "platform/Types.h"

#include <algorithm>

namespace vcl {

// Each ill-formed sequence becomes one U+FFFD: a lead byte with the continuation bytes that
// could still have completed it (its maximal subpart), or any other single byte.
String Utf8ToString(std::string_view s) {
  String out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    const unsigned char c = byte(i);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    int more = 0;
    // Only the second byte has a narrowed range. For E0, ED, F0 and F4 it rejects overlong forms,
    // surrogates and code points above U+10FFFF at that byte.
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    // Lead bytes C0, C1 and F5 to FF, as well as stray continuation bytes, take none of these
    // branches. They keep more = 0 and cp = U+FFFD, and use up one byte.
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    // len grows only with each accepted byte. E2 82 41 thus gives one U+FFFD for E2 82, then 'A'
    // is read again as its own character.
    for (int k = 1; k <= more; ++k) {
      const bool ok = i + k < n && byte(i + k) >= (k == 1 ? lo : 0x80) && byte(i + k) <= (k == 1 ? hi : 0xBF);
      if (!ok) {
        cp = 0xFFFD;
        break;
      }
      cp = cp << 6 | (byte(i + k) & 0x3F);
      len = size_t(k) + 1;
    }
    i += len;
    // U+1F600 minus 0x10000 is 0xF600, which gives the high half 0xD83D and the low half 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  // Only A to Z are folded, and every other code unit must match exactly.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

std::string StringToUtf8(std::u16string_view s) {
  std::string out;
  // One code unit encodes to at most 3 bytes, and a surrogate pair of two units to 4, so this
  // reserve is always enough.
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // (0,0,5,5) and (10,10,20,20) give (10,10,5,5), which is empty, so all zeros are returned
  // instead.
  if (r.IsEmpty()) return {};
  return r;
}

TRect UnionRect(const TRect& a, const TRect& b) {
  // An empty rectangle adds nothing, even when its coordinates lie far from the other one.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

}  // namespace vcl
