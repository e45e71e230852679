// Accessibility: each control's node for assistive tools, and the announcements the class
// library makes while a tool listens (nothing is made or announced before one asks).
#pragma once

#include "platform/Backend.h"
#include "platform/PlatformFwd.h"
#include "platform/TextBoundaries.h"

namespace vcl {

class TControlAccessible final : public IAccessibleNode {
 public:
  explicit TControlAccessible(TControl* control);
  TControl* Control() const { return FControl; }

  TAccessibleRole Role() override;
  String Name() override;
  String Description() override;
  TAccessibleStates States() override;
  IAccessibleNode* Parent() override;
  int ChildCount() override;
  IAccessibleNode* Child(int index) override;
  int IndexInParent() override;
  TRect Extents() override;
  bool GrabFocus() override;
  IWebView* WebView() override;
  int ActionCount() override;
  String ActionName(int index) override;
  bool DoAction(int index) override;
  bool HasText() override;
  String Text() override;
  int CaretOffset() override;
  bool SetCaretOffset(int offset) override;
  bool Selection(int& start, int& end) override;
  bool SetSelection(int start, int end) override;
  bool IsEditable() override;
  bool ReplaceText(int start, int end, const String& text) override;
  TRect CharExtents(int offset) override;
  int OffsetAtPoint(TPoint client) override;

  // The text and caret last announced, to tell what changed.
  String FAnnouncedText;
  int FAnnouncedCaret = 0;
  TTextRange FAnnouncedSelection;
  bool FAnnounced = false;
  // A click asked for and not yet carried out.
  bool FActionPending = false;

 private:
  TControl* FControl;
};

// The listener of the control's window, or null while no assistive tool listens.
IAccessibleEvents* AccessibleEventsOf(const TControl* control);
// Announcements; each costs a pointer test while nobody listens.
void AnnounceFocus(TControl* control);
void AnnounceTextAndCaret(TControl* control);
void AnnounceStructure(TControl* control);
void AnnounceState(TControl* control, TAccessibleState state, bool on);

// Code points and UTF-16 code units of a string.
int CharCount(const String& s);
int UnitOfChar(const String& s, int charOffset);
int CharOfUnit(const String& s, int unitOffset);

}  // namespace vcl
