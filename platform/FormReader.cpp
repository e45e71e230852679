/*
 * Reads a text form description into an existing root component in three stages. TTokenizer turns
 * the UTF-8 text into tokens. TParser builds a tree of TFormObject nodes, each with its properties
 * and children. TFormBuilder walks that tree as the TReader that components call back into: it
 * creates each child through the class registry and hands it its property values. The whole tree
 * is parsed before any component is touched, so a syntax error leaves the root as it was. Errors
 * raised by the reader are EFormError, which carries the file and line; Guard wraps errors from
 * component code with the same information.
 */
#include "platform/FormReader.h"

#include <charconv>
#include <limits>
#include <string>
#include <utility>

#include "platform/Graphics.h"
#include "platform/Reader.h"
#include "platform/Resources.h"
#include "platform/Scope.h"

namespace vcl {

namespace {

// Raised by the reader itself: already carries the file and the line, so it passes through the
// handlers that wrap other exceptions.
class EFormError : public EReadError {
  using EReadError::EReadError;
};

// Formats "file:line: message". The distinct exception type lets Guard pass the error through
// without wrapping it again.
[[noreturn]] void RaiseAt(const String& fileName, int line, const String& message) {
  throw EFormError(fileName + u":" + Utf8ToString(std::to_string(line)) + u": " + message);
}

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
// Returns -1 for a character that is not a hex digit; the number, string and binary readers use
// that as their stop test.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

String Quoted(const String& s) { return u"'" + s + u"'"; }

// ---------------------------------------------------------------- tokens

enum class TTokenKind { Ident, Integer, Float, String, Binary, Symbol, EndOfText };

// One token, in which only the fields for its Kind are filled. Text holds identifiers, symbols and
// numbers as written, Str a decoded string, Int or Float a number's value and Bytes binary data.
struct TToken {
  TTokenKind Kind = TTokenKind::EndOfText;
  int Line = 0;
  std::string Text;  // identifier or symbol as written
  String Str;        // decoded string
  int64_t Int = 0;
  double Float = 0;
  std::vector<uint8_t> Bytes;
};

// Names a token for the "expected X, found Y" messages.
String Describe(const TToken& t) {
  switch (t.Kind) {
    case TTokenKind::Ident:
      return Utf8ToString(t.Text);
    case TTokenKind::Integer:
    case TTokenKind::Float:
      return u"number " + Utf8ToString(t.Text);
    case TTokenKind::String:
      return u"string " + Quoted(t.Str);
    case TTokenKind::Binary:
      return u"binary data";
    case TTokenKind::Symbol:
      return u"'" + Utf8ToString(t.Text) + u"'";
    case TTokenKind::EndOfText:
      break;
  }
  return u"end of text";
}

class TTokenizer {
 public:
  TTokenizer(std::string_view text, const String& fileName) : FText(text), FFileName(fileName) {
    if (FText.starts_with("\xEF\xBB\xBF")) FPos = 3;
  }

  // Dispatches on the first character after spaces and comments. At the end of the text it returns
  // an EndOfText token that carries the last line, so an error about a missing end points at the
  // end of the file.
  TToken Next() {
    SkipSpaceAndComments();
    TToken t;
    t.Line = FLine;
    if (FPos >= FText.size()) return t;
    char c = FText[FPos];
    if (IsIdentStart(c)) {
      size_t start = FPos;
      while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
      t.Kind = TTokenKind::Ident;
      t.Text = std::string(FText.substr(start, FPos - start));
    } else if (IsDigit(c) || c == '$') {
      ReadNumber(t);
    } else if (c == '\'' || c == '#') {
      ReadString(t);
    } else if (c == '{') {
      ReadBinary(t);
    } else if (std::string_view("=:[],+-.").find(c) != std::string_view::npos) {
      t.Kind = TTokenKind::Symbol;
      t.Text = std::string(1, c);
      ++FPos;
    } else {
      // The message quotes the whole UTF-8 sequence of the bad character, with its length taken
      // from the lead byte.
      Fail(u"unexpected character " + Quoted(Utf8ToString(FText.substr(FPos, CharLength(c)))));
    }
    return t;
  }

 private:
  [[noreturn]] void Fail(const String& message) { RaiseAt(FFileName, FLine, message); }

