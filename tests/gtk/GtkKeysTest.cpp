// The GTK backend's key and click translation, without a display.
#include <gtest/gtest.h>

#include "platform/Messages.h"
#include "platform/gtk/GtkKeys.h"

using namespace vcl;
using namespace vcl::gtk;

namespace {

// One row of the key table: a GDK keyval, the modifier mask held with it, the virtual-key code
// VirtualKeyFromKeyval must give, and the characters KeyvalChars must give, empty where the key
// types nothing.
struct TKeyCase {
  guint Keyval;
  guint State;
  Word Vk;
  String Chars;
};

// An empty modifier mask, used where no modifier is held before the key.
const GdkModifierType kNone = GdkModifierType(0);

TEST(GtkKeys, KeysGiveTheirVirtualKeyCodesAndCharacters) {
  const guint shift = GDK_SHIFT_MASK, ctrl = GDK_CONTROL_MASK, alt = GDK_MOD1_MASK;
  // Ctrl with a letter types the letter's code masked to its low five bits: 'z' 0x7A gives 0x1A,
  // 'A' 0x41 gives 0x01, '[' 0x5B gives 0x1B. Ctrl also turns Backspace into 0x7F and Return into
  // "\n", while Alt with a letter and Ctrl with a digit type nothing. Keyvals at 0x01000000 plus a
  // code point have no virtual key but type that code point, as a surrogate pair when it lies
  // beyond the BMP.
  const TKeyCase cases[] = {
      {GDK_KEY_a, 0, 'A', u"a"},
      {GDK_KEY_A, shift, 'A', u"A"},
      {GDK_KEY_z, ctrl, 'Z', u"\x1a"},
      {GDK_KEY_A, ctrl | shift, 'A', u"\x01"},
      {GDK_KEY_a, alt, 'A', u""},
      {GDK_KEY_5, 0, '5', u"5"},
      {GDK_KEY_space, 0, 32, u" "},
      {GDK_KEY_BackSpace, 0, 8, u"\x08"},
      {GDK_KEY_BackSpace, ctrl, 8, u"\x7f"},
      {GDK_KEY_Return, 0, 13, u"\r"},
      {GDK_KEY_Return, ctrl, 13, u"\n"},
      {GDK_KEY_KP_Enter, 0, 13, u"\r"},
      {GDK_KEY_Escape, 0, 27, u"\x1b"},
      {GDK_KEY_Tab, 0, 9, u"\t"},
      {GDK_KEY_ISO_Left_Tab, shift, 9, u"\t"},
      {GDK_KEY_Delete, 0, 46, u""},
      {GDK_KEY_KP_Delete, 0, 46, u""},
      {GDK_KEY_Insert, 0, 45, u""},
      {GDK_KEY_Home, 0, 36, u""},
      {GDK_KEY_End, 0, 35, u""},
      {GDK_KEY_Page_Up, 0, 33, u""},
      {GDK_KEY_Page_Down, 0, 34, u""},
      {GDK_KEY_Left, 0, 37, u""},
      {GDK_KEY_Up, 0, 38, u""},
      {GDK_KEY_Right, 0, 39, u""},
      {GDK_KEY_Down, 0, 40, u""},
      {GDK_KEY_Shift_L, 0, 16, u""},
      {GDK_KEY_Control_R, 0, 17, u""},
      {GDK_KEY_Alt_L, 0, 18, u""},
      {GDK_KEY_Super_L, 0, 91, u""},
      {GDK_KEY_Super_R, 0, 92, u""},
      {GDK_KEY_Caps_Lock, 0, 20, u""},
      {GDK_KEY_F1, 0, 112, u""},
      {GDK_KEY_F12, 0, 123, u""},
      {GDK_KEY_KP_0, 0, 96, u"0"},
      {GDK_KEY_KP_9, 0, 105, u"9"},
      {GDK_KEY_semicolon, 0, 0xBA, u";"},
      {GDK_KEY_plus, shift, 0xBB, u"+"},
      {GDK_KEY_comma, 0, 0xBC, u","},
      {GDK_KEY_minus, 0, 0xBD, u"-"},
      {GDK_KEY_period, 0, 0xBE, u"."},
      {GDK_KEY_slash, 0, 0xBF, u"/"},
      {GDK_KEY_grave, 0, 0xC0, u"`"},
      {GDK_KEY_bracketleft, 0, 0xDB, u"["},
      {GDK_KEY_bracketleft, ctrl, 0xDB, u"\x1b"},
      {GDK_KEY_backslash, 0, 0xDC, u"\\"},
      {GDK_KEY_bracketright, 0, 0xDD, u"]"},
      {GDK_KEY_apostrophe, 0, 0xDE, u"'"},
      {GDK_KEY_1, ctrl, '1', u""},
      // AltGr (Ctrl+Alt) types its character.
      {GDK_KEY_EuroSign, ctrl | alt, 0, u"\u20ac"},
      // A key outside the keyboard's layout (an injected character), beyond the BMP too.
      {0x1004e2d, 0, 0, u"\u4e2d"},
      {0x101f600, 0, 0, u"\U0001F600"},
  };
  for (const TKeyCase& c : cases) {
    // gdk_keyval_name can return NULL for a keyval without a name, so "?" labels such a failing
    // row.
    SCOPED_TRACE(gdk_keyval_name(c.Keyval) ? gdk_keyval_name(c.Keyval) : "?");
    // The Word cast makes both sides of the comparison the same type.
    EXPECT_EQ(Word(VirtualKeyFromKeyval(c.Keyval)), c.Vk);
    EXPECT_EQ(KeyvalChars(c.Keyval, GdkModifierType(c.State)), c.Chars);
  }
}

TEST(GtkKeys, ModifierKeysCountThemselvesOnTheirOwnPressOnly) {
  // The mask is the state before the key, so a Shift press with nothing held must add Shift's own
  // bit.
  const auto pressed = ModifiersAfterKey(GDK_KEY_Shift_L, kNone, true);
  EXPECT_EQ(ShiftFromModifiers(pressed), TShiftState{ssShift});
  // Releasing Control_R while Ctrl and Shift are held drops only Ctrl.
  const auto released = ModifiersAfterKey(GDK_KEY_Control_R, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), false);
  EXPECT_EQ(ShiftFromModifiers(released), TShiftState{ssShift});
  // A key that is no modifier leaves the mask as it was, whether pressed or released.
  EXPECT_EQ(ModifiersAfterKey(GDK_KEY_a, GDK_SHIFT_MASK, false), GDK_SHIFT_MASK);
  // Mouse buttons count too: MOD1 gives ssAlt, button 1 gives ssLeft and button 3 gives ssRight.
  EXPECT_EQ(ShiftFromModifiers(GdkModifierType(GDK_MOD1_MASK | GDK_BUTTON1_MASK | GDK_BUTTON3_MASK)),
            (TShiftState{ssAlt, ssLeft, ssRight}));
}

