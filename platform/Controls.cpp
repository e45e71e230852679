/*
 * Implements the layer of visual controls that sit inside a parent windowed control and, at the
 * top of the chain, a form. Property setters change a field and then tell the parent (Realign,
 * InvalidateRect), the owning form (focus) and the single window manager, which holds focus, mouse
 * capture, hover and pending paint. State changes and input go as messages through Perform into
 * WndProc: mouse, key and notification messages are handled there, and the rest fall to
 * DefaultHandler, which keeps the control's text. Form reading enters through ReadProperty, which
 * reads each value within a range before calling the setter. Graphic controls paint on WM_PAINT
 * through a canvas whose device context lies on the parent form's surface.
 */
#include "platform/Controls.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "platform/Accessibility.h"
#include "platform/Forms.h"
#include "platform/Reader.h"
#include "platform/WindowManager.h"
#include "platform/Windows.h"

namespace vcl {

namespace {
// The one window manager instance; every control shares its focus, capture, hover and paint queue.
TWindowManager& WM() { return TWindowManager::Instance(); }

// A position, extent or margin read from a form: within what a window's coordinates can hold
// (mouse messages carry them in 16 bits), so that sums of two never overflow.
int ReadCoordinate(TReader& Reader) { return int(Reader.ReadInteger(-32768, 32767)); }
}  // namespace

// ---------------------------------------------------------------- TMargins

void TMargins::Set(int& field, int v) {
  // An unchanged value returns early, so a realign runs only on a real change.
  if (field == v) return;
  field = v;
  Changed();
}

void TMargins::SetMargins(int l, int t, int r, int b) {
  // Setting all four at once realigns at most once, not once per side.
  if (FLeft == l && FTop == t && FRight == r && FBottom == b) return;
  FLeft = l;
  FTop = t;
  FRight = r;
  FBottom = b;
  Changed();
}

void TMargins::Changed() {
  // Margins affect layout only when the control aligns with margins and has a parent to realign.
  if (FControl && FControl->AlignWithMargins() && FControl->Parent()) FControl->Parent()->Realign();
}

void TMargins::Assign(TPersistent* Source) {
  // From another TMargins the four values are copied in one SetMargins call; any other source goes
  // to the inherited Assign, which asks the source to assign itself.
  if (auto* m = dynamic_cast<TMargins*>(Source)) {
    SetMargins(m->FLeft, m->FTop, m->FRight, m->FBottom);
    return;
  }
  TPersistent::Assign(Source);
}

bool TMargins::ReadProperty(const String& Name, TReader& Reader) {
  // Each side is read as a coordinate in -32768..32767. Names that are not sides go to the
  // inherited reader, which returns false for names it does not know.
  if (Name == u"Left")
    SetLeft(ReadCoordinate(Reader));
  else if (Name == u"Top")
    SetTop(ReadCoordinate(Reader));
  else if (Name == u"Right")
    SetRight(ReadCoordinate(Reader));
  else if (Name == u"Bottom")
    SetBottom(ReadCoordinate(Reader));
  else
    return TPersistent::ReadProperty(Name, Reader);
  return true;
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FColor(clWindow) {
  // Margins and font are owned by the control and deleted in its destructor.
  FMargins = new TMargins(this);
  FFont = new TFont();
  // The font's change event routes to FontChanged, so any edit of the font marks it as no longer
  // inherited and repaints.
  FFont->OnChange = MakeMethod<&TControl::FontChanged>(this);
}

TControl::~TControl() {
  // A control deleted directly, not through Free, has not been torn down yet. Its control part
  // runs here, while margins and font still exist. Virtual calls in a destructor reach only this
  // class.
  if (!TornDown()) TControl::BeforeDestruction();
  delete FMargins;
  delete FFont;
}

void TControl::BeforeDestruction() {
  // Teardown may be reached both from Free and from the destructor; the flag makes the second call
  // do nothing.
  if (TornDown()) return;
  // csDestroying is set first, so a paint arriving during teardown is skipped.
  Destroying();
  if (FAccessible) {
    // A tool may still hold the node: it hears that it goes, then holds nothing of it.
    if (IAccessibleEvents* events = AccessibleEventsOf(this)) events->NodeGone(FAccessible);
    delete FAccessible;
    FAccessible = nullptr;
  }
  // The window manager drops its references (focus, capture, hover) before the control leaves its
  // parent.
  WM().ControlDestroyed(this);
  SetParent(nullptr);
  // The component's teardown (owner, free notification) comes last, after the control has left the
  // tree.
  TComponent::BeforeDestruction();
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  // The parent is changed by removing from the old one first, then inserting into the new one;
  // each of these maintains the parent's lists.
  if (AParent == this) throw EInvalidOperation(u"A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* AParent) {
  // Only a windowed control can be a parent; a non-windowed parent component in the description
  // leaves the control without a parent.
  if (auto* w = dynamic_cast<TWinControl*>(AParent)) SetParent(w);
}

// Walks to the topmost ancestor and returns it only if it is a form; a control in a tree without a
// form gets nullptr.
TCustomForm* TControl::GetParentForm() const {
  const TControl* c = this;
  while (c->FParent) c = c->FParent;
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Auto-sizing can call SetBounds again; FInSetBounds stops that inner call from autosizing once
  // more. During loading the size is taken as read and Loaded adjusts it later.
  if (FAutoSize && !FComponentState.Contains(csLoading) && !FInSetBounds) {
    int w = AWidth, h = AHeight;
    TScopedChange inSetBounds(FInSetBounds, true);
    // CanAutoSize may change w and h; they are used only when it returns true.
    if (CanAutoSize(w, h)) {
      AWidth = w;
      AHeight = h;
    }
  }
  // Negative sizes become zero: SetBounds(0, 0, -5, 20) stores width 0, height 20.
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  // Identical bounds cause no repaint, realign or Resize.
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  TRect old = BoundsRect();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  BoundsChanged(old);
}

void TControl::BoundsChanged(const TRect& oldBounds) {
  if (FParent) {
    // Both the old and the new area are repainted in the parent, so nothing is left behind where
    // the control was.
    FParent->InvalidateRect(oldBounds);
    FParent->InvalidateRect(BoundsRect());
    // An aligned control lets the parent lay it out again. Otherwise the parent's current client
    // size is recorded as the anchor baseline, except while the parent is itself aligning, when
    // that baseline must stay as it was.
    if (FAlign != alNone)
      RequestAlign();
    else if (!FParent->FControlState.Contains(TControlStateItem::csAligning))
      UpdateAnchorRules();
  }
  // Resize fires only when the size changed, not on a plain move.
  if (oldBounds.Width() != FWidth || oldBounds.Height() != FHeight) Resize();
}

// For a plain control the client area is the whole control at origin 0,0.
TRect TControl::ClientRect() const { return {0, 0, FWidth, FHeight}; }

// Adds the non-client part to the wanted client size: with Width 100 and ClientWidth 96,
// SetClientWidth(200) sets Width 204.
void TControl::SetClientWidth(int v) { SetWidth(v + (FWidth - ClientWidth())); }
void TControl::SetClientHeight(int v) { SetHeight(v + (FHeight - ClientHeight())); }

// Sums the offsets of every ancestor; a control with no parent gives its own left and top.
TPoint TControl::ClientOrigin() const {
  if (!FParent) return {FLeft, FTop};
  TPoint p = FParent->ClientOrigin();
  return {p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = ClientOrigin();
  return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = ClientOrigin();
  return {p.X - o.X, p.Y - o.Y};
}

// Converts through screen coordinates into the parent form's client coordinates; without a form
// the screen point is returned.
TPoint TControl::ClientToForm(TPoint p) const {
  TCustomForm* form = GetParentForm();
  TPoint s = ClientToScreen(p);
  if (!form) return s;
  return form->ScreenToClient(s);
}

void TControl::SetAlign(TAlign v) {
  if (FAlign == v) return;
  TAlign old = FAlign;
  FAlign = v;
  // A control that is or was aligned changes the parent's layout, so the parent realigns.
  if (FParent && (old != alNone || v != alNone)) RequestAlign();
}

void TControl::SetAnchors(TAnchors v) {
  if (FAnchors == v) return;
  FAnchors = v;
  // Re-records the parent's client size, so anchoring measures later parent resizes from the
  // current size.
  UpdateAnchorRules();
}

void TControl::SetAlignWithMargins(bool v) {
  if (FAlignWithMargins == v) return;
  FAlignWithMargins = v;
  // Margins matter only for aligned controls, so only they cause a realign.
  if (FAlign != alNone) RequestAlign();
}

void TControl::SetAutoSize(bool v) {
  if (FAutoSize == v) return;
  FAutoSize = v;
  // Switching auto-size on sizes the control at once; switching it off keeps the current size.
  if (v) AdjustSize();
}

bool TControl::CanAutoSize(int&, int&) { return true; }

// Re-applies the current bounds so that SetBounds runs CanAutoSize; nothing happens while loading.
void TControl::AdjustSize() {
  if (!FComponentState.Contains(csLoading)) SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TControl::RequestAlign() {
  if (FParent) FParent->Realign();
}

void TControl::UpdateAnchorRules() {
  if (!FParent) return;
  TRect r = FParent->ClientRect();
  FAnchorParentWidth = r.Width();
  FAnchorParentHeight = r.Height();
}

void TControl::AnchorToParent(int oldWidth, int oldHeight, int newWidth, int newHeight) {
  // Aligned controls are placed by alignment, not anchors.
  if (FAlign != alNone) return;
  int dw = newWidth - oldWidth, dh = newHeight - oldHeight;
  int l = FLeft, t = FTop, w = FWidth, h = FHeight;
  // Anchored left and right: the width follows the parent's change. Right only: the control moves
  // with the right edge. Neither: it moves by half the change, as Div computes it, keeping it
  // centred. Example: parent 200 wide grows to 260 with akRight only, so left moves by 60.
  if (FAnchors.Contains(akRight)) {
    if (FAnchors.Contains(akLeft))
      w += dw;
    else
      l += dw;
  } else if (!FAnchors.Contains(akLeft)) {
    l += Div(dw, 2);
  }
  if (FAnchors.Contains(akBottom)) {
    if (FAnchors.Contains(akTop))
      h += dh;
    else
      t += dh;
  } else if (!FAnchors.Contains(akTop)) {
    t += Div(dh, 2);
  }
  // The new parent size becomes the baseline for the next change.
  SetBounds(l, t, w, h);
  FAnchorParentWidth = newWidth;
  FAnchorParentHeight = newHeight;
}

void TControl::SetVisible(bool v) {
  if (FVisible == v) return;
  FVisible = v;
  // The notification is sent after the field changes, so handlers see the new value.
  Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
  if (FParent) {
    FParent->InvalidateRect(BoundsRect());
    if (FAlign != alNone) RequestAlign();
  }
  // Hiding a windowed control clears keyboard focus if the focus window is it or any of its
  // descendants.
  if (!v) {
    if (auto* self = dynamic_cast<TWinControl*>(this)) {
      TWinControl* focus = WM().FocusWindow();
      for (TControl* c = focus; c; c = c->FParent)
        if (c == self) {
          WM().SetFocusWindow(nullptr);
          break;
        }
    }
    // The form is told when a control that may hold its focus becomes hidden, unless the control
    // is the form itself.
    if (TCustomForm* form = GetParentForm(); form && form != this) form->FocusHolderGone(this);
  }
  AnnounceStructure(this);
  WM().UpdateHover();
}

void TControl::SetAccessibleRole(TAccessibleRole v) {
  FAccessibleRole = v;
  FAccessibleRoleSet = true;
  AnnounceStructure(this);
}

// Without a set accessible name, the control's text serves as its name.
String TControl::AccessibleName() const { return FAccessibleName.empty() ? GetText() : FAccessibleName; }

void TControl::SetAccessibleName(const String& v) {
  if (FAccessibleName == v) return;
  FAccessibleName = v;
  // Tools hear of the new name only if the node was ever created.
  if (FAccessible)
    if (IAccessibleEvents* events = AccessibleEventsOf(this)) events->NameChanged(FAccessible);
}

IAccessibleNode* TControl::AccessibleNode() {
  // The accessible node is made on first request; the control owns it and deletes it in
  // BeforeDestruction.
  if (!FAccessible) FAccessible = new TControlAccessible(this);
  return FAccessible;
}

bool TControl::Showing() const {
  // Every control up the chain must be visible, and the topmost must be a form that has a native
  // window.
  for (const TControl* c = this; c; c = c->FParent) {
    if (!c->FVisible) return false;
    if (!c->FParent) {
      auto* form = dynamic_cast<const TCustomForm*>(c);
      return form && form->NativeWindow();
    }
  }
  return false;
}

void TControl::SetEnabled(bool v) {
  if (FEnabled == v) return;
  FEnabled = v;
  Perform(CM_ENABLEDCHANGED, 0, 0);
  AnnounceState(this, TAccessibleState::Enabled, v);
  if (!v)
    if (TCustomForm* form = GetParentForm(); form && form != this) form->FocusHolderGone(this);
}

void TControl::SetTabStop(bool v) {
  if (FTabStop == v) return;
  FTabStop = v;
  // A windowed control keeps its place in the tab order whatever its TabStop.
  if (!FParent || dynamic_cast<TWinControl*>(this)) return;
  if (v) {
    FParent->FTabList.push_back(this);
  } else {
    // If the control holds focus, the form is told before the control leaves the tab list.
    if (Focused()) GetParentForm()->FocusHolderGone(this);
    std::erase(FParent->FTabList, static_cast<TControl*>(this));
  }
}

void TControl::PaintFocusMark(TCanvas* Canvas) {
  TCustomForm* form = GetParentForm();
  const TColor color = form ? form->FocusColor() : clWindowFrame;
  // Dots of the focus colour between white ones, round the control just inside its edge: it
  // shows on a light face and on a dark bar alike.
  const int i = FocusMarkInset();
  // Example: width 20, height 10, inset 1 gives l=1, t=1, r=18, b=8. A control too small to hold a
  // ring draws nothing.
  const int l = i, t = i, r = FWidth - 1 - i, b = FHeight - 1 - i;
  if (r <= l || b <= t) return;
  Canvas->Brush()->SetStyle(bsSolid);
  int n = 0;
  auto dot = [&](int x, int y) {
    // The colour alternates with every dot drawn, going round clockwise; each loop stops one short
    // of the next corner, so every corner is drawn once.
    Canvas->Brush()->SetColor(n++ % 2 ? clWhite : color);
    Canvas->FillRect(Rect(x, y, x + 1, y + 1));
  };
  for (int x = l; x < r; ++x) dot(x, t);
  for (int y = t; y < b; ++y) dot(r, y);
  for (int x = r; x > l; --x) dot(x, b);
  for (int y = b; y > t; --y) dot(l, y);
}

void TControl::GraphicKeyDown(Word& Key, TShiftState Shift) {
  // Combinations with Ctrl or Alt are left for others to handle.
  if (Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) return;
  // Enter clicks at once. Space only marks the press and shows it; the click comes in
  // GraphicKeyUp. Setting Key to 0 marks the key as handled.
  if (Key == VK_RETURN) {
    Key = 0;
    Click();
  } else if (Key == VK_SPACE) {
    Key = 0;
    if (FKeyPressed) return;  // held down: the key repeats, the click comes once on release
    FKeyPressed = true;
    Invalidate();
    AnnounceState(this, TAccessibleState::Pressed, true);
  }
}

void TControl::CancelKeyPress() {
  // Drops a pending Space press without a click.
  if (!FKeyPressed) return;
  FKeyPressed = false;
  Invalidate();
  AnnounceState(this, TAccessibleState::Pressed, false);
}

void TControl::GraphicKeyUp(Word& Key, TShiftState) {
  // Only a Space whose press was recorded here clicks, so a release without a matching press does
  // nothing.
  if (Key != VK_SPACE || !FKeyPressed) return;
  Key = 0;
  FKeyPressed = false;
  Invalidate();
  AnnounceState(this, TAccessibleState::Pressed, false);
  Click();
}

int TControl::TabOrder() const {
  // The position in the parent's tab list; -1 with no parent or when not in the list.
  if (!FParent) return -1;
  const auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TControl::SetTabOrder(int v) {
  // While a form description is read the siblings are not all there yet: the order is kept
  // and put into effect once the parent has loaded.
  if (FComponentState.Contains(csLoading)) {
    // Negative orders are stored as 0.
    FLoadedTabOrder = v < 0 ? 0 : v;
    return;
  }
  if (!FParent) return;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (v < 0) v = 0;
  // The value is clamped after the control is taken out: with three entries, SetTabOrder(5) on one
  // of them inserts it at index 2, the end.
  if (size_t(v) > list.size()) v = int(list.size());
  list.insert(list.begin() + v, this);
}

bool TControl::ShowingOnScreen() const {
  if (!Showing()) return false;
  // At each level up, the control must overlap its parent's client area and must not be fully
  // covered by a visible windowed sibling above it. For a graphic control, which is not in
  // FWinControls, every windowed sibling counts as above.
  for (const TControl* c = this; c->FParent; c = c->FParent) {
    const TWinControl* parent = c->FParent;
    const TRect r = c->BoundsRect();
    const TRect client = parent->ClientRect();
    if (r.Right <= client.Left || r.Left >= client.Right || r.Bottom <= client.Top || r.Top >= client.Bottom)
      return false;
    // Windowed siblings lie above every graphic one, and later windows above earlier ones.
    const auto& wins = parent->FWinControls;
    auto it = std::find(wins.begin(), wins.end(), c);
    for (auto above = it == wins.end() ? wins.begin() : it + 1; above != wins.end(); ++above) {
      const TRect a = (*above)->BoundsRect();
      if ((*above)->FVisible && a.Left <= r.Left && a.Top <= r.Top && a.Right >= r.Right && a.Bottom >= r.Bottom)
        return false;
    }
  }
  return true;
}

bool TControl::CanFocus() const {
  // Focusable only inside a form, with a place in the tab list, and with this control and every
  // ancestor visible and enabled.
  if (!GetParentForm() || TabOrder() < 0) return false;
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

void TControl::SetFocus() {
  TCustomForm* form = GetParentForm();
  if (!form) throw EInvalidOperation(u"Control '" + Name() + u"' has no parent window");
  if (!CanFocus()) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  form->FocusControl(this);
}

bool TControl::Focused() const {
  TCustomForm* form = GetParentForm();
  // Focus needs the form to be active as well as its active graphic to be this control.
  return form && form->Active() && form->ActiveGraphic() == this;
}

void TControl::SetColor(TColor v) {
  // Setting a colour, even the current one, ends inheriting the parent's colour.
  if (FColor == v) {
    FParentColor = false;
    return;
  }
  FColor = v;
  FParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool v) {
  if (FParentColor == v) return;
  FParentColor = v;
  if (v) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (FParentColor && FParent) {
    // SetColor clears FParentColor, so the flag is set back to keep following the parent.
    SetColor(FParent->Color());
    FParentColor = true;
  }
}

void TControl::SetParentFont(bool v) {
  if (FParentFont == v) return;
  FParentFont = v;
  if (v) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (FParentFont && FParent) {
    // Assigning the font fires its change event, whose handler clears FParentFont; the flag is
    // restored afterwards.
    FFont->Assign(FParent->Font());
    FParentFont = true;
  }
}

void TControl::FontChanged(TObject*) {
  // Any font change other than one from the parent ends font inheritance; ParentFontChanged sets
  // the flag back after its own change.
  FParentFont = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor v) {
  if (FCursor == v) return;
  FCursor = v;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetShowHint(bool v) {
  // An explicit value ends inheriting the parent's setting.
  FShowHint = v;
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool v) {
  FParentShowHint = v;
  // Turning inheritance on copies the parent's current value; with no parent the value stays as it
  // is.
  if (v && FParent) FShowHint = FParent->ShowHint();
}

void TControl::SetText(const String& v) {
  // Text passes as a pointer to a String in LParam, not as characters, so WndProc overrides can
  // supply or store text. Equal text sends nothing.
  if (v == GetText()) return;
  String copy = v;
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&copy));
  Perform(CM_TEXTCHANGED, 0, 0);
}

String TControl::GetText() const {
  String s;
  const_cast<TControl*>(this)->Perform(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&s));
  return s;
}

// Runs the message through this control's WndProc at once and returns whatever result the handlers
// left.
LRESULT TControl::Perform(Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) {
  // A control without double clicks takes a double click as a press.
  if (!FControlStyle.Contains(csDoubleClicks)) {
    // The three buttons' messages keep the same spacing, so subtracting the left button's
    // difference turns each double-click message into its button's down message.
    if (Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK || Message.Msg == WM_MBUTTONDBLCLK)
      Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
  }
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
      WMMouse(Message, mbLeft, true, false);
      return;
    case WM_LBUTTONDBLCLK:
      WMMouse(Message, mbLeft, true, true);
      return;
    case WM_LBUTTONUP:
      WMMouse(Message, mbLeft, false, false);
      return;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      WMMouse(Message, mbRight, true, Message.Msg == WM_RBUTTONDBLCLK);
      return;
    case WM_RBUTTONUP:
      WMMouse(Message, mbRight, false, false);
      return;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      WMMouse(Message, mbMiddle, true, Message.Msg == WM_MBUTTONDBLCLK);
      return;
    case WM_MBUTTONUP:
      WMMouse(Message, mbMiddle, false, false);
      return;
    case WM_MOUSEMOVE:
      WMMouseMove(Message);
      return;
    case CM_MOUSEENTER:
      CMMouseEnter(Message);
      return;
    case CM_MOUSELEAVE:
      CMMouseLeave(Message);
      return;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
    case CM_COLORCHANGED:
      Invalidate();
      return;
    case CM_VISIBLECHANGED:
      return;
    case WM_KEYDOWN:
    case WM_KEYUP: {
      Word key = Word(Message.WParam);
      // The shift state comes in LParam as a set's bits. A result of 1 tells the sender that the
      // key was handled (set to 0).
      auto shift = TShiftState::FromBits(uint64_t(Message.LParam));
      if (Message.Msg == WM_KEYDOWN)
        GraphicKeyDown(key, shift);
      else
        GraphicKeyUp(key, shift);
      Message.Result = key == 0;
      return;
    }
    case CM_ENTER:
    case CM_EXIT:
      // Focus moving in or out drops a pending Space press without clicking, and repaints the
      // focus mark.
      FKeyPressed = false;
      Invalidate();  // the focus mark
      return;
    case CM_ACCESSIBLEACTION:
      // The pending flag is cleared first. The click runs only if the control is enabled and
      // actually visible on screen.
      if (FAccessible) FAccessible->FActionPending = false;
      if (FEnabled && ShowingOnScreen()) Click();
      return;
    default:
      DefaultHandler(Message);
  }
}

void TControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETTEXT:
      // Stores a copy of the String that LParam points to; WM_GETTEXT below writes into a String
      // the same way.
      FText = *reinterpret_cast<const String*>(Message.LParam);
      Message.Result = 1;
      break;
    case WM_GETTEXT:
      *reinterpret_cast<String*>(Message.LParam) = FText;
      Message.Result = LRESULT(FText.size());
      break;
    case WM_GETTEXTLENGTH:
      Message.Result = LRESULT(FText.size());
      break;
    case WM_NCHITTEST:
      Message.Result = HTCLIENT;
      break;
    default:
      break;
  }
}

void TControl::WMMouse(TMessage& Message, TMouseButton Button, bool down, bool dbl) {
  TWMMouse m{Message};
  TShiftState shift = KeysToShiftState(m.Keys());
  // A double click adds ssDouble to the shift passed to MouseDown.
  if (dbl) shift.Include(ssDouble);
  int x = m.XPos(), y = m.YPos();
  if (Button == mbLeft) {
    if (down) {
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (dbl) {
        if (FControlStyle.Contains(csClickEvents)) DblClick();
      } else if (FControlStyle.Contains(csClickEvents)) {
        // A click is only recorded on press; it fires on release inside the control.
        FControlState.Include(TControlStateItem::csClicked);
      }
    } else {
      if (FControlStyle.Contains(csCaptureMouse) && MouseCapture()) SetMouseCapture(false);
      if (FControlState.Contains(TControlStateItem::csClicked)) {
        FControlState.Exclude(TControlStateItem::csClicked);
        // Example: pressed at (5,5) on a control 100 wide and released at (120,5), outside it,
        // gives no Click; MouseUp still runs.
        if (ClientRect().Contains({x, y})) {
          // The click handler may free this control; stop if it did.
          TControlLifeGuard guard(this);
          Click();
          if (!guard.Alive()) return;
        }
      }
    }
  }
  // MouseDown and MouseUp run after the click logic, for every button.
  if (down)
    MouseDown(Button, shift, x, y);
  else
    MouseUp(Button, shift, x, y);
}

void TControl::WMMouseMove(TMessage& Message) {
  TWMMouse m{Message};
  MouseMove(KeysToShiftState(m.Keys()), m.XPos(), m.YPos());
}

void TControl::CMMouseEnter(TMessage& Message) {
  // Enter and leave bubble to every ancestor with LParam naming the control they began at; only
  // that control, reached with LParam 0, runs its own MouseEnter or MouseLeave.
  if (FParent) FParent->Perform(CM_MOUSEENTER, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
  if (Message.LParam == 0) MouseEnter();
}

void TControl::CMMouseLeave(TMessage& Message) {
  if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
  if (Message.LParam == 0) MouseLeave();
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

bool TControl::MouseCapture() const { return WM().CaptureControl() == this; }

void TControl::SetMouseCapture(bool v) {
  // Releasing capture only clears it when this control holds it, so another control's capture is
  // kept.
  if (v)
    WM().SetCaptureControl(this);
  else if (MouseCapture())
    WM().SetCaptureControl(nullptr);
}

void TControl::Invalidate() { InvalidateRect(ClientRect()); }

void TControl::InvalidateRect(const TRect& r) {
  TCustomForm* form = GetParentForm();
  // Nothing is repainted for a control outside a form or hidden.
  if (!form || !FVisible) return;
  TPoint o = ClientToForm({0, 0});
  TRect inForm = r.Offset(o.X, o.Y);
  // Clip to every parent's client area on the way up.
  for (TWinControl* p = FParent; p; p = p->FParent) {
    TPoint po = p->ClientToForm({0, 0});
    inForm = IntersectRect(inForm, p->ClientRect().Offset(po.X, po.Y));
    if (!p->FVisible) return;
  }
  if (!inForm.IsEmpty()) WM().InvalidateForm(form, inForm);
}

void TControl::Repaint() {
  Invalidate();
  // Invalidate only queues the area; Update makes the window manager paint what is pending now.
  Update();
}

void TControl::Update() { WM().PaintPending(); }

bool TControl::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"TabOrder") {
    // Any int is accepted; SetTabOrder clamps it, or keeps it for later while loading.
    SetTabOrder(int(Reader.ReadInteger(INT32_MIN, INT32_MAX)));
    return true;
  }
  if (Name == u"TabStop") {
    SetTabStop(Reader.ReadBoolean());
    return true;
  }
  if (Name == u"AccessibleName") {
    SetAccessibleName(Reader.ReadString());
    return true;
  }
  if (Name == u"AccessibleRole") {
    SetAccessibleRole(TAccessibleRole(Reader.ReadEnum({{u"arNone", int(TAccessibleRole::None)},
                                                       {u"arPanel", int(TAccessibleRole::Panel)},
                                                       {u"arLabel", int(TAccessibleRole::Label)},
                                                       {u"arEntry", int(TAccessibleRole::Entry)},
                                                       {u"arPushButton", int(TAccessibleRole::PushButton)},
                                                       {u"arLink", int(TAccessibleRole::Link)},
                                                       {u"arImage", int(TAccessibleRole::Image)}})));
    return true;
  }
  // Positions and sizes are read within -32768..32767, so each sum of two, such as Left plus
  // Width, fits in an int.
  if (Name == u"Left")
    SetLeft(ReadCoordinate(Reader));
  else if (Name == u"Top")
    SetTop(ReadCoordinate(Reader));
  else if (Name == u"Width")
    SetWidth(ReadCoordinate(Reader));
  else if (Name == u"Height")
    SetHeight(ReadCoordinate(Reader));
  else if (Name == u"ClientWidth")
    SetClientWidth(ReadCoordinate(Reader));
  else if (Name == u"ClientHeight")
    SetClientHeight(ReadCoordinate(Reader));
  else if (Name == u"Align")
    SetAlign(ReadAlign(Reader));
  else if (Name == u"Anchors")
    SetAnchors(ReadAnchors(Reader));
  else if (Name == u"AlignWithMargins")
    SetAlignWithMargins(Reader.ReadBoolean());
  else if (Name == u"AutoSize")
    SetAutoSize(Reader.ReadBoolean());
  else if (Name == u"Caption" || Name == u"Text")
    SetText(Reader.ReadString());
  else if (Name == u"Color")
    SetColor(Reader.ReadColor());
  else if (Name == u"ParentColor")
    SetParentColor(Reader.ReadBoolean());
  else if (Name == u"ParentFont")
    SetParentFont(Reader.ReadBoolean());
  else if (Name == u"Cursor")
    SetCursor(ReadCursor(Reader));
  else if (Name == u"Hint")
    SetHint(Reader.ReadString());
  else if (Name == u"ShowHint")
    SetShowHint(Reader.ReadBoolean());
  else if (Name == u"ParentShowHint")
    SetParentShowHint(Reader.ReadBoolean());
  else if (Name == u"Visible")
    SetVisible(Reader.ReadBoolean());
  else if (Name == u"Enabled")
    SetEnabled(Reader.ReadBoolean());
  else if (Name == u"OnClick")
    OnClick = Reader.ReadMethod<TNotifyEvent>();
  else if (Name == u"OnDblClick")
    OnDblClick = Reader.ReadMethod<TNotifyEvent>();
  else if (Name == u"OnMouseDown")
    OnMouseDown = Reader.ReadMethod<TMouseEvent>();
  else if (Name == u"OnMouseMove")
    OnMouseMove = Reader.ReadMethod<TMouseMoveEvent>();
  else if (Name == u"OnMouseUp")
    OnMouseUp = Reader.ReadMethod<TMouseEvent>();
  else if (Name == u"OnMouseEnter")
    OnMouseEnter = Reader.ReadMethod<TNotifyEvent>();
  else if (Name == u"OnMouseLeave")
    OnMouseLeave = Reader.ReadMethod<TNotifyEvent>();
  else if (Name == u"OnResize")
    OnResize = Reader.ReadMethod<TNotifyEvent>();
  else
    return TComponent::ReadProperty(Name, Reader);
  // Handled names return true; unknown ones fall through to the component, which returns false for
  // names it does not know.
  return true;
}

// Font and Margins are nested blocks in a form description; the reader fills the returned objects
// in place.
TPersistent* TControl::GetSubObject(const String& Name) {
  if (Name == u"Font") return FFont;
  if (Name == u"Margins") return FMargins;
  return TComponent::GetSubObject(Name);
}

void TControl::Loaded() {
  TComponent::Loaded();
  // The auto-size skipped while loading runs now, then the parent's client size is recorded as the
  // anchor baseline.
  if (FAutoSize) AdjustSize();
  UpdateAnchorRules();
}

TRect TControl::AccessibleExtents() const {
  // Extents in the form's client coordinates, covering the whole control.
  const TPoint o = ClientToForm({0, 0});
  return Bounds(o.X, o.Y, Width(), Height());
}

// ---------------------------------------------------------------- TControlCanvas

TControlCanvas::~TControlCanvas() { FreeHandle(); }

// Changing the control drops a device context made for the old one.
void TControlCanvas::SetControl(TControl* c) {
  if (FControl == c) return;
  FreeHandle();
  FControl = c;
}

void TControlCanvas::FreeHandle() {
  if (FDeviceContext) {
    // The canvas handle is detached only while it is still this device context; the context itself
    // is always deleted.
    if (HandleAllocated() && Handle() == FDeviceContext) SetHandle(nullptr);
    DeleteDeviceContext(FDeviceContext);
    FDeviceContext = nullptr;
  }
}

void TControlCanvas::CreateHandle() {
  FreeHandle();
  TCustomForm* form = FControl ? FControl->GetParentForm() : nullptr;
  // On a form with a surface the device context is placed at the control's origin in the form,
  // with the control's client rect; otherwise a measuring context serves, for example for text
  // metrics.
  if (form && form->Surface()) {
    TPoint o = FControl->ClientToForm({0, 0});
    FDeviceContext = CreateDeviceContext(form->Surface(), o, FControl->ClientRect());
  } else {
    FDeviceContext = CreateMeasureDC();
  }
  SetHandle(FDeviceContext);
}

// ---------------------------------------------------------------- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
  // Each graphic control owns a canvas bound to itself; the destructor deletes it.
  auto* canvas = new TControlCanvas();
  canvas->SetControl(this);
  FCanvas = canvas;
}

TGraphicControl::~TGraphicControl() { delete FCanvas; }

void TGraphicControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
    // The device context comes in WParam; without one, or while the control is being destroyed,
    // nothing is painted.
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    if (!dc || FComponentState.Contains(csDestroying)) return;
    // Freed by its own painting, the control's canvas goes with it: the lock leaves it alone.
    TControlLifeGuard self(this);
    TCanvasLock lock(*FCanvas, dc, LifeWatch());
    Paint();
    // Paint may free the control; the focus mark is drawn only if it is still alive and focused.
    if (self.Alive() && Focused()) PaintFocusMark(FCanvas);
    return;
  }
  TControl::WndProc(Message);
}

