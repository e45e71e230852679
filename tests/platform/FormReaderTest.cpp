// Form reading: creation and property order under csLoading, Loaded order, nested paths, values
// of every kind, event binding, and every kind of mistake reported with its file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FormReader.h"
#include "platform/Reader.h"
#include "platform/Resources.h"

using namespace vcl;

namespace {

// Member order gives the ordinals that the ReadEnum and ReadSet tables below map names to.
enum class TReadAlign { alNone, alTop, alBottom, alClient };
enum class TReadAnchor { akLeft, akTop, akRight, akBottom };
enum class TReadFontStyle { fsBold, fsItalic };

using TKeyEvent = TMethod<void(TObject* Sender, Word& Key)>;

// Converts to UTF-8 so log lines and error messages compare as std::string.
std::string Utf8(const String& s) { return StringToUtf8(s); }

// Every test component writes what happens to it into the log of the root that owns it.
class TReadRoot;
// Declared ahead because TReadControl logs from its constructor and overrides before TReadRoot is
// defined.
void Note(const TComponent* component, const std::string& line);

// Reached only through a dotted path such as Font.Shadow.Color, and reads its one property as a
// colour.
class TReadShadow : public TPersistent {
 public:
  // Returning true claims the property. Other names go to the base, which the error cases show
  // reports as "TReadShadow has no property".
  bool ReadProperty(const String& Name, TReader& Reader) override {
    if (Name == u"Color") {
      FColor = Reader.ReadColor();
      return true;
    }
    return TPersistent::ReadProperty(Name, Reader);
  }
  int32_t FColor = 0;
};

// FStyle starts with fsItalic, so reading Font.Style = [] proves that an empty set replaces the
// default.
class TReadFont : public TPersistent {
 public:
  bool ReadProperty(const String& Name, TReader& Reader) override {
    if (Name == u"Height") {
      FHeight = int(Reader.ReadInteger());
    } else if (Name == u"Name") {
      FName = Reader.ReadString();
    } else if (Name == u"Style") {
      // ReadSet maps each listed name to its bit, so [fsBold] sets bit 0; FromBits turns the bits
      // back into the set.
      FStyle = TSet<TReadFontStyle>::FromBits(Reader.ReadSet({{u"fsBold", 0}, {u"fsItalic", 1}}));
    } else {
      return TPersistent::ReadProperty(Name, Reader);
    }
    return true;
  }
  // Shadow is the only sub-object; a null result for any other name ends the dotted path as an
  // unknown property.
  TPersistent* GetSubObject(const String& Name) override { return Name == u"Shadow" ? &FShadow : nullptr; }

  int FHeight = 0;
  String FName;
  TSet<TReadFontStyle> FStyle{TReadFontStyle::fsItalic};
  TReadShadow FShadow;
};

// Holds the bytes of Picture.Data, whether written as hex in braces or fetched as an asset.
class TReadPicture : public TPersistent {
 public:
  bool ReadProperty(const String& Name, TReader& Reader) override {
    if (Name == u"Data") {
      FData = Reader.ReadBinary();
      return true;
    }
    return TPersistent::ReadProperty(Name, Reader);
  }
  std::vector<uint8_t> FData;
};

// Notes each step the reader takes on it (construction, naming, parenting, each property, Loaded)
// in its owner's log, so the tests can check the exact order.
class TReadControl : public TComponent {
 public:
  // The owner is already set here, so Note finds the root; the name is not, so the line is just
  // "new".
  explicit TReadControl(TComponent* AOwner) : TComponent(AOwner) { Note(this, "new"); }

  void SetName(const String& value) override {
    // Noted after the base sets the name, with ClassName showing the class actually created.
    TComponent::SetName(value);
    Note(this, "name " + Utf8(value) + ": " + Utf8(ClassName()));
  }
  void SetParentComponent(TComponent* AParent) override {
    // Stored so ReadProperty can flag a property read before parenting. AParent is dereferenced,
    // so the reader must pass a non-null parent.
    FParent = AParent;
    Note(this, "parent " + Utf8(Name()) + " <- " + Utf8(AParent->Name()));
  }
  void Loaded() override {
    // The note says whether csLoading is still set when Loaded runs. The throw comes after the
    // base Loaded, and the error cases expect it reported at the object's own line.
    Note(this, "loaded " + Utf8(Name()) + (ComponentState().Contains(csLoading) ? "" : " (not loading)"));
    TComponent::Loaded();
    if (FFailOnLoad) throw EInvalidOperation(u"not ready");
  }

