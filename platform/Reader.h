// TReader: what a class sees of a form description while its stored properties are read.
// A class's ReadProperty(Name, Reader) asks the reader for the value in the type it expects;
// a value of the wrong kind raises EReadError naming the file, the line and the property.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Classes.h"

namespace vcl {

// One identifier <-> integer pair of an enumeration, for ReadEnum and ReadSet.
struct TIdentMapEntry {
  const char16_t* Ident;
  int Value;
};

// The one lookup of an identifier in a table (enumeration members, set members, colour and
// charset names): its case is ignored, as the platform does.
inline bool IdentToInt(std::u16string_view Ident, int& Int, std::span<const TIdentMapEntry> Map) {
  for (const auto& e : Map)
    if (SameText(Ident, e.Ident)) {
      Int = e.Value;
      return true;
    }
  return false;
}

// The table's own spelling of a value.
inline bool IntToIdent(int Int, String& Ident, std::span<const TIdentMapEntry> Map) {
  for (const auto& e : Map)
    if (e.Value == Int) {
      Ident = e.Ident;
      return true;
    }
  return false;
}

class TReader {
 public:
  virtual ~TReader() = default;

  virtual int64_t ReadInteger() = 0;
  virtual String ReadString() = 0;
  virtual String ReadIdent() = 0;
  virtual bool ReadBoolean() = 0;
  virtual double ReadFloat() = 0;
  // [a, b, c]: the identifiers of a set.
  virtual std::vector<String> ReadSetIdents() = 0;
  // Binary data: the bytes of an embedded asset or of a {hex} block.
  virtual std::vector<uint8_t> ReadBinary() = 0;
  // After ReadBinary of an asset: the bytes of its variant for a scaled display, the asset of
  // the same name with "@2x" (for scale 2) before its extension; empty when there is none or
  // the value was not an asset.
  virtual std::vector<uint8_t> ReadBinaryVariant(int Scale) { return {}; }
  // A colour: an integer or a colour name (clWhite, clGrayText, ...).
  virtual int32_t ReadColor() = 0;
  // The method that the root component publishes under the identifier that is the value.
  virtual TMethodRef ReadMethodRef() = 0;
  // Raises EReadError with the file, the line and the property being read.
  [[noreturn]] virtual void Error(const String& message) = 0;

  // An integer that must lie in [Min, Max], the range the property can hold.
  int64_t ReadInteger(int64_t Min, int64_t Max) {
    const int64_t value = ReadInteger();
    if (value < Min || value > Max)
      Error(u"value out of range: " + Utf8ToString(std::to_string(value)) + u" (" + Utf8ToString(std::to_string(Min)) +
            u" to " + Utf8ToString(std::to_string(Max)) + u")");
    return value;
  }
  // An identifier looked up in an enumeration's table.
  int ReadEnum(std::initializer_list<TIdentMapEntry> table) {
    String id = ReadIdent();
    int value = 0;
    if (!IdentToInt(id, value, {table.begin(), table.size()})) Error(u"Invalid property value " + id);
    return value;
  }
  // A set of enumeration members as bits (member n in bit n).
  uint64_t ReadSet(std::initializer_list<TIdentMapEntry> table) {
    uint64_t bits = 0;
    for (const String& id : ReadSetIdents()) {
      int member = 0;
      if (!IdentToInt(id, member, {table.begin(), table.size()})) Error(u"Invalid set member " + id);
      bits |= uint64_t(1) << member;
    }
    return bits;
  }
  // An event handler of type E, bound by the handler's name.
  template <class E>
  E ReadMethod() {
    TMethodRef ref = ReadMethodRef();
    E out;
    if (!ref.To(out)) Error(u"Handler has the wrong signature for this event");
    return out;
  }
};

}  // namespace vcl
