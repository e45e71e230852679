/*
 * Presents the class library's accessible controls to ATK. A drawing-area subclass gets its own
 * accessible type; when that accessible initializes, it hands itself to an attach callback so a
 * TGtkAccessibility can take it as owner. The owner maps each IAccessibleNode to a VelbrookNode (a
 * text node when the node has text), made on demand in ObjectFor and cached in FObjects. The ATK
 * callbacks read everything live through the Node pointer, and when a node goes that pointer is
 * cleared, so its object turns defunct. The library's change notices (focus, state, text,
 * structure) come in through TGtkAccessibility and leave as ATK signals, with FShown holding the
 * child lists ATK has already been told.
 */
#include "platform/gtk/GtkAccessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>

#include "platform/Accessibility.h"
#include "platform/TextBoundaries.h"

using vcl::IAccessibleNode;
using vcl::String;
using vcl::gtk::TGtkAccessibility;

// ---------------------------------------------------------------- GObject types

extern "C" {

// The widget keeps the attach callback and its window argument, set by NewAccessibleArea, so it
// can hand the accessible over when the toolkit creates it.
struct VelbrookArea {
  GtkDrawingArea Parent;
  vcl::gtk::TAccessibleAttach Attach;
  gpointer Window;
};
struct VelbrookAreaClass {
  GtkDrawingAreaClass ParentClass;
};

// Owner is null until a TGtkAccessibility takes the area, and again after that object is
// destroyed; the callbacks then report no children.
struct VelbrookAreaAccessible {
  GtkWidgetAccessible Parent;
  TGtkAccessibility* Owner;
};
struct VelbrookAreaAccessibleClass {
  GtkWidgetAccessibleClass ParentClass;
};

// One control. Node is null once the control went (the object is then defunct).
struct VelbrookNode {
  AtkObject Parent;
  IAccessibleNode* Node;
  TGtkAccessibility* Owner;
  // Name and Description hold the last string handed to ATK. They are freed on the next query and
  // on finalize, because the caller of get_name does not free what it returns.
  gchar* Name;
  gchar* Description;
};
struct VelbrookNodeClass {
  AtkObjectClass ParentClass;
};

// A separate subtype only to add the text and editable-text interfaces; ObjectFor picks it for
// nodes that have text.
struct VelbrookTextNode {
  VelbrookNode Parent;
};
struct VelbrookTextNodeClass {
  VelbrookNodeClass ParentClass;
};

static void velbrook_node_component_init(AtkComponentIface* iface);
static void velbrook_node_action_init(AtkActionIface* iface);
static void velbrook_text_node_text_init(AtkTextIface* iface);
static void velbrook_text_node_editable_init(AtkEditableTextIface* iface);

// Text nodes derive from the node type, so they share its object, component and action behaviour
// and add text and editing on top.
G_DEFINE_TYPE(VelbrookAreaAccessible, velbrook_area_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)
G_DEFINE_TYPE(VelbrookArea, velbrook_area, GTK_TYPE_DRAWING_AREA)
G_DEFINE_TYPE_WITH_CODE(VelbrookNode, velbrook_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, velbrook_node_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, velbrook_node_action_init))
G_DEFINE_TYPE_WITH_CODE(VelbrookTextNode, velbrook_text_node, velbrook_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, velbrook_text_node_text_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, velbrook_text_node_editable_init))
}

