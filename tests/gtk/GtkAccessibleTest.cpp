// The GTK backend's ATK objects over real controls (on the headless backend), without a display
// or a bus: what a tool reads, requests that do not fit, a control that goes while a tool holds
// its object, and children coming and going.
#include <gtest/gtest.h>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/gtk/GtkAccessible.h"
#include "platform/headless/HeadlessBackend.h"

using namespace vcl;
using namespace vcl::gtk;

namespace {

// A window sink that ignores every event it is given and only answers AccessibleRoot, so
// TGtkAccessibility can reach the form's controls without a native window.
class TRootSink final : public INativeWindowSink {
 public:
  explicit TRootSink(TControl* root) : FRoot(root) {}
  void PointerMotion(TPoint, TShiftState) override {}
  void ButtonPress(TMouseButton, TPoint, TShiftState, int) override {}
  void ButtonRelease(TMouseButton, TPoint, TShiftState) override {}
  void PointerLeave() override {}
  void KeyDown(TKeyCode, TShiftState, const String&) override {}
  void KeyUp(TKeyCode, TShiftState) override {}
  void ImeCommit(const String&) override {}
  void ImePreedit(const String&, int) override {}
  TRect ImeCaretRect() override { return {}; }
  void FocusChanged(bool) override {}
  void Configured(TRect) override {}
  void StateChanged(TNativeState) override {}
  void CloseRequested() override {}
  void ScaleChanged() override {}
  bool IsResizeZone(TPoint) override { return false; }
  void FocusEnteredByKey(bool) override {}
  // The area's children are read from this node; with the fixture's form they are the label and
  // the edit.
  IAccessibleNode* AccessibleRoot() override { return FRoot->AccessibleNode(); }

 private:
  TControl* FRoot;
};

// Records each children-changed emission as the index, a space and the child's name, so a test can
// compare announcements in order.
struct TChildrenLog {
  std::vector<std::string> Lines;
  static void OnChange(AtkObject*, guint index, gpointer child, gpointer self) {
    // The name is read during the emission, so a removed child must still answer it then: the
    // defunct test logs Hello although the same object answers null right after.
    static_cast<TChildrenLog*>(self)->Lines.push_back(std::to_string(index) + " " +
                                                      atk_object_get_name(ATK_OBJECT(child)));
  }
};

// Each test gets a 300 by 200 form holding an edit named Name at (10, 10, 100, 20) and a label
// Hello at (10, 40), shown on the headless backend, with an area object wrapped by
// TGtkAccessibility over a TRootSink on the form.
class GtkAccessible : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::InstallHeadlessBackend();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    form->SetCaption(u"Form");
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 100, 20);
    edit->SetAccessibleName(u"Name");
    label = new TLabel(form);
    label->SetParent(form);
    label->SetCaption(u"Hello");
    label->SetBounds(10, 40, 60, 14);
    form->Show();
    headless::Headless().RunToIdle();
    // The area is a plain object of the area type; the fixture drops its reference in TearDown.
    area = ATK_OBJECT(g_object_new(AreaAccessibleType(), nullptr));
    sink = std::make_unique<TRootSink>(form);
    gtk = std::make_unique<TGtkAccessibility>(area, sink.get());
  }
  void TearDown() override {
    // Torn down in reverse: the accessibility layer first, while the area and the controls it maps
    // still exist, then the area, then the form.
    gtk.reset();
    g_object_unref(area);
    form->Free();
    headless::Headless().RunToIdle();
  }
  // Tests use the result without unref, unlike the children they take by
  // atk_object_ref_accessible_child.
  AtkObject* ObjectOf(TControl* c) { return gtk->ObjectFor(c->AccessibleNode()); }
  // Copies the GLib string, frees it and maps null to an empty string, so a refused range compares
  // equal to "".
  static std::string Text(AtkObject* o, int start, int end) {
    gchar* t = atk_text_get_text(ATK_TEXT(o), start, end);
    std::string s = t ? t : "";  // ATK itself answers some misfits with null
    g_free(t);
    return s;
  }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
  TLabel* label = nullptr;
  AtkObject* area = nullptr;
  std::unique_ptr<TRootSink> sink;
  std::unique_ptr<TGtkAccessibility> gtk;
};

