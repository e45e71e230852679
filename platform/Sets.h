// TSet<E>: a small set of enumeration members, member n in bit n, as the platform's sets are.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vcl {

// Holds a set of enumeration members as one 64-bit word, with the member of ordinal n in bit n, so
// the set {0, 3} is the word 0b1001 = 9. Union, difference and intersection are OR, AND-NOT and
// AND on that word. FromBits and Bits move the raw word in and out, as when a shift state arrives
// packed in a message parameter. Ordinals must stay below 64 for the shift in Bit to be defined.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(E e) : FBits(Bit(e)) {}
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(uint64_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }
  constexpr uint64_t Bits() const { return FBits; }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E e) {
    FBits |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    FBits &= ~Bit(e);
    return *this;
  }
  constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
  constexpr TSet& operator+=(TSet o) {
    FBits |= o.FBits;
    return *this;
  }
  constexpr TSet& operator-=(TSet o) {
    FBits &= ~o.FBits;
    return *this;
  }
  friend constexpr bool operator==(TSet a, TSet b) { return a.FBits == b.FBits; }

 private:
  static constexpr uint64_t Bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
  uint64_t FBits = 0;
};

}  // namespace vcl