namespace {

// A checked cast: an object of another type raises a GLib critical instead of being silently
// reinterpreted.
VelbrookNode* AsNode(gpointer p) { return G_TYPE_CHECK_INSTANCE_CAST(p, velbrook_node_get_type(), VelbrookNode); }
// The node behind an ATK object, or null when its control went.
IAccessibleNode* NodeOf(gpointer p) { return AsNode(p)->Node; }

std::string Utf8(const String& s) { return vcl::StringToUtf8(s); }

// Characters (code points) [start, end) of s; end -1 is the end.
String Slice(const String& s, int start, int end) {
  // Offsets count characters, not String units, so a character that takes two units still counts
  // as one; UnitOfChar converts back before slicing.
  const int n = vcl::CharCount(s);
  if (end < 0 || end > n) end = n;
  // A negative start, or one past the end, gives an empty string: Slice("abc", 1, -1) is "bc", and
  // Slice("abc", 3, 2) is empty.
  if (start < 0 || start > end) return {};
  const int a = vcl::UnitOfChar(s, start), b = vcl::UnitOfChar(s, end);
  return s.substr(size_t(a), size_t(b - a));
}

AtkRole MapRole(vcl::TAccessibleRole role) {
  using R = vcl::TAccessibleRole;
  switch (role) {
    case R::Frame:
      return ATK_ROLE_FRAME;
    case R::Panel:
      return ATK_ROLE_PANEL;
    case R::Label:
      return ATK_ROLE_LABEL;
    case R::Entry:
      return ATK_ROLE_TEXT;  // as the toolkit's own one-line entry reads
    case R::PushButton:
      return ATK_ROLE_PUSH_BUTTON;
    case R::Link:
      return ATK_ROLE_LINK;
    case R::Image:
      return ATK_ROLE_IMAGE;
    // Roles with no case above, the web view among them, are reported as unknown.
    default:
      return ATK_ROLE_UNKNOWN;
  }
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- the drawing area

static void velbrook_area_init(VelbrookArea*) {}
static void velbrook_area_class_init(VelbrookAreaClass* klass) {
  // Makes the toolkit build the custom accessible type for each area instead of the default widget
  // accessible.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), velbrook_area_accessible_get_type());
}

static void velbrook_area_accessible_initialize(AtkObject* object, gpointer data) {
  ATK_OBJECT_CLASS(velbrook_area_accessible_parent_class)->initialize(object, data);
  atk_object_set_role(object, ATK_ROLE_PANEL);
  auto* area = G_TYPE_CHECK_INSTANCE_CAST(data, velbrook_area_get_type(), VelbrookArea);
  // The attach callback is where the window side learns its accessible and can create the
  // TGtkAccessibility that sets Owner.
  if (area->Attach) area->Attach(area->Window, object);
}

static gint velbrook_area_accessible_get_n_children(AtkObject* object) {
  auto* self = G_TYPE_CHECK_INSTANCE_CAST(object, velbrook_area_accessible_get_type(), VelbrookAreaAccessible);
  if (!self->Owner || !self->Owner->Root()) return 0;
  // The children are the root node's, filtered by ChildrenOf, which also records the list as
  // shown.
  return gint(self->Owner->ChildrenOf(self->Owner->Root()).size());
}

static AtkObject* velbrook_area_accessible_ref_child(AtkObject* object, gint index) {
  auto* self = G_TYPE_CHECK_INSTANCE_CAST(object, velbrook_area_accessible_get_type(), VelbrookAreaAccessible);
  if (!self->Owner || !self->Owner->Root()) return nullptr;
  auto children = self->Owner->ChildrenOf(self->Owner->Root());
  if (index < 0 || size_t(index) >= children.size()) return nullptr;
  // ATK's ref_child returns a new reference; the cached object keeps its own.
  return ATK_OBJECT(g_object_ref(self->Owner->ObjectFor(children[size_t(index)])));
}

// The drawing area only hosts the controls: the control with the keyboard focus is what is
// focused, never the area itself.
static AtkStateSet* velbrook_area_accessible_ref_state_set(AtkObject* object) {
  AtkStateSet* set = ATK_OBJECT_CLASS(velbrook_area_accessible_parent_class)->ref_state_set(object);
  atk_state_set_remove_state(set, ATK_STATE_FOCUSABLE);
  atk_state_set_remove_state(set, ATK_STATE_FOCUSED);
  return set;
}

// The toolkit reports the area's own focus changes here; the focus is the focused control's.
static void velbrook_area_accessible_focus_event(AtkObject* object, gboolean focusIn) {
  auto* self = G_TYPE_CHECK_INSTANCE_CAST(object, velbrook_area_accessible_get_type(), VelbrookAreaAccessible);
  if (self->Owner) self->Owner->AreaFocusChanged(focusIn);
}

static void velbrook_area_accessible_init(VelbrookAreaAccessible* self) { self->Owner = nullptr; }
static void velbrook_area_accessible_class_init(VelbrookAreaAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->initialize = velbrook_area_accessible_initialize;
  atk->get_n_children = velbrook_area_accessible_get_n_children;
  atk->ref_child = velbrook_area_accessible_ref_child;
  atk->ref_state_set = velbrook_area_accessible_ref_state_set;
  atk->focus_event = velbrook_area_accessible_focus_event;
}

// ---------------------------------------------------------------- a control

static const gchar* velbrook_node_get_name(AtkObject* object) {
  VelbrookNode* self = AsNode(object);
  // The string is rebuilt on every call, so a renamed control reads its current name; a defunct
  // node returns null.
  g_free(self->Name);
  self->Name = self->Node ? g_strdup(Utf8(self->Node->Name()).c_str()) : nullptr;
  return self->Name;
}

static const gchar* velbrook_node_get_description(AtkObject* object) {
  VelbrookNode* self = AsNode(object);
  g_free(self->Description);
  self->Description = self->Node ? g_strdup(Utf8(self->Node->Description()).c_str()) : nullptr;
  return self->Description;
}

static AtkRole velbrook_node_get_role(AtkObject* object) {
  IAccessibleNode* node = NodeOf(object);
  // A defunct object reports the invalid role.
  return node ? MapRole(node->Role()) : ATK_ROLE_INVALID;
}

static gint velbrook_node_get_n_children(AtkObject* object) {
  VelbrookNode* self = AsNode(object);
  if (!self->Node || !self->Owner) return 0;
  return gint(self->Owner->ChildrenOf(self->Node).size());
}

static AtkObject* velbrook_node_ref_child(AtkObject* object, gint index) {
  VelbrookNode* self = AsNode(object);
  if (!self->Node || !self->Owner) return nullptr;
  auto children = self->Owner->ChildrenOf(self->Node);
  if (index < 0 || size_t(index) >= children.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(self->Owner->ObjectFor(children[size_t(index)])));
}

static gint velbrook_node_get_index_in_parent(AtkObject* object) {
  VelbrookNode* self = AsNode(object);
  if (!self->Node || !self->Owner || !self->Node->Parent()) return -1;
  auto siblings = self->Owner->ChildrenOf(self->Node->Parent());
  // The index comes from the same filtered list ref_child uses for the parent, so the two agree; a
  // node left out of that list gets -1.
  auto it = std::find(siblings.begin(), siblings.end(), self->Node);
  return it == siblings.end() ? -1 : gint(it - siblings.begin());
}

static AtkStateSet* velbrook_node_ref_state_set(AtkObject* object) {
  // The set is built fresh from the node's states on each call; nothing is cached.
  AtkStateSet* set = atk_state_set_new();
  IAccessibleNode* node = NodeOf(object);
  if (!node) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  using S = vcl::TAccessibleState;
  const vcl::TAccessibleStates s = node->States();
  if (s.Contains(S::Visible)) atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  if (s.Contains(S::Showing)) atk_state_set_add_state(set, ATK_STATE_SHOWING);
  if (s.Contains(S::Enabled)) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    // Enabled sets both ENABLED and SENSITIVE, matching StateChanged, which notifies both.
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  if (s.Contains(S::Focusable)) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (s.Contains(S::Focused)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  if (s.Contains(S::Pressed)) atk_state_set_add_state(set, ATK_STATE_PRESSED);
  if (s.Contains(S::Editable)) atk_state_set_add_state(set, ATK_STATE_EDITABLE);
  // Every node with text is reported as single-line.
  if (node->HasText()) atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
  return set;
}

static void velbrook_node_finalize(GObject* object) {
  VelbrookNode* self = AsNode(object);
  g_free(self->Name);
  g_free(self->Description);
  // The cached strings are freed before AtkObject's own finalize runs.
  G_OBJECT_CLASS(velbrook_node_parent_class)->finalize(object);
}

static void velbrook_node_init(VelbrookNode* self) {
  self->Node = nullptr;
  self->Owner = nullptr;
  self->Name = nullptr;
  self->Description = nullptr;
}

static void velbrook_node_class_init(VelbrookNodeClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = velbrook_node_get_name;
  atk->get_description = velbrook_node_get_description;
  atk->get_role = velbrook_node_get_role;
  atk->get_n_children = velbrook_node_get_n_children;
  atk->ref_child = velbrook_node_ref_child;
  atk->get_index_in_parent = velbrook_node_get_index_in_parent;
  atk->ref_state_set = velbrook_node_ref_state_set;
  G_OBJECT_CLASS(klass)->finalize = velbrook_node_finalize;
}

// ---- AtkComponent

static void velbrook_node_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                                      AtkCoordType coords) {
  VelbrookNode* self = AsNode(component);
  if (!self->Node || !self->Owner) {
    *x = *y = *width = *height = -1;
    return;
  }
  vcl::TRect r = self->Node->Extents();
  int ox = 0, oy = 0;
  // Origin supplies the offset for the requested coordinate kind. Window coordinates need none,
  // screen coordinates add the area's screen origin, and parent coordinates subtract the parent's
  // corner.
  self->Owner->Origin(coords, self->Node, ox, oy);
  *x = r.Left + ox;
  *y = r.Top + oy;
  *width = r.Width();
  *height = r.Height();
}

static gboolean velbrook_node_grab_focus(AtkComponent* component) {
  IAccessibleNode* node = NodeOf(component);
  return node && node->GrabFocus();
}

static void velbrook_node_component_init(AtkComponentIface* iface) {
  iface->get_extents = velbrook_node_get_extents;
  iface->grab_focus = velbrook_node_grab_focus;
}

// ---- AtkAction

static gint velbrook_node_get_n_actions(AtkAction* action) {
  IAccessibleNode* node = NodeOf(action);
  return node ? node->ActionCount() : 0;
}

static gboolean velbrook_node_do_action(AtkAction* action, gint index) {
  IAccessibleNode* node = NodeOf(action);
  return node && node->DoAction(index);
}

static const gchar* velbrook_node_action_name(AtkAction* action, gint index) {
  IAccessibleNode* node = NodeOf(action);
  if (!node || index < 0 || index >= node->ActionCount()) return nullptr;
  // Any index within ActionCount gets the same name.
  return "click";  // the only action there is
}

static void velbrook_node_action_init(AtkActionIface* iface) {
  iface->get_n_actions = velbrook_node_get_n_actions;
  iface->do_action = velbrook_node_do_action;
  iface->get_name = velbrook_node_action_name;
  // The same untranslated name also serves as the localized one.
  iface->get_localized_name = velbrook_node_action_name;
}

// ---- AtkText

static gchar* velbrook_text_get_text(AtkText* text, gint start, gint end) {
  IAccessibleNode* node = NodeOf(text);
  if (!node) return g_strdup("");
  // The caller owns the returned copy; a defunct node gives an empty string, not null.
  return g_strdup(Utf8(Slice(node->Text(), start, end)).c_str());
}

static gint velbrook_text_get_character_count(AtkText* text) {
  IAccessibleNode* node = NodeOf(text);
  return node ? vcl::CharCount(node->Text()) : 0;
}

static gunichar velbrook_text_get_character_at_offset(AtkText* text, gint offset) {
  IAccessibleNode* node = NodeOf(text);
  if (!node || offset < 0) return 0;
  String c = Slice(node->Text(), offset, offset + 1);
  if (c.empty()) return 0;
  std::string u = Utf8(c);
  // The character is encoded to UTF-8 and decoded back to one code point, so a character stored as
  // two units still yields a single gunichar.
  return g_utf8_get_char_validated(u.c_str(), gssize(u.size()));
}

static gint velbrook_text_get_caret_offset(AtkText* text) {
  IAccessibleNode* node = NodeOf(text);
  return node ? node->CaretOffset() : -1;
}

static gboolean velbrook_text_set_caret_offset(AtkText* text, gint offset) {
  IAccessibleNode* node = NodeOf(text);
  return node && node->SetCaretOffset(offset);
}

static gint velbrook_text_get_n_selections(AtkText* text) {
  IAccessibleNode* node = NodeOf(text);
  int s = 0, e = 0;
  // There is never more than one selection, so the count is 0 or 1.
  return node && node->Selection(s, e) ? 1 : 0;
}

static gchar* velbrook_text_get_selection(AtkText* text, gint index, gint* start, gint* end) {
  *start = *end = 0;
  IAccessibleNode* node = NodeOf(text);
  int s = 0, e = 0;
  if (!node || index != 0 || !node->Selection(s, e)) return nullptr;
  *start = s;
  *end = e;
  return g_strdup(Utf8(Slice(node->Text(), s, e)).c_str());
}

static gboolean velbrook_text_set_selection(AtkText* text, gint index, gint start, gint end) {
  IAccessibleNode* node = NodeOf(text);
  return node && index == 0 && node->SetSelection(start, end);
}

static gboolean velbrook_text_add_selection(AtkText* text, gint start, gint end) {
  IAccessibleNode* node = NodeOf(text);
  int s = 0, e = 0;
  // One selection at most.
  return node && !node->Selection(s, e) && node->SetSelection(start, end);
}

static gboolean velbrook_text_remove_selection(AtkText* text, gint index) {
  IAccessibleNode* node = NodeOf(text);
  int s = 0, e = 0;
  if (!node || index != 0 || !node->Selection(s, e)) return FALSE;
  // Moving the caret to where it already is collapses the selection, which is how the selection is
  // removed.
  return node->SetCaretOffset(node->CaretOffset());
}

// The piece of text a range names; out of range: null, with both offsets -1.
static gchar* PieceOf(const String& text, std::optional<vcl::TTextRange> range, gint* start, gint* end) {
  if (!range) {
    *start = *end = -1;
    return nullptr;
  }
  *start = range->Start;
  *end = range->End;
  // For example, the range 5..10 of "some words" gives "words", with start 5 and end 10.
  return g_strdup(Utf8(Slice(text, range->Start, range->End)).c_str());
}

static vcl::TTextBoundary BoundaryOf(AtkTextBoundary boundary) {
  using B = vcl::TTextBoundary;
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_WORD_START:
      return B::WordStart;
    case ATK_TEXT_BOUNDARY_WORD_END:
      return B::WordEnd;
    case ATK_TEXT_BOUNDARY_SENTENCE_START:
      return B::SentenceStart;
    case ATK_TEXT_BOUNDARY_SENTENCE_END:
      return B::SentenceEnd;
    case ATK_TEXT_BOUNDARY_LINE_START:
      return B::LineStart;
    case ATK_TEXT_BOUNDARY_LINE_END:
      return B::LineEnd;
    case ATK_TEXT_BOUNDARY_CHAR:
    default:
      // Boundaries not listed fall back to single characters.
      return B::Char;
  }
}

static gchar* TextBy(AtkText* text, gint offset, AtkTextBoundary boundary, vcl::TTextSide side, gint* start,
                     gint* end) {
  IAccessibleNode* node = NodeOf(text);
  if (!node) {
    *start = *end = -1;
    return nullptr;
  }
  const String t = node->Text();
  // TextRangeAt finds the piece at, before or after offset for the chosen boundary; an empty
  // optional means there is none.
  return PieceOf(t, vcl::TextRangeAt(t, offset, BoundaryOf(boundary), side), start, end);
}

static gchar* velbrook_text_get_text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                                               gint* end) {
  return TextBy(text, offset, boundary, vcl::TTextSide::At, start, end);
}