// ---------------------------------------------------------------- helpers

TControl* GetCaptureControl() { return WM().CaptureControl(); }
void SetCaptureControl(TControl* Control) { WM().SetCaptureControl(Control); }

// Maps mouse-message key flags to a shift state. ShiftStateToKeys below uses the same bits in
// reverse, so the two round-trip.
TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s.Include(ssShift);
  if (keys & MK_CONTROL) s.Include(ssCtrl);
  if (keys & MK_LBUTTON) s.Include(ssLeft);
  if (keys & MK_RBUTTON) s.Include(ssRight);
  if (keys & MK_MBUTTON) s.Include(ssMiddle);
  if (keys & 0x10000) s.Include(ssAlt);
  return s;
}

WPARAM ShiftStateToKeys(TShiftState shift) {
  WPARAM k = 0;
  if (shift.Contains(ssShift)) k |= MK_SHIFT;
  if (shift.Contains(ssCtrl)) k |= MK_CONTROL;
  if (shift.Contains(ssLeft)) k |= MK_LBUTTON;
  if (shift.Contains(ssRight)) k |= MK_RBUTTON;
  if (shift.Contains(ssMiddle)) k |= MK_MBUTTON;
  if (shift.Contains(ssAlt)) k |= 0x10000;
  return k;
}

