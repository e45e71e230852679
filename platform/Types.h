// Basic value types of the class library: strings, integers, rectangles, points, colours.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace vcl {

// Strings are UTF-16 inside; lengths and positions count code units.
using String = std::u16string;
using Char = char16_t;

using Integer = int32_t;
using Cardinal = uint32_t;
using Word = uint16_t;
using Byte = uint8_t;
using Boolean = bool;
using LongInt = int32_t;
using NativeInt = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// UTF-8 <-> UTF-16, only at the edges (backend, files, tests). Invalid input becomes U+FFFD;
// lone surrogates become U+FFFD on the way out.
String Utf8ToString(std::string_view utf8);
std::string StringToUtf8(std::u16string_view text);

// Equal but for the case of ASCII letters, as the platform compares identifiers (clWhite and
// CLWHITE, GB2312_CHARSET and gb2312_charset, True and true).
bool SameText(std::u16string_view a, std::u16string_view b);

// Shorthand for literals in code that is not UTF-16 aware: U"..." is not needed, use u"...".
inline String S(std::string_view utf8) { return Utf8ToString(utf8); }

struct TPoint {
  Integer X = 0;
  Integer Y = 0;
  constexpr TPoint() = default;
  constexpr TPoint(Integer x, Integer y) : X(x), Y(y) {}
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  Integer cx = 0;
  Integer cy = 0;
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// Sums and differences of coordinates that stop at the ends of Integer instead of wrapping, for
// layout arithmetic on bounds that come from outside (a form, a program's own SetBounds).
constexpr Integer SatAdd(Integer a, Integer b) {
  Integer r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<Integer>::max() : std::numeric_limits<Integer>::min();
}
constexpr Integer SatSub(Integer a, Integer b) {
  Integer r = 0;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<Integer>::max() : std::numeric_limits<Integer>::min();
}

// Right and Bottom lie one past the last pixel.
struct TRect {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;
  constexpr TRect() = default;
  constexpr TRect(Integer l, Integer t, Integer r, Integer b) : Left(l), Top(t), Right(r), Bottom(b) {}
  constexpr Integer Width() const { return SatSub(Right, Left); }
  constexpr Integer Height() const { return SatSub(Bottom, Top); }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  constexpr TRect Offset(Integer dx, Integer dy) const {
    return {SatAdd(Left, dx), SatAdd(Top, dy), SatAdd(Right, dx), SatAdd(Bottom, dy)};
  }
  constexpr TRect Inflate(Integer dx, Integer dy) const {
    return {SatSub(Left, dx), SatSub(Top, dy), SatAdd(Right, dx), SatAdd(Bottom, dy)};
  }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(Integer l, Integer t, Integer r, Integer b) { return {l, t, r, b}; }
constexpr TRect Bounds(Integer l, Integer t, Integer w, Integer h) { return {l, t, SatAdd(l, w), SatAdd(t, h)}; }
constexpr TPoint Point(Integer x, Integer y) { return {x, y}; }
// Intersection; empty (all zero) when the two do not meet.
TRect IntersectRect(const TRect& a, const TRect& b);
// Smallest rectangle holding both; an empty one is ignored.
TRect UnionRect(const TRect& a, const TRect& b);

// Integer halving as the original platform does it: truncates toward zero (-5 div 2 = -2).
constexpr Integer Div(Integer a, Integer b) { return a / b; }

// $00BBGGRR for an RGB colour; a high byte of $FF names a system colour.
using TColor = int32_t;
constexpr TColor RGB(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

// Window and device-context handles. A window handle names a window of our window manager; a
// device context is a drawing target onto a cairo surface (see Gdi.h).
struct TWindowRecord;
using HWND = TWindowRecord*;
struct TDeviceContext;
using HDC = TDeviceContext*;
struct TGdiBrush;
using HBRUSH = TGdiBrush*;
using HGDIOBJ = void*;

}  // namespace vcl