  bool ReadProperty(const String& Name, TReader& Reader) override {
    // Each note is name.property, flagged if read outside csLoading or before a parent is set. The
    // expected logs carry no flags, which proves every property is read during loading and after
    // SetParentComponent.
    std::string note = Utf8(this->Name()) + "." + Utf8(Name);
    if (!ComponentState().Contains(csLoading)) note += " (not loading)";
    if (!FParent) note += " (no parent)";
    Note(this, note);
    if (Name == u"Left") {
      FLeft = Reader.ReadInteger();
    } else if (Name == u"Caption") {
      FCaption = Reader.ReadString();
    } else if (Name == u"Visible") {
      FVisible = Reader.ReadBoolean();
    } else if (Name == u"Ratio") {
      FRatio = Reader.ReadFloat();
    } else if (Name == u"Align") {
      FAlign = TReadAlign(Reader.ReadEnum({{u"alNone", 0}, {u"alTop", 1}, {u"alBottom", 2}, {u"alClient", 3}}));
    } else if (Name == u"Anchors") {
      FAnchors = TSet<TReadAnchor>::FromBits(
          Reader.ReadSet({{u"akLeft", 0}, {u"akTop", 1}, {u"akRight", 2}, {u"akBottom", 3}}));
    } else if (Name == u"Color") {
      FColor = Reader.ReadColor();
    } else if (Name == u"OnClick") {
      FOnClick = Reader.ReadMethod<TNotifyEvent>();
    } else if (Name == u"OnKeyDown") {
      FOnKeyDown = Reader.ReadMethod<TKeyEvent>();
    } else if (Name == u"Fail") {
      // Throws from inside the property read; the reader adds file, line and path to the message.
      if (Reader.ReadInteger() <= 0) throw EInvalidOperation(u"Fail must be positive");
    } else if (Name == u"FailOnLoad") {
      FFailOnLoad = Reader.ReadBoolean();
    } else if (Name == u"Ignored") {
      // A class fault: claims the property but leaves its value unread.
    } else {
      return TComponent::ReadProperty(Name, Reader);
    }
    return true;
  }
  // Font and Picture are reached by dotted paths; other names fall to the base.
  TPersistent* GetSubObject(const String& Name) override {
    if (Name == u"Font") return &FFont;
    if (Name == u"Picture") return &FPicture;
    return TComponent::GetSubObject(Name);
  }

  // Stays null until the reader calls SetParentComponent.
  TComponent* FParent = nullptr;
  int64_t FLeft = 0;
  String FCaption;
  bool FVisible = true;
  double FRatio = 0;
  TReadAlign FAlign = TReadAlign::alNone;
  // Defaults to akLeft and akTop, so Anchors = [ ] must clear both.
  TSet<TReadAnchor> FAnchors{TReadAnchor::akLeft, TReadAnchor::akTop};
  int32_t FColor = 0;
  TReadFont FFont;
  TReadPicture FPicture;
  TNotifyEvent FOnClick;
  TKeyEvent FOnKeyDown;
  bool FFailOnLoad = false;
};

// Adds only a distinct class name, which class lookup and messages such as "TReadPanel has no
// property" use.
class TReadPanel : public TReadControl {
  using TReadControl::TReadControl;
};

// The root the reader fills in. It keeps the log and publishes three fields and two methods by
// name. Children named pnlMain, lblName or lblNote land in the matching field, and OnClick =
// ItemClick or OtherClick binds to this root's methods.
class TReadRoot : public TComponent {
 public:
  explicit TReadRoot(TComponent* AOwner = nullptr) : TComponent(AOwner) {
    PublishField(u"pnlMain", pnlMain);
    PublishField(u"lblName", lblName);
    PublishField(u"lblNote", lblNote);
    PublishMethod<&TReadRoot::ItemClick>(u"ItemClick");
    PublishMethod<&TReadRoot::OtherClick>(u"OtherClick");
  }