static gchar* velbrook_text_get_text_before_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                                                   gint* end) {
  return TextBy(text, offset, boundary, vcl::TTextSide::Before, start, end);
}

static gchar* velbrook_text_get_text_after_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                                                  gint* end) {
  return TextBy(text, offset, boundary, vcl::TTextSide::After, start, end);
}

static gchar* velbrook_text_get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity,
                                                 gint* start, gint* end) {
  IAccessibleNode* node = NodeOf(text);
  if (!node) {
    *start = *end = -1;
    return nullptr;
  }
  using G = vcl::TTextGranularity;
  // Granularities not listed fall back to a single character.
  G g = G::Char;
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_WORD:
      g = G::Word;
      break;
    case ATK_TEXT_GRANULARITY_SENTENCE:
      g = G::Sentence;
      break;
    case ATK_TEXT_GRANULARITY_LINE:
      g = G::Line;
      break;
    case ATK_TEXT_GRANULARITY_PARAGRAPH:
      g = G::Paragraph;
      break;
    default:
      break;
  }
  const String t = node->Text();
  return PieceOf(t, vcl::TextRangeOf(t, offset, g), start, end);
}

static void velbrook_text_get_character_extents(AtkText* text, gint offset, gint* x, gint* y, gint* width, gint* height,
                                                AtkCoordType coords) {
  VelbrookNode* self = AsNode(text);
  *x = *y = *width = *height = 0;
  if (!self->Node || !self->Owner) return;
  const vcl::TRect r = self->Node->CharExtents(offset);
  if (r.IsEmpty()) return;
  int ox = 0, oy = 0;
  self->Owner->Origin(coords, self->Node, ox, oy);
  *x = r.Left + ox;
  *y = r.Top + oy;
  *width = r.Width();
  *height = r.Height();
}