  static size_t CharLength(char c) {
    auto b = static_cast<unsigned char>(c);
    // Lead bytes from 0xF0 give 4, from 0xE0 give 3 and from 0xC0 give 2; anything lower counts as
    // a single byte.
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  }

  // Only '//' line comments exist. The newline that ends one is left for the loop, so it is still
  // counted.
  void SkipSpaceAndComments() {
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == '\n') {
        ++FLine;
        ++FPos;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++FPos;
      } else if (FText.substr(FPos, 2) == "//") {
        while (FPos < FText.size() && FText[FPos] != '\n') ++FPos;
      } else {
        break;
      }
    }
  }

  void ReadNumber(TToken& t) {
    size_t start = FPos;
    if (FText[FPos] == '$') {
      ++FPos;
      uint64_t value = 0;
      size_t digits = 0;
      // Hex digits are shifted in 4 bits at a time. Up to 16 digits fit 64 bits, and the signed
      // cast below makes $FFFFFFFFFFFFFFFF read as -1.
      for (; FPos < FText.size() && HexValue(FText[FPos]) >= 0; ++FPos, ++digits)
        value = value << 4 | uint64_t(HexValue(FText[FPos]));
      t.Text = std::string(FText.substr(start, FPos - start));
      if (digits == 0) Fail(u"expected hex digits after $");
      if (digits > 16) Fail(u"integer out of range: " + Utf8ToString(t.Text));
      t.Kind = TTokenKind::Integer;
      t.Int = int64_t(value);
      return;
    }
    while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
    bool isFloat = false;
    // A '.' makes a float only when a digit follows it, so in "1." the integer 1 ends before the
    // dot, which becomes a symbol.
    if (FPos + 1 < FText.size() && FText[FPos] == '.' && IsDigit(FText[FPos + 1])) {
      isFloat = true;
      ++FPos;
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
    }
    // An exponent needs at least one digit after its optional sign. In "2e" the number is the
    // integer 2, and the 'e' starts the next token.
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      size_t e = FPos + 1;
      if (e < FText.size() && (FText[e] == '+' || FText[e] == '-')) ++e;
      if (e < FText.size() && IsDigit(FText[e])) {
        isFloat = true;
        FPos = e;
        while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
      }
    }
    t.Text = std::string(FText.substr(start, FPos - start));
    const char* first = t.Text.data();
    const char* last = first + t.Text.size();
    std::from_chars_result r;
    if (isFloat) {
      t.Kind = TTokenKind::Float;
      r = std::from_chars(first, last, t.Float);
    } else {
      t.Kind = TTokenKind::Integer;
      r = std::from_chars(first, last, t.Int);
    }
    // from_chars must use up the whole text. A decimal integer beyond int64, such as
    // 9223372036854775808, fails here.
    if (r.ec != std::errc() || r.ptr != last) Fail(u"number out of range: " + Utf8ToString(t.Text));
  }

  // Quoted parts and #NNN character codes written side by side make one string.
  void ReadString(TToken& t) {
    // A doubled quote inside quotes stands for one quote, and a quoted part may not cross a line
    // end. For example, 'a''b'#65 reads as a'b followed by the single code unit 65.
    t.Kind = TTokenKind::String;
    size_t start = FPos;
    while (FPos < FText.size()) {
      if (FText[FPos] == '\'') {
        ++FPos;
        std::string part;
        for (;;) {
          if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r') Fail(u"unterminated string");
          char c = FText[FPos++];
          if (c == '\'') {
            if (FPos < FText.size() && FText[FPos] == '\'') {
              part.push_back('\'');
              ++FPos;
              continue;
            }
            break;
          }
          part.push_back(c);
        }
        // Each quoted part is decoded from UTF-8 on its own, while each #code adds exactly one
        // UTF-16 code unit.
        t.Str += Utf8ToString(part);
      } else if (FText[FPos] == '#') {
        ++FPos;
        size_t codeStart = FPos;
        uint32_t code = 0;
        bool hex = FPos < FText.size() && FText[FPos] == '$';
        if (hex) ++FPos;
        size_t digitsStart = FPos;
        for (; FPos < FText.size() && (hex ? HexValue(FText[FPos]) >= 0 : IsDigit(FText[FPos])); ++FPos)
          if (code <= 0xFFFF) code = code * (hex ? 16 : 10) + uint32_t(HexValue(FText[FPos]));
        if (FPos == digitsStart) Fail(u"expected a character code after #");
        if (code > 0xFFFF)
          Fail(u"character code out of range: #" + Utf8ToString(FText.substr(codeStart, FPos - codeStart)));
        t.Str.push_back(char16_t(code));
      } else {
        break;
      }
    }
    t.Text = std::string(FText.substr(start, FPos - start));
  }

  // Reads hex pairs between braces. Spaces and newlines may appear anywhere, even between the two
  // digits of one byte. Errors about the block as a whole report the line of its opening brace,
  // not the current line.
  void ReadBinary(TToken& t) {
    t.Kind = TTokenKind::Binary;
    int startLine = FLine;
    ++FPos;
    int pending = -1;
    for (;;) {
      if (FPos >= FText.size()) RaiseAt(FFileName, startLine, u"unterminated binary data");
      char c = FText[FPos++];
      if (c == '}') break;
      if (c == '\n') {
        ++FLine;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      int v = HexValue(c);
      if (v < 0) Fail(u"invalid character in binary data: " + Quoted(Utf8ToString(std::string(1, c))));
      if (pending < 0) {
        pending = v;
      } else {
        t.Bytes.push_back(uint8_t(pending << 4 | v));
        pending = -1;
      }
    }
    if (pending >= 0) RaiseAt(FFileName, startLine, u"odd number of hex digits in binary data");
  }

  // A view into the caller's text; the text must outlive the tokenizer, as must the file name held
  // by reference.
  std::string_view FText;
  const String& FFileName;
  size_t FPos = 0;
  int FLine = 1;
};

