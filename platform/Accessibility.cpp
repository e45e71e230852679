/*
 * Exposes controls to assistive tools and announces their changes. TControlAccessible answers
 * queries by forwarding to its control's Accessible* methods and converts between the control's
 * UTF-16 code units and the tool's character offsets with CharOfUnit and UnitOfChar. The Announce
 * functions first look up the form window's listener and do nothing without one.
 * AnnounceTextAndCaret compares the control's current text, caret and selection with the values it
 * last announced, which it stores on the node, and sends only the differences.
 */
#include "platform/Accessibility.h"

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/WindowManager.h"

namespace vcl {

// ---------------------------------------------------------------- characters and code units

static bool IsHigh(Char c) { return c >= 0xD800 && c <= 0xDBFF; }
// A high surrogate (0xD800 to 0xDBFF) followed by a low one (0xDC00 to 0xDFFF) encodes one
// character in two units.
static bool IsLow(Char c) { return c >= 0xDC00 && c <= 0xDFFF; }

int CharCount(const String& s) { return CharOfUnit(s, int(s.size())); }

int CharOfUnit(const String& s, int unitOffset) {
  int chars = 0;
  for (int i = 0; i < unitOffset && i < int(s.size()); ++i)
    if (!(IsLow(s[size_t(i)]) && i > 0 && IsHigh(s[size_t(i - 1)]))) ++chars;
  return chars;
}

int UnitOfChar(const String& s, int charOffset) {
  int i = 0;
  for (int c = 0; c < charOffset && i < int(s.size()); ++c) {
    ++i;
    // Example: for a, high, low, b, charOffset 2 gives 3, the unit of b. Offsets past the end
    // clamp to the string length.
    if (i < int(s.size()) && IsLow(s[size_t(i)]) && IsHigh(s[size_t(i - 1)])) ++i;
  }
  return i;
}

// ---------------------------------------------------------------- the node

TControlAccessible::TControlAccessible(TControl* control) : FControl(control) {}

TAccessibleRole TControlAccessible::Role() { return FControl->AccessibleRole(); }

String TControlAccessible::Name() {
  // A text box is never named by its text.
  if (HasText()) return FControl->FAccessibleName.empty() ? FControl->Hint() : FControl->FAccessibleName;
  return FControl->AccessibleName();
}

// The hint is left out when it is already the name, so a tool does not read it twice.
String TControlAccessible::Description() { return FControl->Hint() == Name() ? String() : FControl->Hint(); }

TAccessibleStates TControlAccessible::States() {
  TAccessibleStates s;
  TControl* c = FControl;
  if (c->Showing()) s.Include(TAccessibleState::Visible);
  if (c->AccessibleShowing()) s.Include(TAccessibleState::Showing);
  bool enabled = true;
  // Enabled requires the control and every ancestor to be enabled.
  for (TControl* p = c; p; p = p->Parent()) enabled = enabled && p->Enabled();
  if (enabled) s.Include(TAccessibleState::Enabled);
  if (c->AccessibleFocusable()) s.Include(TAccessibleState::Focusable);
  if (c->Focused()) s.Include(TAccessibleState::Focused);
  if (c->KeyPressed() || c->ControlState().Contains(TControlStateItem::csLButtonDown))
    s.Include(TAccessibleState::Pressed);
  if (c->AccessibleEditable()) s.Include(TAccessibleState::Editable);
  return s;
}

IAccessibleNode* TControlAccessible::Parent() {
  TWinControl* p = FControl->Parent();
  return p ? p->AccessibleNode() : nullptr;
}

int TControlAccessible::ChildCount() { return int(FControl->AccessibleChildren().size()); }

IAccessibleNode* TControlAccessible::Child(int index) {
  auto list = FControl->AccessibleChildren();
  if (index < 0 || index >= int(list.size())) return nullptr;
  return list[size_t(index)]->AccessibleNode();
}

int TControlAccessible::IndexInParent() {
  if (!FControl->Parent()) return 0;
  const TControl* parent = FControl->Parent();
  auto list = parent->AccessibleChildren();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == FControl) return int(i);
  // -1 means the parent does not list this control among its accessible children.
  return -1;
}