static gint velbrook_text_get_offset_at_point(AtkText* text, gint x, gint y, AtkCoordType coords) {
  VelbrookNode* self = AsNode(text);
  if (!self->Node || !self->Owner) return -1;
  int ox = 0, oy = 0;
  self->Owner->Origin(coords, self->Node, ox, oy);
  // The point is brought back to the node's frame by taking away the same origin get_extents adds.
  return self->Node->OffsetAtPoint({x - ox, y - oy});
}

// The text is drawn in one font and colour: one run of the same attributes, the whole text.
static AtkAttributeSet* velbrook_text_get_run_attributes(AtkText* text, gint offset, gint* start, gint* end) {
  IAccessibleNode* node = NodeOf(text);
  const int n = node ? vcl::CharCount(node->Text()) : 0;
  if (!node || offset < 0 || offset > n) {
    *start = *end = -1;
    return nullptr;
  }
  *start = 0;
  *end = n;
  // No attributes are listed, only the span of the run; an out-of-range offset gives -1 for both
  // ends.
  return nullptr;
}

static void velbrook_text_node_text_init(AtkTextIface* iface) {
  iface->get_run_attributes = velbrook_text_get_run_attributes;
  iface->get_text = velbrook_text_get_text;
  iface->get_character_count = velbrook_text_get_character_count;
  iface->get_character_at_offset = velbrook_text_get_character_at_offset;
  iface->get_caret_offset = velbrook_text_get_caret_offset;
  iface->set_caret_offset = velbrook_text_set_caret_offset;
  iface->get_n_selections = velbrook_text_get_n_selections;
  iface->get_selection = velbrook_text_get_selection;
  iface->set_selection = velbrook_text_set_selection;
  iface->add_selection = velbrook_text_add_selection;
  iface->remove_selection = velbrook_text_remove_selection;
  iface->get_string_at_offset = velbrook_text_get_string_at_offset;
  iface->get_text_at_offset = velbrook_text_get_text_at_offset;
  iface->get_text_before_offset = velbrook_text_get_text_before_offset;
  iface->get_text_after_offset = velbrook_text_get_text_after_offset;
  iface->get_character_extents = velbrook_text_get_character_extents;
  iface->get_offset_at_point = velbrook_text_get_offset_at_point;
}