  bool ReadProperty(const String& Name, TReader& Reader) override {
    if (Name == u"Caption") {
      // Notes the root's own property read, flagged if csLoading is not set.
      Log.push_back(Utf8(this->Name()) + ".Caption" + (ComponentState().Contains(csLoading) ? "" : " (not loading)"));
      FCaption = Reader.ReadString();
      return true;
    }
    return TComponent::ReadProperty(Name, Reader);
  }
  void Loaded() override {
    // Noted so the tests see the root's Loaded come after every child's.
    Log.push_back("loaded " + Utf8(Name()) + (ComponentState().Contains(csLoading) ? "" : " (not loading)"));
    TComponent::Loaded();
  }

  void ItemClick(TObject* Sender) { Clicks.push_back({"ItemClick", Sender}); }
  void OtherClick(TObject* Sender) { Clicks.push_back({"OtherClick", Sender}); }

  TReadPanel* pnlMain = nullptr;
  TReadControl* lblName = nullptr;
  TReadControl* lblNote = nullptr;
  String FCaption;
  std::vector<std::string> Log;
  std::vector<std::pair<std::string, TObject*>> Clicks;
};

class TReadOtherRoot : public TComponent {
  using TComponent::TComponent;
};

void Note(const TComponent* component, const std::string& line) {
  // Logs only for components owned by a TReadRoot; any other component is silent.
  if (auto* root = dynamic_cast<TReadRoot*>(component->Owner())) root->Log.push_back(line);
}

class FormReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registered by name once for the suite, so object lines naming these classes can create them.
    RegisterClass<TReadControl>(u"TReadControl");
    RegisterClass<TReadPanel>(u"TReadPanel");
  }

  static std::vector<uint8_t> Assets(const String& name) {
    // Only dot.png has content, {1, 2, 3}; any other name yields no bytes.
    if (name == u"dot.png") return {1, 2, 3};
    return {};
  }

  TReadControl* Child(TReadRoot& root, const char16_t* name) {
    // Null when no component has that name or it is not a TReadControl.
    return dynamic_cast<TReadControl*>(root.FindComponent(name));
  }
};

// The root's properties are read first. Each child is created, named, parented and read before the
// next object starts. Loaded runs only after all reading, in creation order with the root last,
// and no entry is flagged, so csLoading is still set for each.
TEST_F(FormReaderTest, CreatesInFileOrderAndReadsEachComponentParentedAndLoading) {
  TReadRoot root;
  ReadComponentText(&root,
                    "object Main: TReadRoot\n"
                    "  Caption = 'Main'\n"
                    "  object pnlMain: TReadPanel\n"
                    "    Left = 1\n"
                    "    Tag = 7\n"
                    "    object lblName: TReadControl\n"
                    "      Left = 2\n"
                    "    end\n"
                    "    object lblNote: TReadControl\n"
                    "    end\n"
                    "  end\n"
                    "  object extra: TReadControl\n"
                    "    Left = 3\n"
                    "  end\n"
                    "end\n",
                    u"order.vfm");

  // clang-format off
  std::vector<std::string> expected = {
      "Main.Caption",
      "new", "name pnlMain: TReadPanel", "parent pnlMain <- Main", "pnlMain.Left", "pnlMain.Tag",
      "new", "name lblName: TReadControl", "parent lblName <- pnlMain", "lblName.Left",
      "new", "name lblNote: TReadControl", "parent lblNote <- pnlMain",
      "new", "name extra: TReadControl", "parent extra <- Main", "extra.Left",
      "loaded pnlMain", "loaded lblName", "loaded lblNote", "loaded extra", "loaded Main",
  };
  // clang-format on
  EXPECT_EQ(root.Log, expected);

  // The root's name comes from the text. All four components, nested ones too, are owned by the
  // root in creation order, and csLoading is cleared on each once reading ends.
  EXPECT_EQ(root.Name(), u"Main");
  EXPECT_EQ(root.FCaption, u"Main");
  ASSERT_EQ(root.ComponentCount(), 4);
  const char16_t* names[] = {u"pnlMain", u"lblName", u"lblNote", u"extra"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(root.Components(i)->Name(), names[i]);
    EXPECT_FALSE(root.Components(i)->ComponentState().Contains(csLoading)) << i;
  }
  EXPECT_FALSE(root.ComponentState().Contains(csLoading));
  EXPECT_EQ(root.pnlMain, root.Components(0));
  EXPECT_EQ(root.lblName, root.Components(1));
  EXPECT_EQ(root.lblNote, root.Components(2));
  // Tag is not in TReadControl's list, so the base TComponent read handles it.
  EXPECT_EQ(root.pnlMain->Tag, 7);
  EXPECT_EQ(root.lblName->FParent, root.pnlMain);
  EXPECT_EQ(Child(root, u"extra")->FParent, &root);
}

