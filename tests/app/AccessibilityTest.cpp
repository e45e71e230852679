// The lookup window as an assistive tool sees it, on the headless backend: the tree of roles,
// names and states in both modes, the name box's text, the actions, the events, and requests
// that do not fit.
#include <gtest/gtest.h>

#include <functional>

#include "app/uFmNoBorderCustom.h"
#include "tests/support/LookupWindowFixture.h"

using namespace vcl;
using headless::THeadlessBackend;
using headless::THeadlessWindow;
using S = TAccessibleState;
using R = TAccessibleRole;

namespace {

struct NodeRow {
  TAccessibleRole Role;
  String Name;
  bool operator==(const NodeRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const NodeRow& r) {
  return os << int(r.Role) << ":" << StringToUtf8(r.Name);
}

class LookupWindowAccessibility : public LookupWindowFixture {
 protected:
  void SetUp() override {
    LookupWindowFixture::SetUp();
    Start();
    root = win->StartAccessibility();
  }

  std::vector<NodeRow> Children() {
    std::vector<NodeRow> rows;
    for (int i = 0; i < root->ChildCount(); ++i) rows.push_back({root->Child(i)->Role(), root->Child(i)->Name()});
    return rows;
  }
  IAccessibleNode* Find(const String& name) {
    for (int i = 0; i < root->ChildCount(); ++i)
      if (root->Child(i)->Name() == name) return root->Child(i);
    return nullptr;
  }
  std::vector<String>& Events() { return win->Accessibility()->Events; }