// ---- AtkEditableText

static String FromUtf8(const gchar* text, gint bytes) {
  if (!text) return {};
  // A negative byte count means the string ends at its NUL. Invalid UTF-8 yields an empty String.
  const gsize length = bytes < 0 ? strlen(text) : gsize(bytes);
  if (!g_utf8_validate(text, gssize(length), nullptr)) return {};
  return vcl::Utf8ToString(std::string(text, length));
}

static void velbrook_text_set_text_contents(AtkEditableText* text, const gchar* contents) {
  IAccessibleNode* node = NodeOf(text);
  if (!node || !contents || !g_utf8_validate(contents, -1, nullptr)) return;
  // Replacing characters 0 up to the current count replaces the whole text.
  node->ReplaceText(0, vcl::CharCount(node->Text()), FromUtf8(contents, -1));
}

static void velbrook_text_insert_text(AtkEditableText* text, const gchar* string, gint length, gint* position) {
  IAccessibleNode* node = NodeOf(text);
  // With a negative length, FromUtf8 measures and validates the string itself.
  if (!node || !string || !position || (length >= 0 && !g_utf8_validate(string, length, nullptr))) return;
  const String inserted = FromUtf8(string, length);
  // Inserting nothing, or text that failed to decode, leaves the position as it was.
  if (inserted.empty()) return;
  // The position moves past the new characters only when the node accepted the edit: inserting
  // "ab" at 3 leaves it at 5.
  if (node->ReplaceText(*position, *position, inserted)) *position += vcl::CharCount(inserted);
}