TEST_F(FormReaderTest, ReadsValuesOfEveryKind) {
  TReadRoot root;
  // Left = -12 is followed by a line comment. $7fFF is hex in mixed case, 32767, and 2.5e1 reads
  // as 25. The caption joins quoted pieces and #codes with '+' across lines: '' inside quotes is
  // one quote, #13#10 is carriage return and line feed, and // inside quotes stays as text.
  ReadComponentText(&root,
                    "object Main: TReadRoot\n"
                    "  object pnlMain: TReadPanel\n"
                    "    Left = -12  // a comment\n"
                    "    Tag = $7fFF\n"
                    "    Ratio = 2.5e1\n"
                    "    Visible = false\n"
                    "    Caption = 'It''s ' + #20013#25991 +\n"
                    "      ' \xE5\xAE\x8B\xE4\xBD\x93'#13#10'//x'\n"
                    "    Align = alBottom\n"
                    "    Anchors = [akLeft, akBottom]\n"
                    "    Color = clWindowText\n"
                    "    Font.Height = -11\n"
                    "    Font.Name = '\xE5\xAE\x8B\xE4\xBD\x93'\n"
                    "    Font.Style = []\n"
                    "    Font.Shadow.Color = 16776686\n"
                    "    Picture.Data = {89 50 4e\n"
                    "                    47}\n"
                    "  end\n"
                    "  object lblName: TReadControl\n"
                    "    Left = $10\n"
                    "    Ratio = 3\n"
                    "    Color = $FF000011\n"
                    "    Anchors = [ ]\n"
                    "    Caption = #55357#56832#$41''\n"
                    "    Font.Style = [fsBold]\n"
                    "    Picture.Data = asset 'dot.png'\n"
                    "  end\n"
                    "end\n",
                    u"values.vfm", Assets);

  TReadControl* p = root.pnlMain;
  EXPECT_EQ(p->FLeft, -12);
  EXPECT_EQ(p->Tag, 0x7FFF);
  EXPECT_DOUBLE_EQ(p->FRatio, 25.0);
  EXPECT_FALSE(p->FVisible);
  EXPECT_EQ(p->FCaption, u"It's 中文 宋体\r\n//x");
  EXPECT_EQ(p->FAlign, TReadAlign::alBottom);
  EXPECT_EQ(p->FAnchors, (TSet<TReadAnchor>{TReadAnchor::akLeft, TReadAnchor::akBottom}));
  // clWindowText reads as $FF000008, stored as a signed 32-bit value.
  EXPECT_EQ(p->FColor, int32_t(0xFF000008));
  EXPECT_EQ(p->FFont.FHeight, -11);
  EXPECT_EQ(p->FFont.FName, u"宋体");
  EXPECT_TRUE(p->FFont.FStyle.Empty());
  EXPECT_EQ(p->FFont.FShadow.FColor, 16776686);
  EXPECT_EQ(p->FPicture.FData, (std::vector<uint8_t>{0x89, 0x50, 0x4E, 0x47}));

  TReadControl* l = root.lblName;
  // $10 is 16 and Ratio = 3 shows an integer accepted for a float. $FF000011 is kept as written
  // and [ ] is an empty set. #$41 is a hex character code, here A, and the trailing '' adds
  // nothing.
  EXPECT_EQ(l->FLeft, 16);
  EXPECT_DOUBLE_EQ(l->FRatio, 3.0);
  EXPECT_EQ(l->FColor, int32_t(0xFF000011));
  EXPECT_TRUE(l->FAnchors.Empty());
  EXPECT_EQ(l->FCaption, u"\U0001F600A");  // a surrogate pair from two code units, then A
  EXPECT_EQ(l->FFont.FStyle, TSet<TReadFontStyle>{TReadFontStyle::fsBold});
  EXPECT_EQ(l->FPicture.FData, (std::vector<uint8_t>{1, 2, 3}));
}