TAlign ReadAlign(TReader& Reader) {
  // The enum names map to the TAlign values in declaration order, starting at 0.
  return TAlign(Reader.ReadEnum({{u"alNone", 0},
                                 {u"alTop", 1},
                                 {u"alBottom", 2},
                                 {u"alLeft", 3},
                                 {u"alRight", 4},
                                 {u"alClient", 5},
                                 {u"alCustom", 6}}));
}

TAnchors ReadAnchors(TReader& Reader) {
  // Each anchor name sets the bit of its index in the set, for example akLeft and akBottom give
  // bits 0 and 3.
  return TAnchors::FromBits(Reader.ReadSet({{u"akLeft", 0}, {u"akTop", 1}, {u"akRight", 2}, {u"akBottom", 3}}));
}

TCursor ReadCursor(TReader& Reader) {
  return TCursor(Reader.ReadEnum({{u"crDefault", crDefault},
                                  {u"crArrow", crArrow},
                                  {u"crIBeam", crIBeam},
                                  {u"crHandPoint", crHandPoint},
                                  {u"crCross", crCross},
                                  {u"crSizeAll", crSizeAll},
                                  {u"crSizeWE", crSizeWE},
                                  {u"crSizeNS", crSizeNS},
                                  {u"crHourGlass", crHourGlass}}));
}

}  // namespace vcl