TEST(GtkKeys, PressesCountAsSingleThenDoubleClicks) {
  TClickCounter clicks;
  // A press is a double click when it comes within 400 of the previous press, within 5 of its
  // position, and with the same button.
  const int time = 400, distance = 5;
  EXPECT_EQ(clicks.Press(1, 1000, 10, 10, time, distance), 1);
  // 200 later and 2 and 1 away from the first press, so the count is 2.
  EXPECT_EQ(clicks.Press(1, 1200, 12, 11, time, distance), 2);
  // The press after a double click starts a new series.
  EXPECT_EQ(clicks.Press(1, 1300, 12, 11, time, distance), 1);
  // Too late, too far, another button: single again.
  EXPECT_EQ(clicks.Press(1, 1701, 12, 11, time, distance), 1);
  // 1701 is 401 after 1300, just past the window; this press is only 99 later but 6 away in x,
  // beyond 5.
  EXPECT_EQ(clicks.Press(1, 1800, 18, 11, time, distance), 1);
  EXPECT_EQ(clicks.Press(3, 1850, 18, 11, time, distance), 1);
  // Same button 3, same place and 50 later, so the count is 2.
  EXPECT_EQ(clicks.Press(3, 1900, 18, 11, time, distance), 2);
  // The server's 32-bit time wraps.
  TClickCounter wrap;
  EXPECT_EQ(wrap.Press(1, 0xFFFFFF00u, 0, 0, time, distance), 1);
  // Unsigned arithmetic gives 0x100 + 0x10 = 272 from 0xFFFFFF00 to 0x10, within 400, so the count
  // is 2.
  EXPECT_EQ(wrap.Press(1, 0x00000010u, 0, 0, time, distance), 2);
}

TEST(GtkKeys, HitTestEdgesStartTheirResizeAtTheMatchingGdkEdge) {
  const struct {
    LRESULT Hit;
    GdkWindowEdge Edge;
  } edges[] = {
      {HTLEFT, GDK_WINDOW_EDGE_WEST},
      {HTRIGHT, GDK_WINDOW_EDGE_EAST},
      {HTTOP, GDK_WINDOW_EDGE_NORTH},
      {HTBOTTOM, GDK_WINDOW_EDGE_SOUTH},
      {HTTOPLEFT, GDK_WINDOW_EDGE_NORTH_WEST},
      {HTTOPRIGHT, GDK_WINDOW_EDGE_NORTH_EAST},
      {HTBOTTOMLEFT, GDK_WINDOW_EDGE_SOUTH_WEST},
      {HTBOTTOMRIGHT, GDK_WINDOW_EDGE_SOUTH_EAST},
  };
  for (const auto& c : edges) {
    const auto edge = ResizeEdgeOfHitTest(c.Hit);
    // ASSERT stops the row before *edge is read from an empty optional.
    ASSERT_TRUE(edge.has_value()) << c.Hit;
    EXPECT_EQ(GdkEdgeOf(*edge), c.Edge) << c.Hit;
  }
  // Hit codes that are no resize edge, including the plain numbers 9 and 18, must give no edge.
  for (LRESULT other : {HTERROR, HTNOWHERE, HTCLIENT, HTCAPTION, LRESULT(9), LRESULT(18)})
    EXPECT_FALSE(ResizeEdgeOfHitTest(other).has_value()) << other;
}

}  // namespace