TEST_F(GtkAccessible, ControlsReadAsTheirRolesNamesAndText) {
  // Two children, the label first at index 0 and the edit at 1, although the edit was created
  // first.
  ASSERT_EQ(atk_object_get_n_accessible_children(area), 2);
  AtkObject* first = atk_object_ref_accessible_child(area, 0);
  EXPECT_STREQ(atk_object_get_name(first), "Hello");
  EXPECT_EQ(atk_object_get_role(first), ATK_ROLE_LABEL);
  EXPECT_FALSE(ATK_IS_TEXT(first));
  g_object_unref(first);
  // Index 2 is past the two children and -1 before them; both give null.
  EXPECT_EQ(atk_object_ref_accessible_child(area, 2), nullptr);
  EXPECT_EQ(atk_object_ref_accessible_child(area, -1), nullptr);
  AtkObject* box = ObjectOf(edit);
  EXPECT_EQ(atk_object_get_role(box), ATK_ROLE_TEXT);
  EXPECT_EQ(atk_object_get_parent(box), area);
  EXPECT_EQ(atk_object_get_index_in_parent(box), 1);
  ASSERT_TRUE(ATK_IS_EDITABLE_TEXT(box));
  gint pos = 0;
  // Length -1 reads to the NUL: six bytes, but a, the U+1F600 character and z make three
  // characters, so pos and later the caret land on 3; offsets count characters, not bytes or
  // UTF-16 units.
  atk_editable_text_insert_text(ATK_EDITABLE_TEXT(box), "a\xF0\x9F\x98\x80z", -1, &pos);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(Text(box, 0, -1), "a\xF0\x9F\x98\x80z");
  EXPECT_EQ(Text(box, 1, 2), "\xF0\x9F\x98\x80");
  EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(box)), 3);
  EXPECT_EQ(atk_text_get_character_at_offset(ATK_TEXT(box), 1), gunichar(0x1F600));
  EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(box)), 3);
  gint x = 0, y = 0, w = 0, h = 0;
  atk_component_get_extents(ATK_COMPONENT(box), &x, &y, &w, &h, ATK_XY_WINDOW);
  // Window coordinates here equal the bounds the fixture gave the edit.
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({10, 10, 100, 20}));
  AtkStateSet* states = atk_object_ref_state_set(box);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_EDITABLE));
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_FOCUSED));
  g_object_unref(states);
}

TEST_F(GtkAccessible, RequestsThatDoNotFitFailAndChangeNothing) {
  edit->SetText(u"abc");
  AtkObject* box = ObjectOf(edit);
  AtkText* text = ATK_TEXT(box);
  AtkEditableText* editable = ATK_EDITABLE_TEXT(box);
  // Ranges wholly before, wholly after or reversed give empty text; on abc, offset 3 is already
  // past the last character.
  EXPECT_EQ(Text(box, -5, -3), "");
  EXPECT_EQ(Text(box, 100, 200), "");
  EXPECT_EQ(Text(box, 2, 1), "");
  EXPECT_EQ(atk_text_get_character_at_offset(text, -1), gunichar(0));
  EXPECT_EQ(atk_text_get_character_at_offset(text, 3), gunichar(0));
  EXPECT_FALSE(atk_text_set_caret_offset(text, -1));
  EXPECT_FALSE(atk_text_set_caret_offset(text, 4));
  // An end past the three characters and selection number 1 are refused, and removing selection 0
  // fails with no selection set by this test.
  EXPECT_FALSE(atk_text_set_selection(text, 0, 0, 99));
  EXPECT_FALSE(atk_text_set_selection(text, 1, 0, 1));
  EXPECT_FALSE(atk_text_remove_selection(text, 0));
  gint start = 7, end = 7;
  EXPECT_EQ(atk_text_get_selection(text, 3, &start, &end), nullptr);
  gint pos = 99;
  // Insertion at 99 leaves pos at 99; neither it nor the one at -1 changes the text.
  atk_editable_text_insert_text(editable, "x", 1, &pos);
  EXPECT_EQ(pos, 99);
  pos = -1;
  atk_editable_text_insert_text(editable, "x", 1, &pos);
  pos = 0;
  atk_editable_text_insert_text(editable, "\xC3\x28", 2, &pos);  // not UTF-8
  // Trace: the invalid bytes insert nothing, then only the first two bytes of xyz go in at 0,
  // giving xyabc with pos 2; the reversed and negative deletes then change nothing.
  atk_editable_text_insert_text(editable, "xyz", 2, &pos);       // a length inside the text
  EXPECT_EQ(pos, 2);
  atk_editable_text_delete_text(editable, 3, 1);
  atk_editable_text_delete_text(editable, -4, 1);
  EXPECT_EQ(edit->Text(), u"xyabc");
  // The edit offers no actions: the count is 0, action 0 fails and has no name.
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(box)), 0);
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(box), 0));
  EXPECT_EQ(atk_action_get_name(ATK_ACTION(box), 0), nullptr);
}