// Reading the same text into two roots binds each event to the root being read: Data is that root,
// so a click on one root's control never reaches the other.
TEST_F(FormReaderTest, BindsEventsToTheMethodsOfTheRootThatReadsTheForm) {
  const char* text =
      "object Main: TReadRoot\n"
      "  object pnlMain: TReadPanel\n"
      "    OnClick = ItemClick\n"
      "  end\n"
      "  object lblName: TReadControl\n"
      "    OnClick = OtherClick\n"
      "  end\n"
      "  object lblNote: TReadControl\n"
      "    OnClick = ItemClick\n"
      "  end\n"
      "end\n";
  TReadRoot first, second;
  ReadComponentText(&first, text, u"events.vfm");
  ReadComponentText(&second, text, u"events.vfm");

  first.pnlMain->FOnClick(first.pnlMain);
  first.lblName->FOnClick(first.lblName);
  first.lblNote->FOnClick(first.lblNote);
  second.lblName->FOnClick(second.lblName);
  using Calls = std::vector<std::pair<std::string, TObject*>>;
  EXPECT_EQ(first.Clicks,
            (Calls{{"ItemClick", first.pnlMain}, {"OtherClick", first.lblName}, {"ItemClick", first.lblNote}}));
  EXPECT_EQ(second.Clicks, (Calls{{"OtherClick", second.lblName}}));
  EXPECT_EQ(first.pnlMain->FOnClick.Data, &first);
  EXPECT_EQ(second.pnlMain->FOnClick.Data, &second);
  // Two events bound to the same handler of the same root compare equal.
  EXPECT_EQ(first.pnlMain->FOnClick, first.lblNote->FOnClick);
  // An event the text does not name stays unassigned.
  EXPECT_FALSE(first.pnlMain->FOnKeyDown.Assigned());
}

// Label names the case in SCOPED_TRACE, and Message is the exact text expected from EReadError.
struct TErrorCase {
  const char* Label;
  const char* Text;
  const char* Message;
};