  IAccessibleNode* root = nullptr;
};

const String kTitle = u"Velbrook 增强版";

TEST_F(LookupWindowAccessibility, CompactTreeNamesEveryControlAndLeavesOutDecorationAndHiddenOnes) {
  EXPECT_EQ(root->Role(), R::Frame);
  EXPECT_EQ(root->Name(), kTitle);
  EXPECT_EQ(root->Parent(), nullptr);
  const std::vector<NodeRow> expected = {
      {R::PushButton, u"查询"}, {R::PushButton, u"关闭"},          {R::Label, kTitle},
      {R::Link, u"Velbrook"},   {R::Link, form->lbUrl->Caption()}, {R::Entry, u"旺旺名称"},
  };
  EXPECT_EQ(Children(), expected);
  for (int i = 0; i < root->ChildCount(); ++i) {
    EXPECT_EQ(root->Child(i)->Parent(), root);
    EXPECT_EQ(root->Child(i)->IndexInParent(), i);
  }
  EXPECT_EQ(root->Child(root->ChildCount()), nullptr);
  EXPECT_EQ(root->Child(-1), nullptr);
  // Extents in window pixels; the link's description is its hint.
  EXPECT_EQ(Find(u"关闭")->Extents(), form->btnClose->BoundsRect());
  EXPECT_EQ(Find(u"旺旺名称")->Extents(), form->etwanwan->BoundsRect());
  EXPECT_EQ(Find(form->lbUrl->Caption())->Description(), u"点击使用 更多工具");
}

TEST_F(LookupWindowAccessibility, StatesFollowFocusAndTheKeyboardPress) {
  IAccessibleNode* box = Find(u"旺旺名称");
  IAccessibleNode* query = Find(u"查询");
  IAccessibleNode* title = Find(kTitle);
  const TAccessibleStates shownEnabled{S::Showing, S::Visible, S::Enabled};
  EXPECT_EQ(box->States(), (shownEnabled + TAccessibleStates{S::Focusable, S::Focused, S::Editable}));
  EXPECT_EQ(query->States(), (shownEnabled + TAccessibleStates{S::Focusable}));
  EXPECT_EQ(title->States(), shownEnabled);
  win->Press(VK_TAB);
  EXPECT_TRUE(query->States().Contains(S::Focused));
  EXPECT_FALSE(box->States().Contains(S::Focused));
  win->KeyDown(VK_SPACE, u" ");
  EXPECT_TRUE(query->States().Contains(S::Pressed));
  win->Focus(false);  // another window: nothing here has the focus
  EXPECT_FALSE(query->States().Contains(S::Focused));
  EXPECT_FALSE(query->States().Contains(S::Pressed));
  form->btQuery->SetEnabled(false);
  EXPECT_FALSE(query->States().Contains(S::Enabled));
  EXPECT_EQ(Events(), (std::vector<String>{u"focus 查询", u"state 查询 pressed 1", u"state 查询 pressed 0",
                                           u"state 查询 enabled 0"}));
}

TEST_F(LookupWindowAccessibility, TheNameBoxReadsEmptyInTipModeAndItsTextInCharacters) {
  IAccessibleNode* box = Find(u"旺旺名称");
  ASSERT_TRUE(form->etwanwan->ShowingTip());
  EXPECT_TRUE(box->HasText());
  EXPECT_EQ(box->Text(), u"");
  EXPECT_EQ(box->CaretOffset(), 0);
  int s = -1, e = -1;
  EXPECT_FALSE(box->Selection(s, e));
  win->Type(u"a\U0001F600卖");  // a character outside the basic plane is one offset
  EXPECT_EQ(box->Name(), u"旺旺名称");
  EXPECT_EQ(box->Text(), u"a\U0001F600卖");
  EXPECT_EQ(box->CaretOffset(), 3);
  win->Press(VK_LEFT, {ssShift});
  win->Press(VK_LEFT, {ssShift});
  ASSERT_TRUE(box->Selection(s, e));
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 3);
  EXPECT_EQ(box->CaretOffset(), 1);
  EXPECT_TRUE(box->SetSelection(0, 2));
  EXPECT_EQ(form->etwanwan->SelText(), u"a\U0001F600");
  EXPECT_TRUE(box->SetCaretOffset(3));
  EXPECT_EQ(form->etwanwan->SelStart(), 4);
  // Buttons and labels have no text.
  EXPECT_FALSE(Find(u"查询")->HasText());
  EXPECT_EQ(Find(kTitle)->Text(), u"");
}

TEST_F(LookupWindowAccessibility, TextAndCaretChangesAreAnnounced) {
  IAccessibleNode* box = Find(u"旺旺名称");
  Events().clear();
  win->Type(u"ab");
  win->Press(VK_LEFT);
  win->Press(VK_BACK);
  EXPECT_EQ(Events(), (std::vector<String>{u"caret 旺旺名称 0", u"insert 旺旺名称 0 a", u"caret 旺旺名称 1",
                                           u"insert 旺旺名称 1 b", u"caret 旺旺名称 2", u"caret 旺旺名称 1",
                                           u"remove 旺旺名称 0 a", u"caret 旺旺名称 0"}));
  EXPECT_EQ(box->Text(), u"b");
}

// Every way the name box's text changes tells a tool what went and came, then where the caret
// is; a screen reader's review of the text depends on it.
TEST_F(LookupWindowAccessibility, EveryChangeOfTheTextIsAnnouncedAndTheTipIsNever) {
  Find(u"旺旺名称");
  const struct {
    const char* Step;
    std::function<void()> Act;
    std::vector<String> Heard;
  } steps[] = {
      {"typing",
       [&] { win->Type(u"ab"); },
       {u"caret 旺旺名称 0", u"insert 旺旺名称 0 a", u"caret 旺旺名称 1", u"insert 旺旺名称 1 b", u"caret 旺旺名称 2"}},
      {"an input method's commit",
       [&] { win->ImeCommit(u"卖家"); },
       {u"insert 旺旺名称 2 卖", u"caret 旺旺名称 3", u"insert 旺旺名称 3 家", u"caret 旺旺名称 4"}},
      {"Shift+Home selects", [&] { win->Press(VK_HOME, {ssShift}); }, {u"caret 旺旺名称 0", u"selection 旺旺名称 0 4"}},
      {"cut", [&] { win->Press('X', {ssCtrl}); }, {u"remove 旺旺名称 0 ab卖家", u"selection 旺旺名称 0 0"}},
      {"paste", [&] { win->Press('V', {ssCtrl}); }, {u"insert 旺旺名称 0 ab卖家", u"caret 旺旺名称 4"}},
      {"Backspace", [&] { win->Press(VK_BACK); }, {u"remove 旺旺名称 3 家", u"caret 旺旺名称 3"}},
      // Emptied, the box shows its tip again: still no text.
      {"everything deleted", [&] { form->etwanwan->SetText(u""); }, {u"remove 旺旺名称 0 ab卖", u"caret 旺旺名称 0"}},
      // The tip mode's changes are no change of text.
      {"the mouse over the empty box and away",
       [&] {
         const TRect r = form->etwanwan->BoundsRect();
         win->MouseMove(r.Left + 5, r.Top + 5);
         win->MouseMove(5, 100);
       },
       {}},
  };
  for (const auto& step : steps) {
    Events().clear();
    step.Act();
    EXPECT_EQ(Events(), step.Heard) << step.Step;
  }
  EXPECT_EQ(Find(u"旺旺名称")->Text(), u"");
  EXPECT_EQ(Find(u"旺旺名称")->OffsetAtPoint(form->etwanwan->ClientToForm({20, 10})), -1);
}

TEST_F(LookupWindowAccessibility, EditingThroughTheToolEndsTipModeAndLooksUpThroughTheButtonsAction) {
  IAccessibleNode* box = Find(u"旺旺名称");
  IAccessibleNode* query = Find(u"查询");
  ASSERT_TRUE(box->IsEditable());
  EXPECT_TRUE(box->ReplaceText(0, 0, u"卖家"));
  EXPECT_FALSE(form->etwanwan->ShowingTip());
  EXPECT_EQ(form->etwanwan->Text(), u"卖家");
  EXPECT_TRUE(box->ReplaceText(2, 2, u"小王"));
  EXPECT_TRUE(box->ReplaceText(0, 1, u""));
  EXPECT_EQ(form->etwanwan->Text(), u"家小王");
  ASSERT_EQ(query->ActionCount(), 1);
  EXPECT_EQ(query->ActionName(0), u"click");
  // The click runs from the loop, once however fast the requests come.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(query->DoAction(0));
  EXPECT_TRUE(win->WebViews.empty() || win->WebViews[0]->Navigations.empty());
  hl->RunToIdle();
  ASSERT_EQ(win->WebViews.size(), 1u);
  EXPECT_EQ(win->WebViews[0]->Navigations,
            (std::vector<String>{SiteAddress + LookupPath + u"%E5%AE%B6%E5%B0%8F%E7%8E%8B"}));
  // Deleting every character brings the tip back, and the box still reads empty.
  EXPECT_TRUE(box->ReplaceText(0, 3, u""));
  EXPECT_TRUE(form->etwanwan->ShowingTip());
  EXPECT_EQ(box->Text(), u"");
}

TEST_F(LookupWindowAccessibility, RequestsOutOfRangeFailAndChangeNothing) {
  IAccessibleNode* box = Find(u"旺旺名称");
  IAccessibleNode* query = Find(u"查询");
  ASSERT_TRUE(box->ReplaceText(0, 0, u"abc"));
  form->etwanwan->SetSelStart(1);
  struct {
    int start, end;
  } ranges[] = {{-1, 0}, {0, 4}, {4, 4}, {2, 1}, {INT32_MIN, INT32_MAX}, {3, -5}};
  for (auto r : ranges) {
    EXPECT_FALSE(box->ReplaceText(r.start, r.end, u"x")) << r.start << "," << r.end;
    if (r.start <= r.end) {
      EXPECT_FALSE(box->SetSelection(r.start, r.end)) << r.start << "," << r.end;
    }
  }
  for (int offset : {-1, 4, INT32_MAX}) EXPECT_FALSE(box->SetCaretOffset(offset)) << offset;
  EXPECT_EQ(box->Text(), u"abc");
  EXPECT_EQ(box->CaretOffset(), 1);
  // No such action; no text on a button; no action on the entry or on a hidden button.
  EXPECT_FALSE(query->DoAction(1));
  EXPECT_FALSE(query->DoAction(-1));
  EXPECT_EQ(query->ActionName(3), u"");
  EXPECT_FALSE(query->ReplaceText(0, 0, u"x"));
  EXPECT_FALSE(query->SetCaretOffset(0));
  EXPECT_FALSE(box->DoAction(0));
  EXPECT_FALSE(form->btnMinimize->AccessibleNode()->DoAction(0));
  EXPECT_FALSE(root->GrabFocus());
  hl->RunToIdle();
  EXPECT_TRUE(win->WebViews.empty() || win->WebViews[0]->Navigations.empty());
}

TEST_F(LookupWindowAccessibility, BrowserModeSwapsTheChildrenAndAFreedControlIsAnnouncedGone) {
  win->Type(u"x");
  Events().clear();
  win->Press(VK_RETURN);
  hl->RunToIdle();
  const std::vector<NodeRow> expected = {
      {R::PushButton, u"最小化"},        {R::PushButton, u"关闭"},   {R::Label, kTitle},
      {R::PushButton, u"还原"},          {R::PushButton, u"新查询"}, {R::Link, u"Velbrook"},
      {R::Link, form->lbUrl->Caption()}, {R::WebView, u""},
  };
  EXPECT_EQ(Children(), expected);
  EXPECT_NE(std::find(Events().begin(), Events().end(), u"structure"), Events().end());
  EXPECT_EQ(Find(u"")->WebView(), win->WebViews.at(0));
  // A control the tool may still hold goes: the tool hears it first.
  Events().clear();
  form->btnMinimize->Free();
  form->btnMinimize = nullptr;
  EXPECT_EQ(Events(), (std::vector<String>{u"gone 最小化"}));
  EXPECT_EQ(Find(u"最小化"), nullptr);
}

TEST_F(LookupWindowAccessibility, GrabFocusMovesTheKeyboardFocus) {
  EXPECT_TRUE(Find(u"关闭")->GrabFocus());
  EXPECT_EQ(form->FocusedControl(), form->btnClose);
  EXPECT_FALSE(Find(kTitle)->GrabFocus());  // a label takes no focus
  EXPECT_TRUE(Find(u"旺旺名称")->GrabFocus());
  EXPECT_TRUE(form->etwanwan->Focused());
  // Entering the box selects its text: the caret is announced after the focus.
  EXPECT_EQ(Events(), (std::vector<String>{u"focus 关闭", u"focus 旺旺名称", u"caret 旺旺名称 0"}));
}

}  // namespace