// What a screen reader's review asks: the line, word or character at the caret by the older
// boundary calls and the newer granularity one, where a character is drawn, and what is selected.
TEST_F(GtkAccessible, TextReadsByCharacterWordSentenceAndLineAndLiesWhereItIsDrawn) {
  // Six characters: two CJK ones at 0 and 1, a space at 2 and abc at 3 to 5.
  edit->SetText(u"卖家 abc");
  AtkText* text = ATK_TEXT(ObjectOf(edit));
  struct Row {
    const char* Call;
    gint Offset;
    int What;  // an AtkTextBoundary, or an AtkTextGranularity for "string"
    const char* Text;
    gint Start, End;
  };
  // A word-start boundary keeps the trailing space with the word (0 to 3), while the word
  // granularity gives abc alone; after the last character comes an empty range at 6.
  const Row rows[] = {
      {"at", 6, ATK_TEXT_BOUNDARY_LINE_START, "卖家 abc", 0, 6},
      {"at", 0, ATK_TEXT_BOUNDARY_LINE_END, "卖家 abc", 0, 6},
      {"at", 1, ATK_TEXT_BOUNDARY_WORD_START, "卖家 ", 0, 3},
      {"after", 1, ATK_TEXT_BOUNDARY_WORD_START, "abc", 3, 6},
      {"before", 4, ATK_TEXT_BOUNDARY_WORD_START, "卖家 ", 0, 3},
      {"at", 4, ATK_TEXT_BOUNDARY_SENTENCE_START, "卖家 abc", 0, 6},
      {"at", 1, ATK_TEXT_BOUNDARY_CHAR, "家", 1, 2},
      {"before", 1, ATK_TEXT_BOUNDARY_CHAR, "卖", 0, 1},
      {"after", 5, ATK_TEXT_BOUNDARY_CHAR, "", 6, 6},
      {"string", 6, ATK_TEXT_GRANULARITY_LINE, "卖家 abc", 0, 6},
      {"string", 4, ATK_TEXT_GRANULARITY_WORD, "abc", 3, 6},
      {"string", 2, ATK_TEXT_GRANULARITY_CHAR, " ", 2, 3},
  };
  for (const Row& r : rows) {
    gint start = -7, end = -7;
    gchar* got = nullptr;
    const std::string call = r.Call;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (call == "at") got = atk_text_get_text_at_offset(text, r.Offset, AtkTextBoundary(r.What), &start, &end);
    if (call == "before") got = atk_text_get_text_before_offset(text, r.Offset, AtkTextBoundary(r.What), &start, &end);
    if (call == "after") got = atk_text_get_text_after_offset(text, r.Offset, AtkTextBoundary(r.What), &start, &end);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (call == "string") got = atk_text_get_string_at_offset(text, r.Offset, AtkTextGranularity(r.What), &start, &end);
    EXPECT_STREQ(got, r.Text) << r.Call << " " << r.Offset << " " << r.What;
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(r.Start, r.End)) << r.Call << " " << r.Offset;
    g_free(got);
  }
  gint start = 0, end = 0;
  // Offset 6, the end, still reads the line; 7 is past it and gives null with both bounds -1.
  EXPECT_EQ(atk_text_get_string_at_offset(text, 7, ATK_TEXT_GRANULARITY_LINE, &start, &end), nullptr);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(-1, -1));

  // Each character lies inside the box, right of the one before; a point finds it again.
  gint lastRight = 0;
  // The box's left is 10 and its top 10 with height 20, so each glyph must lie in y 10 to 30 and
  // start at 10 or at the previous right edge; its centre maps back to offset i.
  for (int i = 0; i < 6; ++i) {
    gint x = 0, y = 0, w = 0, h = 0;
    atk_text_get_character_extents(text, i, &x, &y, &w, &h, ATK_XY_WINDOW);
    EXPECT_GT(w, 0) << i;
    EXPECT_GE(x, i == 0 ? 10 : lastRight) << i;
    EXPECT_GE(y, 10);
    EXPECT_LE(y + h, 30);
    EXPECT_EQ(atk_text_get_offset_at_point(text, x + w / 2, y + h / 2, ATK_XY_WINDOW), i);
    lastRight = x + w;
  }
  EXPECT_EQ(atk_text_get_offset_at_point(text, 105, 20, ATK_XY_WINDOW), -1);  // past the text
  EXPECT_EQ(atk_text_get_offset_at_point(text, 5, 5, ATK_XY_WINDOW), -1);     // outside the box
  gint x = 1, y = 1, w = 1, h = 1;
  // Offset 6 has no character, so every extent is 0, overwriting the 1s.
  atk_text_get_character_extents(text, 6, &x, &y, &w, &h, ATK_XY_WINDOW);
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 0, 0}));

  // One run of attributes covers the text (a screen reader reads the line by runs).
  AtkAttributeSet* attributes = atk_text_get_run_attributes(text, 2, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 6));
  atk_attribute_set_free(attributes);

  // A selection: the line is still the whole text.
  edit->SetSelStart(3);
  edit->SetSelLength(3);
  EXPECT_EQ(atk_text_get_n_selections(text), 1);
  gchar* selected = atk_text_get_selection(text, 0, &start, &end);
  EXPECT_STREQ(selected, "abc");
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(3, 6));
  g_free(selected);
  gchar* line =
      atk_text_get_string_at_offset(text, atk_text_get_caret_offset(text), ATK_TEXT_GRANULARITY_LINE, &start, &end);
  EXPECT_STREQ(line, "卖家 abc");
  g_free(line);
}