// Each form is complete but for its one mistake.
const TErrorCase ErrorCases[] = {
    {"unknown class", "object Main: TReadRoot\n  object x: TFoo\n  end\nend\n", "bad.vfm:2: unknown class TFoo"},
    {"root of another class", "object Main: TReadOtherRoot\nend\n",
     "bad.vfm:1: the form describes a TReadOtherRoot, not a TReadRoot"},
    {"unknown root property", "object Main: TReadRoot\n  Colour = 1\nend\n",
     "bad.vfm:2: Main.Colour: TReadRoot has no property Colour"},
    {"unknown property",
     "object Main: TReadRoot\n  object a: TReadPanel\n    Left = 1\n    Stretchh = True\n  end\nend\n",
     "bad.vfm:4: a.Stretchh: TReadPanel has no property Stretchh"},
    {"unknown sub-object", "object Main: TReadRoot\n  object a: TReadPanel\n    Fnt.Height = 1\n  end\nend\n",
     "bad.vfm:3: a.Fnt.Height: TReadPanel has no property Fnt"},
    {"unknown nested property",
     "object Main: TReadRoot\n  object a: TReadPanel\n    Font.Shadow.Colr = 1\n  end\nend\n",
     "bad.vfm:3: a.Font.Shadow.Colr: TReadShadow has no property Colr"},
    {"enumeration member", "object Main: TReadRoot\n  object a: TReadPanel\n    Align = alMiddle\n  end\nend\n",
     "bad.vfm:3: a.Align: Invalid property value alMiddle"},
    {"set member", "object Main: TReadRoot\n  object a: TReadPanel\n    Anchors = [akLeft, akCenter]\n  end\nend\n",
     "bad.vfm:3: a.Anchors: Invalid set member akCenter"},
    {"set written bare", "object Main: TReadRoot\n  object a: TReadPanel\n    Anchors = akLeft\n  end\nend\n",
     "bad.vfm:3: a.Anchors: expected a set, found identifier akLeft"},
    {"no handler", "object Main: TReadRoot\n  object a: TReadPanel\n    OnClick = ItemClik\n  end\nend\n",
     "bad.vfm:3: a.OnClick: no handler named ItemClik"},
    {"handler of another signature",
     "object Main: TReadRoot\n  object a: TReadPanel\n    OnKeyDown = ItemClick\n  end\nend\n",
     "bad.vfm:3: a.OnKeyDown: Handler has the wrong signature for this event"},
    {"missing asset",
     "object Main: TReadRoot\n  object a: TReadPanel\n    Picture.Data = asset 'bar.png'\n  end\nend\n",
     "bad.vfm:3: a.Picture.Data: missing asset 'bar.png'"},
    {"string for an integer", "object Main: TReadRoot\n  object a: TReadPanel\n    Left = 'ten'\n  end\nend\n",
     "bad.vfm:3: a.Left: expected an integer, found string 'ten'"},
    {"integer for a boolean", "object Main: TReadRoot\n  object a: TReadPanel\n    Visible = 1\n  end\nend\n",
     "bad.vfm:3: a.Visible: expected True or False, found integer 1"},
    {"identifier for a boolean", "object Main: TReadRoot\n  object a: TReadPanel\n    Visible = Yes\n  end\nend\n",
     "bad.vfm:3: a.Visible: expected True or False, found Yes"},
    {"colour name", "object Main: TReadRoot\n  object a: TReadPanel\n    Color = clPink\n  end\nend\n",
     "bad.vfm:3: a.Color: unknown colour clPink"},
    {"colour out of range", "object Main: TReadRoot\n  object a: TReadPanel\n    Color = $100000000\n  end\nend\n",
     "bad.vfm:3: a.Color: colour out of range: 4294967296"},
    {"setter raises", "object Main: TReadRoot\n  object a: TReadPanel\n    Fail = 0\n  end\nend\n",
     "bad.vfm:3: a.Fail: Fail must be positive"},
    {"class leaves the value unread", "object Main: TReadRoot\n  object a: TReadPanel\n    Ignored = 1\n  end\nend\n",
     "bad.vfm:3: a.Ignored: TReadPanel did not read the value of Ignored"},
    {"Loaded raises", "object Main: TReadRoot\n  object a: TReadPanel\n    FailOnLoad = True\n  end\nend\n",
     "bad.vfm:2: a: not ready"},
    {"duplicate name", "object Main: TReadRoot\n  object a: TReadPanel\n  end\n  object a: TReadControl\n  end\nend\n",
     "bad.vfm:4: a: A component named a already exists"},
    {"lines counted through multi-line values",
     "object Main: TReadRoot\n  object a: TReadPanel\n    Caption = 'x' +\n      'y'\n    Picture.Data = {00\n"
     "      01}\n    Left = True\n  end\nend\n",
     "bad.vfm:7: a.Left: expected an integer, found identifier True"},
    // Syntax.
    {"missing '='", "object Main: TReadRoot\n  object a: TReadPanel\n    Left 1\n  end\nend\n",
     "bad.vfm:3: expected '=' after Left, found number 1"},
    {"missing value", "object Main: TReadRoot\n  object a: TReadPanel\n    Left =\n  end\nend\n",
     "bad.vfm:4: expected a value for Left, found end"},
    {"unterminated string", "object Main: TReadRoot\n  object a: TReadPanel\n    Caption = 'abc\n  end\nend\n",
     "bad.vfm:3: unterminated string"},
    {"'+' without a string", "object Main: TReadRoot\n  object a: TReadPanel\n    Caption = 'a' + 1\n  end\nend\n",
     "bad.vfm:3: expected a string after '+', found number 1"},
    {"character code out of range",
     "object Main: TReadRoot\n  object a: TReadPanel\n    Caption = #65536\n  end\nend\n",
     "bad.vfm:3: character code out of range: #65536"},
    {"odd hex digits", "object Main: TReadRoot\n  object a: TReadPanel\n    Picture.Data = {AB\n  C}\n  end\nend\n",
     "bad.vfm:3: odd number of hex digits in binary data"},
    {"bad hex digit", "object Main: TReadRoot\n  object a: TReadPanel\n    Picture.Data = {AG}\n  end\nend\n",
     "bad.vfm:3: invalid character in binary data: 'G'"},
    {"unexpected character", "object Main: TReadRoot\n  object a: TReadPanel\n    Left = 1;\n  end\nend\n",
     "bad.vfm:3: unexpected character ';'"},
    {"integer out of range", "object Main: TReadRoot\n  Tag = 99999999999999999999\nend\n",
     "bad.vfm:2: number out of range: 99999999999999999999"},
    {"lowest integer negated", "object Main: TReadRoot\n  Tag = - $8000000000000000\nend\n",
     "bad.vfm:2: integer out of range: -$8000000000000000"},
    {"missing 'end'", "object Main: TReadRoot\n  object a: TReadPanel\n    Left = 1\n  end\n",
     "bad.vfm:5: missing 'end' of object Main (line 1)"},
    {"text after the root", "object Main: TReadRoot\nend\nend\n",
     "bad.vfm:3: expected end of text after the root object, found end"},
    {"property after a nested object",
     "object Main: TReadRoot\n  object a: TReadPanel\n  end\n  Caption = 'late'\nend\n",
     "bad.vfm:4: property Caption of Main comes after a nested object"},
    {"object without a class", "object Main: TReadRoot\n  object a TReadPanel\n  end\nend\n",
     "bad.vfm:2: expected ':' after the object name a, found TReadPanel"},
};