static void velbrook_text_delete_text(AtkEditableText* text, gint start, gint end) {
  IAccessibleNode* node = NodeOf(text);
  if (!node) return;
  // A negative end deletes to the end of the text.
  if (end < 0) end = vcl::CharCount(node->Text());
  node->ReplaceText(start, end, String());
}

static void velbrook_text_node_editable_init(AtkEditableTextIface* iface) {
  iface->set_text_contents = velbrook_text_set_text_contents;
  iface->insert_text = velbrook_text_insert_text;
  iface->delete_text = velbrook_text_delete_text;
}

static void velbrook_text_node_init(VelbrookTextNode*) {}
static void velbrook_text_node_class_init(VelbrookTextNodeClass*) {}

}  // extern "C"

namespace vcl::gtk {

GType AreaAccessibleType() { return velbrook_area_accessible_get_type(); }

GtkWidget* NewAccessibleArea(TAccessibleAttach attach, gpointer window) {
  // The callback and window are stored on the new widget; the accessible's initialize later passes
  // them back through Attach.
  auto* area = static_cast<VelbrookArea*>(g_object_new(velbrook_area_get_type(), nullptr));
  area->Attach = attach;
  area->Window = window;
  return GTK_WIDGET(area);
}

// ---------------------------------------------------------------- the window's accessible side

TGtkAccessibility::TGtkAccessibility(AtkObject* area, INativeWindowSink* sink) : FArea(area), FSink(sink) {
  // Setting Owner links the area's accessible back to this object, so its child callbacks begin to
  // answer.
  G_TYPE_CHECK_INSTANCE_CAST(area, velbrook_area_accessible_get_type(), VelbrookAreaAccessible)->Owner = this;
  // A tool that starts listening now finds the control that has the focus, not the area.
  if (IAccessibleNode* root = Root())
    if (IAccessibleNode* focused = FocusedIn(root); focused && focused != root) {
      // FFocused and FFocusShown are set, so the next FocusChanged withdraws the focus from this
      // control.
      FFocused = focused;
      FFocusShown = true;
      TrackFocus(ObjectFor(focused));
    }
}

IAccessibleNode* TGtkAccessibility::FocusedIn(IAccessibleNode* node) {
  // Depth first, the node before its children; the first focused node found is returned, or null
  // when there is none.
  if (node->States().Contains(TAccessibleState::Focused)) return node;
  const int n = node->ChildCount();
  for (int i = 0; i < n; ++i)
    if (IAccessibleNode* child = node->Child(i))
      if (IAccessibleNode* found = FocusedIn(child)) return found;
  return nullptr;
}

// The toolkit's focus tracker: the object it reports to tools as focused, and the object the
// area's own focus changes stand for from now on (as the toolkit's containers do for the child
// that has the focus).
void TGtkAccessibility::TrackFocus(AtkObject* object) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  atk_focus_tracker_notify(object);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

TGtkAccessibility::~TGtkAccessibility() {
  // The pending child sync is cancelled first, so it cannot run against an object being destroyed.
  FStructureIdle.Cancel();
  G_TYPE_CHECK_INSTANCE_CAST(FArea, velbrook_area_accessible_get_type(), VelbrookAreaAccessible)->Owner = nullptr;
  for (auto& [node, object] : FObjects) {
    // Each cached object is cut loose and marked defunct before the cache's reference is dropped,
    // so a tool still holding it gets failures instead of a node that is gone.
    AsNode(object)->Node = nullptr;
    AsNode(object)->Owner = nullptr;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(object);
  }
}

// Once NodeGone has reported the root gone, the sink is no longer asked.
IAccessibleNode* TGtkAccessibility::Root() { return FRootGone ? nullptr : FSink->AccessibleRoot(); }

AtkObject* TGtkAccessibility::ObjectFor(IAccessibleNode* node) {
  // The root is represented by the area's own accessible, never by a node object.
  if (node == Root()) return FArea;
  auto it = FObjects.find(node);
  if (it != FObjects.end()) return it->second;
  // The type is fixed when the object is made, and the object is cached, so a node that gains text
  // later keeps the plain node type.
  GType type = node->HasText() ? velbrook_text_node_get_type() : velbrook_node_get_type();
  auto* object = ATK_OBJECT(g_object_new(type, nullptr));
  AsNode(object)->Node = node;
  AsNode(object)->Owner = this;
  atk_object_initialize(object, nullptr);
  FObjects[node] = object;
  // The object is cached before its parent is resolved. ObjectFor on the parent can create objects
  // up the chain until it reaches the root, which maps to the area.
  if (IAccessibleNode* parent = node->Parent()) atk_object_set_parent(object, ObjectFor(parent));
  return object;
}

std::vector<IAccessibleNode*> TGtkAccessibility::ChildrenOf(IAccessibleNode* node) {
  std::vector<IAccessibleNode*> list;
  const int n = node->ChildCount();
  for (int i = 0; i < n; ++i) {
    IAccessibleNode* child = node->Child(i);
    // Null children and web views are left out of every list ATK is given.
    if (child && child->Role() != TAccessibleRole::WebView) list.push_back(child);
  }
  // What ATK is told from now on.
  FShown[node] = list;
  return list;
}

void TGtkAccessibility::Origin(AtkCoordType coords, IAccessibleNode* node, int& x, int& y) const {
  x = y = 0;
  // Screen coordinates start from the area window's screen origin; window coordinates stay at 0.
  if (coords == ATK_XY_SCREEN) AreaOrigin(x, y);
  if (coords == ATK_XY_PARENT && node->Parent()) {
    const TRect p = node->Parent()->Extents();
    // Parent coordinates subtract the parent's top-left: a node at (30,40) inside a parent at
    // (10,10) reports (20,30).
    x = -p.Left;
    y = -p.Top;
  }
}

void TGtkAccessibility::AreaOrigin(int& x, int& y) const {
  x = y = 0;
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(FArea));
  // Without a widget that has a window, the origin stays (0,0).
  if (widget && gtk_widget_get_window(widget)) gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
}