// ---------------------------------------------------------------- tree

enum class TValueKind { Integer, Float, String, Ident, Set, Binary, Asset };

// A parsed value whose Kind selects the field in use: Int, Float, Str for strings, identifiers and
// asset names, Idents for sets, and Bytes for binary data.
struct TFormValue {
  TValueKind Kind = TValueKind::Integer;
  int64_t Int = 0;
  double Float = 0;
  String Str;  // string, identifier or asset name
  std::vector<String> Idents;
  std::vector<uint8_t> Bytes;
};

struct TFormProperty {
  int Line = 0;
  String Path;                   // as written: Font.Height
  std::vector<String> Segments;  // Font, Height
  TFormValue Value;
};

struct TFormObject {
  int Line = 0;
  String Name;
  String ClassName;
  std::vector<TFormProperty> Properties;
  std::vector<TFormObject> Children;
};

String Describe(const TFormValue& v) {
  switch (v.Kind) {
    case TValueKind::Integer:
      return u"integer " + Utf8ToString(std::to_string(v.Int));
    case TValueKind::Float:
      return u"number " + Utf8ToString(std::to_string(v.Float));
    case TValueKind::String:
      return u"string " + Quoted(v.Str);
    case TValueKind::Ident:
      return u"identifier " + v.Str;
    case TValueKind::Set:
      return u"set";
    case TValueKind::Binary:
      return u"binary data";
    case TValueKind::Asset:
      break;
  }
  return u"asset " + Quoted(v.Str);
}

class TParser {
 public:
  // Reads the first token at once, so FTok always holds the current token that has not yet been
  // consumed.
  TParser(std::string_view text, const String& fileName) : FTokens(text, fileName), FFileName(fileName) { Advance(); }

  TFormObject ParseForm() {
    // The text must hold exactly one root object and nothing after it.
    if (!IsKeyword(u"object")) Expected(u"'object'");
    TFormObject form = ParseObject();
    if (FTok.Kind != TTokenKind::EndOfText) Expected(u"end of text after the root object");
    return form;
  }

 private:
  [[noreturn]] void Fail(int line, const String& message) { RaiseAt(FFileName, line, message); }
  [[noreturn]] void Expected(const String& what) {
    Fail(FTok.Line, u"expected " + what + u", found " + Describe(FTok));
  }