TEST_F(FormReaderTest, ReportsEveryMistakeWithFileAndLine) {
  for (const TErrorCase& c : ErrorCases) {
    SCOPED_TRACE(c.Label);
    TReadRoot root;
    try {
      ReadComponentText(&root, c.Text, u"bad.vfm");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(Utf8(e.Message()), c.Message);
    }
    // What was created stays with the root; nothing is left loading.
    EXPECT_FALSE(root.ComponentState().Contains(csLoading));
    // After any failure, the root and every component created so far are out of csLoading.
    for (int i = 0; i < root.ComponentCount(); ++i)
      EXPECT_FALSE(root.Components(i)->ComponentState().Contains(csLoading));
  }
}

TEST_F(FormReaderTest, NestingIsLimitedWithoutExhaustingTheStack) {
  // Depth 256 reads; one more, or twenty thousand more, is an error at the first object too deep.
  auto nested = [](int depth) {
    // nested(depth) writes the root plus depth - 1 panels, each inside the last, then depth ends,
    // so depth counts the root.
    std::string text = "object Main: TReadRoot\n";
    for (int i = 1; i < depth; ++i) text += "object p" + std::to_string(i) + ": TReadPanel\n";
    for (int i = 0; i < depth; ++i) text += "end\n";
    return text;
  };
  TReadRoot deepest;
  ReadComponentText(&deepest, nested(256), u"deep.vfm");
  // 256 levels give 255 components, because the root is not one of its own components.
  EXPECT_EQ(deepest.ComponentCount(), 255);
  for (int depth : {257, 20000}) {
    SCOPED_TRACE(depth);
    TReadRoot root;
    try {
      ReadComponentText(&root, nested(depth), u"deep.vfm");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(Utf8(e.Message()), "deep.vfm:257: objects nested too deeply (more than 256 levels)");
    }
  }
}

TEST_F(FormReaderTest, ReadsEmbeddedFormsAndAssets) {
  static const char form[] =
      "object Main: TReadRoot\n"
      "  object pnlMain: TReadPanel\n"
      "    Picture.Data = asset 'reader-test.bin'\n"
      "  end\n"
      "end\n";
  static const unsigned char asset[] = {7, 0, 9};
  // sizeof form - 1 leaves out the string literal's terminating NUL.
  RegisterResource(u"reader-test.vfm", reinterpret_cast<const unsigned char*>(form), sizeof form - 1);
  RegisterResource(u"reader-test.bin", asset, sizeof asset);

  TReadRoot root;
  // No asset loader is passed, so 'reader-test.bin' is resolved from the resources registered
  // above.
  ReadComponentResource(&root, u"reader-test.vfm");
  ASSERT_NE(root.pnlMain, nullptr);
  EXPECT_EQ(root.pnlMain->FPicture.FData, (std::vector<uint8_t>{7, 0, 9}));

  TReadRoot other;
  try {
    ReadComponentResource(&other, u"no-such.vfm");
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    // A missing resource is reported with its name but no line number.
    EXPECT_EQ(Utf8(e.Message()), "no-such.vfm: no such form resource");
  }
}

}  // namespace