// The focused control is the focused object: the area's own focus changes stand for it.
TEST_F(GtkAccessible, FocusIsTheControlsAndTheAreaLosingItTakesItAway) {
  std::vector<std::string> heard;
  // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // needs.
  auto log = +[](AtkObject*, const gchar* state, gboolean on, gpointer self) {
    static_cast<std::vector<std::string>*>(self)->push_back(std::string(state) + (on ? " 1" : " 0"));
  };
  AtkObject* box = ObjectOf(edit);
  g_signal_connect(box, "state-change::focused", G_CALLBACK(log), &heard);
  gtk->FocusChanged(edit->AccessibleNode());
  g_signal_emit_by_name(area, "focus-event", FALSE);
  g_signal_emit_by_name(area, "focus-event", FALSE);  // once is enough
  gtk->FocusChanged(edit->AccessibleNode());          // the window is active again
  gtk->FocusChanged(form->AccessibleNode());          // nothing of the form's has it
  // Trace: focus to the edit sets it, the area's lost focus clears it, the repeat emits nothing,
  // the edit regains it, and focus on the form clears it again.
  EXPECT_EQ(heard, (std::vector<std::string>{"focused 1", "focused 0", "focused 1", "focused 0"}));
  // Disconnected here because the handler holds the address of a local vector and the box object
  // outlives this test body.
  g_signal_handlers_disconnect_by_data(box, &heard);
}

TEST_F(GtkAccessible, AControlThatGoesLeavesADefunctObjectThatAnswersNothing) {
  TChildrenLog log;
  g_signal_connect(area, "children-changed::remove", G_CALLBACK(&TChildrenLog::OnChange), &log);
  ASSERT_EQ(atk_object_get_n_accessible_children(area), 2);
  AtkObject* held = ObjectOf(label);
  g_object_ref(held);  // the tool keeps it
  // The class library announces the control's end before it frees it.
  gtk->NodeGone(label->AccessibleNode());
  // The label was child 0; the removal names it while its name still reads.
  EXPECT_EQ(log.Lines, std::vector<std::string>{"0 Hello"});
  AtkStateSet* states = atk_object_ref_state_set(held);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  g_object_unref(states);
  EXPECT_EQ(atk_object_get_name(held), nullptr);
  EXPECT_EQ(atk_object_get_n_accessible_children(held), 0);
  EXPECT_EQ(atk_object_get_index_in_parent(held), -1);
  EXPECT_FALSE(atk_component_grab_focus(ATK_COMPONENT(held)));
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(held), 0));
  gint x = 0, y = 0, w = 0, h = 0;
  atk_component_get_extents(ATK_COMPONENT(held), &x, &y, &w, &h, ATK_XY_SCREEN);
  // A defunct object reports -1 for its width.
  EXPECT_EQ(w, -1);
  // Freeing the control itself leaves the held object answering nothing as before.
  label->Free();
  EXPECT_EQ(atk_object_get_name(held), nullptr);
  g_object_unref(held);
  EXPECT_EQ(atk_object_get_n_accessible_children(area), 1);
  g_signal_handlers_disconnect_by_data(area, &log);
}

TEST_F(GtkAccessible, ChildrenHiddenAndShownAreAnnouncedOnceTheChangesSettle) {
  TChildrenLog added, removed;
  g_signal_connect(area, "children-changed::add", G_CALLBACK(&TChildrenLog::OnChange), &added);
  g_signal_connect(area, "children-changed::remove", G_CALLBACK(&TChildrenLog::OnChange), &removed);
  ASSERT_EQ(atk_object_get_n_accessible_children(area), 2);
  ObjectOf(label);
  label->Hide();
  gtk->StructureChanged();
  label->Show();
  edit->Hide();
  gtk->StructureChanged();
  // Announcements wait for the main loop: this drains every ready source without blocking, and
  // since the label was hidden and shown again before it ran, only the edit's removal at index 1
  // is heard.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(removed.Lines, std::vector<std::string>{"1 Name"});
  EXPECT_TRUE(added.Lines.empty());
  edit->Show();
  gtk->StructureChanged();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Showing the edit again is announced as an add at its old index 1.
  EXPECT_EQ(added.Lines, std::vector<std::string>{"1 Name"});
  g_signal_handlers_disconnect_by_data(area, &added);
  g_signal_handlers_disconnect_by_data(area, &removed);
}

}  // namespace