  void Advance() { FTok = FTokens.Next(); }
  bool IsKeyword(std::u16string_view word) const {
    // Keywords (object, end, asset) match case-insensitively, so OBJECT and End are keywords too.
    return FTok.Kind == TTokenKind::Ident && SameText(Utf8ToString(FTok.Text), word);
  }
  // Every symbol is a single character, so its first character identifies it.
  bool IsSymbol(char c) const { return FTok.Kind == TTokenKind::Symbol && FTok.Text[0] == c; }

  String ExpectIdent(const String& what) {
    if (FTok.Kind != TTokenKind::Ident) Expected(what);
    String s = Utf8ToString(FTok.Text);
    Advance();
    return s;
  }
  void ExpectSymbol(char c, const String& context) {
    if (!IsSymbol(c)) Expected(u"'" + String(1, char16_t(c)) + u"'" + context);
    Advance();
  }

  // At the keyword `object`.
  TFormObject ParseObject() {
    TFormObject obj;
    obj.Line = FTok.Line;
    // FDepth counts the objects currently open. The 257th nested level fails here, before
    // recursing any further.
    if (FDepth == MaxObjectDepth)
      Fail(FTok.Line,
           u"objects nested too deeply (more than " + Utf8ToString(std::to_string(MaxObjectDepth)) + u" levels)");
    ++FDepth;
    Advance();
    obj.Name = ExpectIdent(u"an object name");
    ExpectSymbol(':', u" after the object name " + obj.Name);
    obj.ClassName = ExpectIdent(u"a class name");
    for (;;) {
      // Because keywords are case-insensitive, a property can never be named end or object; such a
      // name closes the object or opens a child.
      if (IsKeyword(u"end")) {
        Advance();
        --FDepth;
        return obj;
      }
      if (IsKeyword(u"object")) {
        obj.Children.push_back(ParseObject());
      } else if (FTok.Kind == TTokenKind::Ident) {
        // Properties are read before nested objects; a property written after one would be
        // read out of file order.
        if (!obj.Children.empty())
          Fail(FTok.Line,
               u"property " + Utf8ToString(FTok.Text) + u" of " + obj.Name + u" comes after a nested object");
        obj.Properties.push_back(ParseProperty());
      } else if (FTok.Kind == TTokenKind::EndOfText) {
        // The message names the line where the unclosed object started, since the end of the text
        // says nothing about which end is missing.
        Fail(FTok.Line,
             u"missing 'end' of object " + obj.Name + u" (line " + Utf8ToString(std::to_string(obj.Line)) + u")");
      } else {
        Expected(u"a property, 'object' or 'end'");
      }
    }
  }

  TFormProperty ParseProperty() {
    TFormProperty prop;
    prop.Line = FTok.Line;
    prop.Segments.push_back(ExpectIdent(u"a property name"));
    prop.Path = prop.Segments.back();
    while (IsSymbol('.')) {
      Advance();
      prop.Segments.push_back(ExpectIdent(u"a property name after '.'"));
      prop.Path += u"." + prop.Segments.back();
    }
    ExpectSymbol('=', u" after " + prop.Path);
    prop.Value = ParseValue(prop.Path);
    return prop;
  }