TRect TControlAccessible::Extents() {
  return FControl->AccessibleExtents();
}

bool TControlAccessible::GrabFocus() {
  if (!FControl->AccessibleFocusable() || !FControl->ShowingOnScreen()) return false;
  try {
    FControl->SetFocus();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

IWebView* TControlAccessible::WebView() {
  return FControl->AccessibleWebView();
}

int TControlAccessible::ActionCount() {
  TAccessibleRole role = Role();
  return role == TAccessibleRole::PushButton || role == TAccessibleRole::Link ? 1 : 0;
}

String TControlAccessible::ActionName(int index) {
  return index == 0 && ActionCount() > 0 ? String(u"click") : String();
}

bool TControlAccessible::DoAction(int index) {
  if (index != 0 || ActionCount() == 0) return false;
  bool enabled = true;
  for (TControl* p = FControl; p; p = p->Parent()) enabled = enabled && p->Enabled();
  // The same enabled-ancestor and on-screen checks apply as for focus.
  if (!enabled || !FControl->ShowingOnScreen()) return false;
  // The click runs from the loop, not inside the tool's request: a handler may open a modal
  // box. Requests that come faster than the loop runs make one click.
  if (!FActionPending) {
    FActionPending = true;
    TWindowManager::Instance().PostMessage(FControl, CM_ACCESSIBLEACTION, 0, 0);
  }
  // true is returned even when a click was already pending and none was posted.
  return true;
}

bool TControlAccessible::HasText() { return FControl->AccessibleHasText(); }

String TControlAccessible::Text() { return HasText() ? FControl->AccessibleText() : String(); }

int TControlAccessible::CaretOffset() {
  if (!HasText()) return -1;
  int anchor = 0, caret = 0;
  FControl->AccessibleSelection(anchor, caret);
  // The caret arrives in code units and is converted to characters.
  return CharOfUnit(Text(), caret);
}

bool TControlAccessible::SetCaretOffset(int offset) {
  if (!HasText()) return false;
  String text = Text();
  // Offset equal to the character count is allowed, placing the caret after the last character.
  if (offset < 0 || offset > CharCount(text)) return false;
  int unit = UnitOfChar(text, offset);
  // Setting the caret is a selection collapsed to one point.
  return FControl->AccessibleSetSelection(unit, unit);
}

bool TControlAccessible::Selection(int& start, int& end) {
  start = end = 0;
  if (!HasText()) return false;
  int anchor = 0, caret = 0;
  FControl->AccessibleSelection(anchor, caret);
  // An empty selection reports false with both ends set to 0.
  if (anchor == caret) return false;
  String text = Text();
  // Sorted ends: start comes first whichever way the selection was made.
  start = CharOfUnit(text, std::min(anchor, caret));
  end = CharOfUnit(text, std::max(anchor, caret));
  return true;
}

bool TControlAccessible::SetSelection(int start, int end) {
  if (!HasText()) return false;
  String text = Text();
  const int n = CharCount(text);
  if (start < 0 || end < 0 || start > n || end > n) return false;
  return FControl->AccessibleSetSelection(UnitOfChar(text, start), UnitOfChar(text, end));
}

bool TControlAccessible::IsEditable() { return HasText() && FControl->AccessibleEditable(); }

bool TControlAccessible::ReplaceText(int start, int end, const String& text) {
  if (!IsEditable()) return false;
  String now = Text();
  const int n = CharCount(now);
  if (start < 0 || end < start || start > n || end > n) return false;
  return FControl->AccessibleReplace(UnitOfChar(now, start), UnitOfChar(now, end), text);
}

TRect TControlAccessible::CharExtents(int offset) {
  if (!HasText()) return {};
  const String text = Text();
  // Only offsets of existing characters have bounds; the end position gives an empty rectangle.
  if (offset < 0 || offset >= CharCount(text)) return {};
  const TRect r = FControl->AccessibleCharBounds(UnitOfChar(text, offset));
  if (r.IsEmpty()) return {};
  const TPoint o = FControl->ClientToForm({0, 0});
  // Bounds arrive in client coordinates and are moved to form coordinates by the client origin's
  // offset.
  return r.Offset(o.X, o.Y);
}

int TControlAccessible::OffsetAtPoint(TPoint client) {
  if (!HasText()) return -1;
  const TPoint o = FControl->ClientToForm({0, 0});
  // The reverse of CharExtents: the form point is moved back into client coordinates.
  const int unit = FControl->AccessibleUnitAt({client.X - o.X, client.Y - o.Y});
  const String text = Text();
  // The tip shown in an empty box is no text.
  if (unit < 0 || unit >= int(text.size())) return -1;
  return CharOfUnit(text, unit);
}

// ---------------------------------------------------------------- announcements

IAccessibleEvents* AccessibleEventsOf(const TControl* control) {
  // Any missing link (no control, form or native window) gives null, meaning nobody listens.
  TCustomForm* form = control ? control->GetParentForm() : nullptr;
  INativeWindow* native = form ? form->NativeWindow() : nullptr;
  return native ? native->AccessibleEvents() : nullptr;
}

void AnnounceFocus(TControl* control) {
  if (IAccessibleEvents* events = AccessibleEventsOf(control)) events->FocusChanged(control->AccessibleNode());
}

void AnnounceStructure(TControl* control) {
  if (IAccessibleEvents* events = AccessibleEventsOf(control)) events->StructureChanged();
}

void AnnounceState(TControl* control, TAccessibleState state, bool on) {
  if (IAccessibleEvents* events = AccessibleEventsOf(control))
    events->StateChanged(control->AccessibleNode(), state, on);
}

void AnnounceTextAndCaret(TControl* control) {
  IAccessibleEvents* events = AccessibleEventsOf(control);
  if (!events) return;
  // The control's node must be a TControlAccessible, which holds the last announced state.
  auto* node = static_cast<TControlAccessible*>(control->AccessibleNode());
  const String text = node->Text();
  const int caret = node->CaretOffset();
  TTextRange selection;
  if (!node->Selection(selection.Start, selection.End)) selection = {};
  if (!node->FAnnounced) {
    // The first announcement after a tool started listening: what it reads now is the start.
    node->FAnnounced = true;
    node->FAnnouncedText = text;
    node->FAnnouncedCaret = caret;
    node->FAnnouncedSelection = selection;
    events->CaretMoved(node, caret);
    if (selection.Start != selection.End) events->SelectionChanged(node);
    return;
  }
  const String old = node->FAnnouncedText;
  if (old != text) {
    // The common part at both ends stays; the middle was removed and inserted.
    size_t head = 0;
    while (head < old.size() && head < text.size() && old[head] == text[head]) ++head;
    while (head > 0 && IsLow(old[head]) && head < old.size()) --head;
    size_t tail = 0;
    // Both scans are bounded by the part after head, so the common ends never overlap. Example:
    // abcd to abXd gives head 2 and tail 1, so c is removed and X inserted at 2.
    while (tail < old.size() - head && tail < text.size() - head &&
           old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
      ++tail;
    // The tail backs off rather than start inside a surrogate pair whose high half is in the
    // middle.
    while (tail > 0 && IsLow(old[old.size() - tail]) && old.size() - tail > head && IsHigh(old[old.size() - tail - 1]))
      --tail;
    const int at = CharOfUnit(old, int(head));
    const String removed = old.substr(head, old.size() - head - tail);
    const String inserted = text.substr(head, text.size() - head - tail);
    node->FAnnouncedText = text;
    // Removal is announced before insertion, both at the same character offset.
    if (!removed.empty()) events->TextRemoved(node, at, removed);
    if (!inserted.empty()) events->TextInserted(node, at, inserted);
  }
  if (caret != node->FAnnouncedCaret) {
    node->FAnnouncedCaret = caret;
    events->CaretMoved(node, caret);
  }
  // The selection is compared whole and announced only when it differs from the last one.
  if (!(selection == node->FAnnouncedSelection)) {
    node->FAnnouncedSelection = selection;
    events->SelectionChanged(node);
  }
}

}  // namespace vcl