void TGtkAccessibility::FocusChanged(IAccessibleNode* node) {
  // The previous control loses its focused state only if ATK was told it had it.
  if (FFocused && FFocusShown && FFocused != node) {
    auto it = FObjects.find(FFocused);
    if (it != FObjects.end()) atk_object_notify_state_change(it->second, ATK_STATE_FOCUSED, FALSE);
  }
  FFocused = node;
  // Reset before the early return, so a null node, the root or a web view leaves no control shown
  // as focused.
  FFocusShown = false;
  // The web view's own accessible reports its focus; the form is never focused itself.
  if (!node || node == Root() || node->Role() == TAccessibleRole::WebView) return;
  AtkObject* object = ObjectFor(node);
  TrackFocus(object);
  atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
  FFocusShown = true;
}

void TGtkAccessibility::AreaFocusChanged(bool focused) {
  // Coming in, the class library announced the control that takes the focus already.
  if (focused || !FFocused || !FFocusShown) return;
  // On the way out the control is reported unfocused but stays FFocused, so the next FocusChanged
  // knows which control held the focus.
  auto it = FObjects.find(FFocused);
  if (it != FObjects.end()) atk_object_notify_state_change(it->second, ATK_STATE_FOCUSED, FALSE);
  FFocusShown = false;
}

void TGtkAccessibility::StateChanged(IAccessibleNode* node, TAccessibleState state, bool on) {
  AtkStateType type;
  switch (state) {
    case TAccessibleState::Pressed:
      type = ATK_STATE_PRESSED;
      break;
    case TAccessibleState::Enabled:
      // Enabled changes notify SENSITIVE as well, matching the pair ref_state_set reports.
      atk_object_notify_state_change(ObjectFor(node), ATK_STATE_SENSITIVE, on);
      type = ATK_STATE_ENABLED;
      break;
    case TAccessibleState::Focused:
      type = ATK_STATE_FOCUSED;
      break;
    default:
      // Other states are not forwarded; tools read them through ref_state_set.
      return;
  }
  atk_object_notify_state_change(ObjectFor(node), type, on);
}