  TFormValue ParseValue(const String& path) {
    TFormValue v;
    const String what = u"a value for " + path;
    // A minus sign may only come before a number, and the negation happens here rather than in the
    // tokenizer.
    if (IsSymbol('-')) {
      Advance();
      if (FTok.Kind == TTokenKind::Integer) {
        // Only a hex literal such as $8000000000000000 can hold the int64 minimum, and negating
        // that value would overflow.
        if (FTok.Int == std::numeric_limits<int64_t>::min())
          Fail(FTok.Line, u"integer out of range: -" + Utf8ToString(FTok.Text));
        v.Kind = TValueKind::Integer;
        v.Int = -FTok.Int;
      } else if (FTok.Kind == TTokenKind::Float) {
        v.Kind = TValueKind::Float;
        v.Float = -FTok.Float;
      } else {
        Expected(u"a number after '-'");
      }
      Advance();
    } else if (FTok.Kind == TTokenKind::Integer) {
      v.Kind = TValueKind::Integer;
      v.Int = FTok.Int;
      Advance();
    } else if (FTok.Kind == TTokenKind::Float) {
      v.Kind = TValueKind::Float;
      v.Float = FTok.Float;
      Advance();
    } else if (FTok.Kind == TTokenKind::String) {
      v.Kind = TValueKind::String;
      v.Str = FTok.Str;
      Advance();
      // Strings joined with '+' are concatenated at parse time into one value.
      while (IsSymbol('+')) {
        Advance();
        if (FTok.Kind != TTokenKind::String) Expected(u"a string after '+'");
        v.Str += FTok.Str;
        Advance();
      }
    } else if (FTok.Kind == TTokenKind::Binary) {
      v.Kind = TValueKind::Binary;
      // The bytes are moved out because Advance is about to replace the current token.
      v.Bytes = std::move(FTok.Bytes);
      Advance();
    } else if (IsSymbol('[')) {
      v.Kind = TValueKind::Set;
      Advance();
      // [] is an empty set; otherwise the members are identifiers separated by commas.
      if (!IsSymbol(']')) {
        v.Idents.push_back(ExpectIdent(u"a set member"));
        while (IsSymbol(',')) {
          Advance();
          v.Idents.push_back(ExpectIdent(u"a set member"));
        }
      }
      ExpectSymbol(']', u" or ',' in the set");
    } else if (FTok.Kind == TTokenKind::Ident && !IsKeyword(u"end") && !IsKeyword(u"object")) {
      v.Kind = TValueKind::Ident;
      v.Str = Utf8ToString(FTok.Text);
      bool asset = IsKeyword(u"asset");
      Advance();
      if (asset && FTok.Kind == TTokenKind::String) {
        v.Kind = TValueKind::Asset;
        v.Str = FTok.Str;
        Advance();
      }
    } else {
      Expected(what);
    }
    return v;
  }

  // Far deeper than any real form; the tree is built and read recursively.
  static constexpr int MaxObjectDepth = 256;

  TTokenizer FTokens;
  const String& FFileName;
  TToken FTok;
  int FDepth = 0;
};

// ---------------------------------------------------------------- builder

class TFormBuilder final : public TReader {
 public:
  // The file name and the asset loader are held by reference, so both must outlive the builder.
  TFormBuilder(TComponent* root, const String& fileName, const TAssetLoader& assets)
      : FRoot(root), FFileName(fileName), FAssets(assets) {}

  // Sets the root's name and properties first. It then handles the children depth-first, each one
  // created, named, bound to its field, parented, and then given its own properties and children.
  // Finally it calls Loaded on every created component in creation order, with the root last.
  void Build(const TFormObject& form) {
    FRoot->SetLoading(true);
    // A form that fails to build leaves nothing in the loading state.
    bool built = false;
    // If anything throws, the loading flag is cleared on the root and on every component created
    // so far. On success built is set, and this cleanup does nothing.
    TScopeExit undoLoading([&] {
      if (built) return;
      FRoot->SetLoading(false);
      for (auto& created : FCreated) created.first->SetLoading(false);
    });
    // The root's class must match the form's class exactly; the comparison is case-sensitive.
    if (form.ClassName != FRoot->ClassName())
      Fail(form.Line, u"the form describes a " + form.ClassName + u", not a " + FRoot->ClassName());
    Guard(form.Line, form.Name, [&] { FRoot->SetName(form.Name); });
    for (const TFormProperty& prop : form.Properties) ReadPropertyOf(FRoot, form.Name, prop);
    for (const TFormObject& child : form.Children) ReadObject(child, FRoot);
    for (const auto& created : FCreated) {
      TComponent* component = created.first;
      Guard(created.second->Line, created.second->Name, [&] { component->Loaded(); });
    }
    Guard(form.Line, form.Name, [&] { FRoot->Loaded(); });
    built = true;
  }

  // TReader
  int64_t ReadInteger() override { return Take(TValueKind::Integer, u"an integer").Int; }
  String ReadString() override { return Take(TValueKind::String, u"a string").Str; }
  String ReadIdent() override { return Take(TValueKind::Ident, u"an identifier").Str; }
  std::vector<String> ReadSetIdents() override { return Take(TValueKind::Set, u"a set").Idents; }

  bool ReadBoolean() override {
    // True and False are identifiers matched case-insensitively; any other identifier is an error.
    const TFormValue& v = Take(TValueKind::Ident, u"True or False");
    if (SameText(v.Str, u"True")) return true;
    if (SameText(v.Str, u"False")) return false;
    Error(u"expected True or False, found " + v.Str);
  }

