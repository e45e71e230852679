// The lookup window's name box driven by a sequence of actions read from the input: typing
// (control characters and lone surrogates too), editing and clipboard keys, pastes up to 1 MB,
// selections, undo, input-method pre-edit and commit, the mouse, focus, and Enter. After each
// action the box's rules are checked: the selection lies in the text, tip mode agrees with the
// text, and Enter looks up the site's address for the percent-encoded trimmed name (worked out
// here on its own) or, for an empty name, asks for one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/uFmNoBorderCustom.h"
#include "platform/Windows.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/fuzz/FuzzTargets.h"

namespace vcl::fuzz {

namespace {

// Reads the input front to back; past its end every read is zero.
class TInput {
 public:
  TInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  bool More() const { return FPos < FSize; }
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  uint16_t Word16() { return uint16_t(Byte() | Byte() << 8); }
  String Text(size_t most) {
    String out(size_t(Byte()) % most + 1, u' ');
    for (Char& c : out) c = Char(Word16());
    return out;
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// The lookup address's name part: UTF-8 of the name (a lone surrogate as U+FFFD), every byte
// but the unreserved ones as %XX.
std::string EncodedName(const String& name) {
  std::string utf8;
  for (size_t i = 0; i < name.size(); ++i) {
    char32_t cp = name[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (name[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;
    if (cp < 0x80) {
      utf8 += char(cp);
    } else if (cp < 0x800) {
      utf8 += char(0xC0 | cp >> 6);
      utf8 += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      utf8 += char(0xE0 | cp >> 12);
      utf8 += char(0x80 | (cp >> 6 & 0x3F));
      utf8 += char(0x80 | (cp & 0x3F));
    } else {
      utf8 += char(0xF0 | cp >> 18);
      utf8 += char(0x80 | (cp >> 12 & 0x3F));
      utf8 += char(0x80 | (cp >> 6 & 0x3F));
      utf8 += char(0x80 | (cp & 0x3F));
    }
  }
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : utf8) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
        b == '.' || b == '~') {
      out += char(b);
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

String Trimmed(const String& text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return text.substr(first, last - first);
}

class TEditRun {
 public:
  TEditRun() : FBackend(headless::Headless()) {
    FBackend.ClearRecords();
    FForm = new TFmNoBorderCustom(Application);
    Application->SetMainForm(FForm);
    FForm->Show();
    FBackend.RunToIdle();
    FBackend.AdvanceClock(10);
    FWindow = FBackend.WindowOf(FForm);
    if (!FWindow) Broken("the lookup window has a native window");
  }
  ~TEditRun() {
    Application->SetMainForm(nullptr);
    FForm->Free();
    FBackend.RunToIdle();
  }

  void Act(TInput& in) {
    static constexpr Word keys[] = {VK_BACK, VK_DELETE,  VK_LEFT, VK_RIGHT, VK_HOME,  VK_END, VK_ESCAPE, VK_INSERT,
                                    VK_LWIN, VK_CONTROL, VK_MENU, VK_TAB,   VK_SPACE, VK_UP,  VK_DOWN,   VK_APPS};
    static constexpr Word ctrlKeys[] = {'A', 'C', 'V', 'X', 'Z', 'Y'};
    TFsEdit* box = FForm->etwanwan;
    const int action = in.Byte() % 12;
    switch (action) {
      case 0:
        FWindow->Type(in.Text(8));
        break;
      case 1:
        FWindow->Press(keys[in.Byte() % std::size(keys)], Shift(in.Byte()));
        break;
      case 2:
        FWindow->Press(ctrlKeys[in.Byte() % std::size(ctrlKeys)], TShiftState{ssCtrl});
        break;
      case 3: {
        // A pattern of up to 8 characters (line breaks and NULs among them) repeated to up
        // to 512 K UTF-16 units, 1 MB.
        const String pattern = in.Text(8);
        const size_t length = (size_t(in.Word16()) << 3 | (in.Byte() & 7)) + 1;
        String text;
        text.reserve(length);
        while (text.size() < length) text += pattern;
        text.resize(length);
        FBackend.SetClipboardText(text);
        FWindow->Press('V', TShiftState{ssCtrl});
        break;
      }
      case 4:
        box->SetSelStart(int16_t(in.Word16()));
        box->SetSelLength(int16_t(in.Word16()));
        break;
      case 5:
        box->Undo();
        break;
      // What the input method shows or gives comes with a key-down 229, as the real backend
      // announces it (also output that no key in hand brought).
      case 6: {
        const String text = in.Text(4);
        FWindow->KeyDown(VK_PROCESSKEY);
        FWindow->ImePreedit(text, int8_t(in.Byte()));
        FWindow->KeyUp(VK_PROCESSKEY);
        break;
      }
      case 7:
        FWindow->KeyDown(VK_PROCESSKEY);
        FWindow->ImeCommit(in.Text(4));
        FWindow->KeyUp(VK_PROCESSKEY);
        break;
      case 8: {
        const TRect r = box->BoundsRect();
        const int x = r.Left + int8_t(in.Byte()), y = r.Top + int8_t(in.Byte()) / 8;
        const uint8_t how = in.Byte();
        if (how & 1) {
          FWindow->DoubleClick(x, y);
        } else {
          FWindow->MouseDown(x, y);
          FWindow->MouseMove(x + int8_t(in.Byte()), y, TShiftState{ssLeft});
          FWindow->MouseUp(x, y);
        }
        break;
      }
      case 9:
        FWindow->Focus((in.Byte() & 1) != 0);
        break;
      case 10:
        FWindow->KeyDown(VK_PROCESSKEY);
        FWindow->KeyUp(VK_PROCESSKEY);
        break;
      case 11:
        Enter();
        break;
    }
    FBackend.RunToIdle();
    if (FTrace)
      std::fprintf(stderr, "action %d: tip %d, shown '%s', selection %d+%d\n", action, int(box->ShowingTip()),
                   StringToUtf8(box->TControl::Text()).c_str(), box->SelStart(), box->SelLength());
    Check();
  }

 private:
  static TShiftState Shift(uint8_t bits) {
    TShiftState s;
    if (bits & 1) s.Include(ssShift);
    if (bits & 2) s.Include(ssCtrl);
    if (bits & 4) s.Include(ssAlt);
    return s;
  }

  size_t Navigations() const {
    size_t count = 0;
    for (auto* view : FWindow->WebViews) count += view->Navigations.size();
    return count;
  }
  String LastNavigation() const {
    String last;
    for (auto* view : FWindow->WebViews)
      if (!view->Navigations.empty()) last = view->Navigations.back();
    return last;
  }

  void Enter() {
    TFsEdit* box = FForm->etwanwan;
    if (!box->Focused()) return;
    const String name = Trimmed(box->Text());
    const size_t navigations = Navigations(), boxes = FBackend.MessageBoxes.size();
    FWindow->Press(VK_RETURN);
    if (name.empty()) {
      if (Navigations() != navigations) Broken("Enter with no name looks nothing up");
      if (FBackend.MessageBoxes.size() != boxes + 1) Broken("Enter with no name asks for one");
      return;
    }
    if (Navigations() != navigations + 1) Broken("Enter with a name looks it up once");
    const String expected = SiteAddress + u"/g/x/#username=" + Utf8ToString(EncodedName(name));
    if (LastNavigation() != expected)
      Broken("the lookup address is the site, the path and the encoded trimmed name",
             StringToUtf8(LastNavigation()).c_str());
  }

  void Check() {
    TFsEdit* box = FForm->etwanwan;
    const String shown = box->TControl::Text();
    const int length = int(shown.size());
    if (box->SelStart() < 0 || box->SelLength() < 0 || box->SelStart() + box->SelLength() > length)
      Broken("the selection lies in the text");
    if (box->ShowingTip()) {
      if (shown != box->Tip()) Broken("the tip shows in tip mode");
      if (!box->Text().empty()) Broken("the text is empty in tip mode");
      if (box->PasswordChar() != 0) Broken("no password character in tip mode");
      if (!box->PreeditText().empty()) Broken("the tip never shows beside a pre-edit");
    } else if (box->Text() != shown) {
      Broken("outside tip mode the text is what the box shows");
    }
  }

  // VELBROOK_FUZZ_TRACE=1 prints each action and the box after it, to read a failing input.
  const bool FTrace = std::getenv("VELBROOK_FUZZ_TRACE") != nullptr;
  headless::THeadlessBackend& FBackend;
  TFmNoBorderCustom* FForm = nullptr;
  headless::THeadlessWindow* FWindow = nullptr;
};

}  // namespace

int FuzzEdit(const uint8_t* data, size_t size) {
  SetUpOnce();
  TInput in(data, size);
  TEditRun run;
  for (int actions = 0; in.More() && actions < 64; ++actions) run.Act(in);
  return 0;
}

}  // namespace vcl::fuzz