void TGtkAccessibility::NameChanged(IAccessibleNode* node) {
  AtkObject* object = ObjectFor(node);
  // Only a notice is sent; the new name is read through get_name, which rebuilds it from the node.
  g_object_notify(G_OBJECT(object), "accessible-name");
}

void TGtkAccessibility::TextInserted(IAccessibleNode* node, int offset, const String& text) {
  AtkObject* object = ObjectFor(node);
  // Objects made before their node had text are plain nodes and get no text signals.
  if (!ATK_IS_TEXT(object)) return;
  // Offset and length are counted in characters, as ATK counts them.
  g_signal_emit_by_name(object, "text-insert::system", offset, CharCount(text), Utf8(text).c_str());
}

void TGtkAccessibility::TextRemoved(IAccessibleNode* node, int offset, const String& text) {
  AtkObject* object = ObjectFor(node);
  if (!ATK_IS_TEXT(object)) return;
  g_signal_emit_by_name(object, "text-remove::system", offset, CharCount(text), Utf8(text).c_str());
}

void TGtkAccessibility::CaretMoved(IAccessibleNode* node, int offset) {
  AtkObject* object = ObjectFor(node);
  if (!ATK_IS_TEXT(object)) return;
  g_signal_emit_by_name(object, "text-caret-moved", offset);
}

void TGtkAccessibility::SelectionChanged(IAccessibleNode* node) {
  AtkObject* object = ObjectFor(node);
  if (!ATK_IS_TEXT(object)) return;
  g_signal_emit_by_name(object, "text-selection-changed");
}

void TGtkAccessibility::StructureChanged() {
  // Structure changes that arrive before the loop goes idle collapse into one SyncChildren.
  if (!FStructureIdle.Pending()) FStructureIdle.Idle(G_PRIORITY_DEFAULT_IDLE, [this] { SyncChildren(); });
}

void TGtkAccessibility::SyncChildren() {
  // Only parents whose children ATK was told of need telling again.
  std::vector<IAccessibleNode*> parents;
  // The keys are copied first, because the signals sent below can lead to ChildrenOf writing into
  // FShown. A parent no longer in FShown is skipped.
  for (auto& [node, list] : FShown) parents.push_back(node);
  for (IAccessibleNode* parent : parents)
    if (FShown.count(parent)) SyncChildrenOf(parent, ObjectFor(parent));
}

void TGtkAccessibility::SyncChildrenOf(IAccessibleNode* node, AtkObject* object) {
  const std::vector<IAccessibleNode*> old = FShown[node];
  const std::vector<IAccessibleNode*> now = ChildrenOf(node);
  // Removals go out from the highest old index down, so each index is still valid when its signal
  // is sent; additions then use the new positions. Old [A,B,C] and new [A,C,D] send remove 1 (B)
  // and then add 2 (D).
  for (int i = int(old.size()) - 1; i >= 0; --i) {
    if (std::find(now.begin(), now.end(), old[size_t(i)]) != now.end()) continue;
    g_signal_emit_by_name(object, "children-changed::remove", i, ObjectFor(old[size_t(i)]));
  }
  for (size_t i = 0; i < now.size(); ++i) {
    if (std::find(old.begin(), old.end(), now[i]) != old.end()) continue;
    g_signal_emit_by_name(object, "children-changed::add", gint(i), ObjectFor(now[i]));
  }
}

void TGtkAccessibility::NodeGone(IAccessibleNode* node) {
  if (FFocused == node) {
    FFocused = nullptr;
    FFocusShown = false;
  }
  // Losing the root stops every lookup through the sink and forgets all shown lists; the cached
  // objects stay until the destructor.
  if (!FRootGone && node == FSink->AccessibleRoot()) {
    FRootGone = true;
    FShown.clear();
    return;
  }
  // Its parent's list loses it.
  for (auto& [parent, list] : FShown) {
    auto at = std::find(list.begin(), list.end(), node);
    if (at == list.end()) continue;
    const gint index = gint(at - list.begin());
    list.erase(at);
    auto it = FObjects.find(node);
    // Only parents ATK holds an object for, a cached node or the root's area, are told, and only
    // when the removed node had an object.
    if (it != FObjects.end() && FObjects.count(parent) + (parent == Root()))
      g_signal_emit_by_name(ObjectFor(parent), "children-changed::remove", index, it->second);
  }
  // The node's own child list is forgotten along with it.
  FShown.erase(node);
  auto it = FObjects.find(node);
  if (it == FObjects.end()) return;
  AtkObject* object = it->second;
  FObjects.erase(it);
  // A tool that still holds the object finds it defunct: every request fails from now on.
  AsNode(object)->Node = nullptr;
  AsNode(object)->Owner = nullptr;
  atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
  // The cache's reference is dropped; the object lives on only while a tool still holds a
  // reference.
  g_object_unref(object);
}

}  // namespace vcl::gtk