  double ReadFloat() override {
    // An integer is accepted where a number is wanted, so 3 reads as 3.0.
    const TFormValue& v = Take({TValueKind::Float, TValueKind::Integer}, u"a number");
    return v.Kind == TValueKind::Float ? v.Float : double(v.Int);
  }

  std::vector<uint8_t> ReadBinary() override {
    const TFormValue& v = Take({TValueKind::Binary, TValueKind::Asset}, u"binary data or an asset");
    // Cleared first, so that inline bytes never leave an earlier asset name for ReadBinaryVariant
    // to use.
    FAssetRead.clear();
    if (v.Kind == TValueKind::Binary) return v.Bytes;
    std::vector<uint8_t> bytes = LoadAsset(v.Str);
    // An asset that loads as no bytes counts as missing.
    if (bytes.empty()) Error(u"missing asset " + Quoted(v.Str));
    FAssetRead = v.Str;
    return bytes;
  }

  std::vector<uint8_t> ReadBinaryVariant(int scale) override {
    if (FAssetRead.empty() || scale < 2) return {};
    const String suffix = u"@" + Utf8ToString(std::to_string(scale)) + u"x";
    const size_t dot = FAssetRead.rfind(u'.');
    const String name =
        dot == String::npos ? FAssetRead + suffix : FAssetRead.substr(0, dot) + suffix + FAssetRead.substr(dot);
    return LoadAsset(name);
  }

  std::vector<uint8_t> LoadAsset(const String& name) {
    // A loader supplied by the caller is used when it is set; otherwise the name is looked up with
    // FindResource.
    if (FAssets) return FAssets(name);
    std::span<const uint8_t> data = FindResource(name);
    return {data.begin(), data.end()};
  }

  int32_t ReadColor() override {
    const TFormValue& v = Take({TValueKind::Integer, TValueKind::Ident}, u"a colour");
    if (v.Kind == TValueKind::Integer) {
      // Accepts any value from the int32 minimum up to the uint32 maximum. Values above the int32
      // maximum wrap through the unsigned cast, so 4294967295 becomes -1.
      if (v.Int < std::numeric_limits<int32_t>::min() || v.Int > int64_t(std::numeric_limits<uint32_t>::max()))
        Error(u"colour out of range: " + Utf8ToString(std::to_string(v.Int)));
      return int32_t(uint32_t(v.Int));
    }
    TColor color;
    // Identifiers are turned into colours by IdentToColor; an unknown name is an error.
    if (!IdentToColor(v.Str, color)) Error(u"unknown colour " + v.Str);
    return color;
  }

  TMethodRef ReadMethodRef() override {
    const TFormValue& v = Take(TValueKind::Ident, u"a handler name");
    TMethodRef ref;
    // Handler names are looked up among the root's published methods, not those of the component
    // being read.
    if (!FRoot->FindPublishedMethod(v.Str, ref)) Error(u"no handler named " + v.Str);
    return ref;
  }

  [[noreturn]] void Error(const String& message) override {
    // While a property is being read, the message starts with its item, as in "Owner.Path:
    // message".
    if (FItem.empty()) RaiseAt(FFileName, FLine, message);
    RaiseAt(FFileName, FLine, FItem + u": " + message);
  }

 private:
  [[noreturn]] void Fail(int line, const String& message) { RaiseAt(FFileName, line, message); }

  // Runs fn; an exception from outside the reader is raised again with the line and the item.
  template <class F>
  void Guard(int line, const String& item, F&& fn) {
    // An EFormError already carries its line and passes through unchanged. Other Exception and
    // std::exception errors are raised again as EFormError, with the given line and item in front
    // of their message.
    try {
      fn();
    } catch (const EFormError&) {
      throw;
    } catch (const Exception& e) {
      Fail(line, item + u": " + e.Message());
    } catch (const std::exception& e) {
      Fail(line, item + u": " + Utf8ToString(e.what()));
    }
  }

  const TFormValue& Take(std::initializer_list<TValueKind> kinds, const String& expected) {
    // Records that the value was read, so that ReadPropertyOf can catch a component that claims a
    // property but never reads its value.
    if (!FValue) Error(u"no value to read");
    for (TValueKind k : kinds)
      if (FValue->Kind == k) {
        FValueRead = true;
        return *FValue;
      }
    Error(u"expected " + expected + u", found " + Describe(*FValue));
  }
  const TFormValue& Take(TValueKind kind, const String& expected) { return Take({kind}, expected); }

  void ReadPropertyOf(TPersistent* target, const String& ownerName, const TFormProperty& prop) {
    // Sets the context that Take and Error use. Any exception ends the whole build, so the reset
    // at the end only matters when reading succeeds.
    FLine = prop.Line;
    FItem = ownerName + u"." + prop.Path;
    FValue = &prop.Value;
    FValueRead = false;
    FAssetRead.clear();
    Guard(prop.Line, FItem, [&] {
      TPersistent* obj = target;
      // Every segment but the last must name a sub-object, found through GetSubObject; the last
      // object reads the value itself.
      for (size_t i = 0; i + 1 < prop.Segments.size(); ++i) {
        TPersistent* sub = obj->GetSubObject(prop.Segments[i]);
        if (!sub) Error(obj->ClassName() + u" has no property " + prop.Segments[i]);
        obj = sub;
      }
      const String& name = prop.Segments.back();
      if (!obj->ReadProperty(name, *this)) Error(obj->ClassName() + u" has no property " + name);
      if (!FValueRead) Error(obj->ClassName() + u" did not read the value of " + name);
    });
    FValue = nullptr;
    FItem.clear();
  }

  void ReadObject(const TFormObject& obj, TComponent* parent) {
    // Classes come from the registry, for example those added by RegisterExtCtrlsClasses. Each
    // component is created with the root as its argument whatever its nesting; the nesting only
    // decides its parent.
    const TComponentFactory* factory = FindClass(obj.ClassName);
    if (!factory) Fail(obj.Line, u"unknown class " + obj.ClassName);
    TComponent* component = nullptr;
    Guard(obj.Line, obj.Name, [&] { component = (*factory)(FRoot); });
    if (!component) Fail(obj.Line, u"class " + obj.ClassName + u" created no component");
    // Loading is set right after creation, before the name and properties. The pair is recorded so
    // that both Loaded and the failure cleanup reach this component.
    component->SetLoading(true);
    FCreated.emplace_back(component, &obj);
    Guard(obj.Line, obj.Name, [&] {
      component->SetName(obj.Name);
      // When the root has a published field of this name, the field must accept the component; a
      // root without such a field is fine.
      if (!FRoot->BindField(obj.Name, component) && FRoot->HasPublishedField(obj.Name))
        throw EReadError(u"the field " + obj.Name + u" of " + FRoot->ClassName() + u" does not hold a " +
                         obj.ClassName);
      component->SetParentComponent(parent);
    });
    for (const TFormProperty& prop : obj.Properties) ReadPropertyOf(component, obj.Name, prop);
    for (const TFormObject& child : obj.Children) ReadObject(child, component);
  }

  TComponent* FRoot;
  const String& FFileName;
  const TAssetLoader& FAssets;
  // The asset the latest ReadBinary gave, for its variants.
  String FAssetRead;
  // Pairs each created component with its node in the parsed tree, which stays alive for the whole
  // of Build.
  std::vector<std::pair<TComponent*, const TFormObject*>> FCreated;
  // The property being read.
  const TFormValue* FValue = nullptr;
  bool FValueRead = false;
  int FLine = 0;
  String FItem;
};

}  // namespace

void ReadComponentText(TComponent* root, std::string_view utf8Text, const String& fileName,
                       const TAssetLoader& assets) {
  if (!root) throw EReadError(fileName + u": no root component to read into");
  // The whole text is parsed before building, so text with a syntax error never touches root.
  TFormObject form = TParser(utf8Text, fileName).ParseForm();
  TFormBuilder(root, fileName, assets).Build(form);
}

void ReadComponentResource(TComponent* root, const String& resourceName) {
  std::span<const uint8_t> data = FindResource(resourceName);
  // A resource with no bytes is reported as missing. Otherwise its bytes are read as UTF-8 form
  // text, and the resource name serves as the file name in messages.
  if (data.empty()) throw EReadError(resourceName + u": no such form resource");
  ReadComponentText(root, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), resourceName);
}

}  // namespace vcl
