/*
 * Turns GDK key events and modifier states into the class library's key codes, typed characters
 * and shift states, maps resize edges to GDK's window edges, and counts double clicks.
 * VirtualKeyOfEvent relies on VirtualKeyFromKeyval twice: first for the key's base keyval, then
 * for the event's own keyval as a fallback. KeyvalChars follows the ASCII control codes for Ctrl
 * combinations. ModifiersAfterKey and ShiftFromModifiers together give the modifier state as it
 * stands after a modifier key is pressed or released. TClickCounter keeps the last press between
 * calls, so one counter serves one stream of presses.
 */
#include "platform/gtk/GtkKeys.h"

#include <cmath>

namespace vcl::gtk {

// Letters, digits, keypad digits and F1–F24 map by their offset from the start of their range; for
// example, GDK_KEY_F3 gives FunctionKey(3). The keypad's navigation keyvals, such as KP_Home, are
// listed in the switch instead. Any unlisted keyval yields None, which VirtualKeyOfEvent reads as
// no match.
TKeyCode VirtualKeyFromKeyval(guint keyval) {
  using K = TKeyCode;
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return LetterKey(char('a' + (keyval - GDK_KEY_a)));
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return LetterKey(char('A' + (keyval - GDK_KEY_A)));
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return DigitKey(int(keyval - GDK_KEY_0));
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return NumpadKey(int(keyval - GDK_KEY_KP_0));
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return FunctionKey(int(keyval - GDK_KEY_F1) + 1);
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return K::Back;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      return K::Tab;
    case GDK_KEY_Clear:
    case GDK_KEY_KP_Begin:
      return K::Clear;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return K::Return;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return K::Shift;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return K::Control;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_ISO_Level3_Shift:
      return K::Menu;
    case GDK_KEY_Pause:
      return K::Pause;
    case GDK_KEY_Caps_Lock:
      return K::Capital;
    case GDK_KEY_Escape:
      return K::Escape;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return K::Space;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return K::Prior;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return K::Next;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return K::End;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return K::Home;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return K::Left;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return K::Up;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return K::Right;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return K::Down;
    case GDK_KEY_Print:
      return K::Snapshot;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
      return K::Insert;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return K::Delete;
    case GDK_KEY_Super_L:
      return K::LWin;
    case GDK_KEY_Super_R:
      return K::RWin;
    case GDK_KEY_Menu:
      return K::Apps;
    case GDK_KEY_KP_Multiply:
      return K::Multiply;
    case GDK_KEY_KP_Add:
      return K::Add;
    case GDK_KEY_KP_Separator:
      return K::Separator;
    case GDK_KEY_KP_Subtract:
      return K::Subtract;
    case GDK_KEY_KP_Decimal:
      return K::Decimal;
    case GDK_KEY_KP_Divide:
      return K::Divide;
    case GDK_KEY_Num_Lock:
      return K::NumLock;
    case GDK_KEY_Back:
      return K::BrowserBack;
    case GDK_KEY_Forward:
      return K::BrowserForward;
    case GDK_KEY_Refresh:
    case GDK_KEY_Reload:
      return K::BrowserRefresh;
    case GDK_KEY_Stop:
      return K::BrowserStop;
    case GDK_KEY_Scroll_Lock:
      return K::Scroll;
    // Both keyvals of a punctuation key (plain and shifted, as on a US layout) map to one Oem
    // code, so the result names the key, not the character it types.
    case GDK_KEY_semicolon:
    case GDK_KEY_colon:
      return K::OemSemicolon;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
      return K::OemPlus;
    case GDK_KEY_comma:
    case GDK_KEY_less:
      return K::OemComma;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
      return K::OemMinus;
    case GDK_KEY_period:
    case GDK_KEY_greater:
      return K::OemPeriod;
    case GDK_KEY_slash:
    case GDK_KEY_question:
      return K::OemSlash;
    case GDK_KEY_grave:
    case GDK_KEY_asciitilde:
      return K::OemTilde;
    case GDK_KEY_bracketleft:
    case GDK_KEY_braceleft:
      return K::OemOpenBracket;
    case GDK_KEY_backslash:
    case GDK_KEY_bar:
      return K::OemBackslash;
    case GDK_KEY_bracketright:
    case GDK_KEY_braceright:
      return K::OemCloseBracket;
    case GDK_KEY_apostrophe:
    case GDK_KEY_quotedbl:
      return K::OemQuote;
    default:
      return K::None;
  }
}

GdkWindowEdge GdkEdgeOf(TResizeEdge edge) {
  switch (edge) {
    case TResizeEdge::Left:
      return GDK_WINDOW_EDGE_WEST;
    case TResizeEdge::Right:
      return GDK_WINDOW_EDGE_EAST;
    case TResizeEdge::Top:
      return GDK_WINDOW_EDGE_NORTH;
    case TResizeEdge::TopLeft:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case TResizeEdge::TopRight:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case TResizeEdge::Bottom:
      return GDK_WINDOW_EDGE_SOUTH;
    case TResizeEdge::BottomLeft:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
    case TResizeEdge::BottomRight:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;  // no other edge can be made
}

namespace {

// Encodes one code point as UTF-16. Below 0x10000 it is a single unit; anything higher becomes a
// surrogate pair. For example, U+1F600 less 0x10000 is 0xF600, giving 0xD800+0x3D = 0xD83D and
// 0xDC00+0x200 = 0xDE00.
String CodePointToString(gunichar c) {
  if (c < 0x10000) return String(1, Char(c));
  c -= 0x10000;
  return String{Char(0xD800 + (c >> 10)), Char(0xDC00 + (c & 0x3FF))};
}

}  // namespace

// Translates the hardware keycode again with only the Num Lock bit and the event's layout group,
// so Shift or AltGr do not change the key code. For example, Shift+1 still gives DigitKey(1).
TKeyCode VirtualKeyOfEvent(const GdkEventKey* event) {
  guint base = 0;
  // With no window the default display is used; with no display or keymap, only the event's keyval
  // is tried.
  GdkDisplay* display = event->window ? gdk_window_get_display(event->window) : gdk_display_get_default();
  GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
  if (keymap && gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                                    GdkModifierType(event->state & GDK_MOD2_MASK), event->group, &base,
                                                    nullptr, nullptr, nullptr)) {
    if (const TKeyCode vk = VirtualKeyFromKeyval(base); vk != TKeyCode::None) return vk;
  }
  return VirtualKeyFromKeyval(event->keyval);
}

// Ctrl turns Backspace into DEL (127) and Enter into a line feed (10), and Ctrl+Tab types nothing;
// Alt does not affect these keys.
String KeyvalChars(guint keyval, GdkModifierType state) {
  const bool ctrl = (state & GDK_CONTROL_MASK) != 0;
  const bool alt = (state & GDK_MOD1_MASK) != 0;
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return String(1, ctrl ? Char(127) : Char(8));
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return String(1, ctrl ? Char(10) : Char(13));
    case GDK_KEY_Escape:
      return String(1, Char(27));
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      return ctrl ? String() : String(1, Char(9));
    default:
      break;
  }
  // Alt without Ctrl makes a system key: no character. Ctrl+Alt is AltGr and types.
  if (alt && !ctrl) return {};
  // With Ctrl alone, letters of either case give codes 1–26 (Ctrl+C gives 3), and the bracket,
  // backslash, caret and underscore keys give 27–31. Any other Ctrl key types nothing.
  if (ctrl && !alt) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return String(1, Char(1 + keyval - GDK_KEY_a));
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return String(1, Char(1 + keyval - GDK_KEY_A));
    switch (keyval) {
      case GDK_KEY_bracketleft:
        return String(1, Char(27));
      case GDK_KEY_backslash:
        return String(1, Char(28));
      case GDK_KEY_bracketright:
        return String(1, Char(29));
      case GDK_KEY_asciicircum:
        return String(1, Char(30));
      case GDK_KEY_underscore:
        return String(1, Char(31));
      default:
        return {};
    }
  }
  // Yields 0 for keyvals without a character, which the range test below drops.
  const gunichar c = gdk_keyval_to_unicode(keyval);
  // Control characters (Delete gives 127) come only from the keys handled above.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return {};
  return CodePointToString(c);
}

// Carries over only Shift, Ctrl, Alt (MOD1) and the first three mouse buttons; Super, Num Lock and
// other bits are dropped.
TShiftState ShiftFromModifiers(GdkModifierType state) {
  TShiftState shift;
  if (state & GDK_SHIFT_MASK) shift.Include(ssShift);
  if (state & GDK_CONTROL_MASK) shift.Include(ssCtrl);
  if (state & GDK_MOD1_MASK) shift.Include(ssAlt);
  if (state & GDK_BUTTON1_MASK) shift.Include(ssLeft);
  if (state & GDK_BUTTON2_MASK) shift.Include(ssMiddle);
  if (state & GDK_BUTTON3_MASK) shift.Include(ssRight);
  return shift;
}

// A key event's state holds the modifiers from before that event. For a modifier key, its mask is
// added on a press and removed on a release; for example, Shift_L pressed with state 0 gives
// GDK_SHIFT_MASK. Any other key leaves the state unchanged.
GdkModifierType ModifiersAfterKey(guint keyval, GdkModifierType state, bool pressed) {
  guint mask = 0;
  switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      mask = GDK_SHIFT_MASK;
      break;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      mask = GDK_CONTROL_MASK;
      break;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
      mask = GDK_MOD1_MASK;
      break;
    default:
      return state;
  }
  return GdkModifierType(pressed ? (state | mask) : (state & ~mask));
}

// A press becomes the second click of a double click only when the previous press was a single
// click of the same button, close enough in time and within doubleClickDistance on each axis. A
// third quick press starts again at 1, so counts run 1, 2, 1. Only a first click records button,
// time and position, so both limits are measured from it.
int TClickCounter::Press(guint button, guint32 timeMs, double x, double y, int doubleClickTimeMs,
                         int doubleClickDistance) {
  const bool near = std::fabs(x - FX) <= doubleClickDistance && std::fabs(y - FY) <= doubleClickDistance;
  // Unsigned difference: copes with the X server's 32-bit time wrapping.
  const bool soon = guint32(timeMs - FTime) <= guint32(doubleClickTimeMs);
  // Example of the wrap: an FTime of 0xFFFFFF00 and a timeMs of 0x64 differ by 0x164, which is 356
  // ms.
  if (FCount == 1 && button == FButton && soon && near) {
    FCount = 2;
  } else {
    FCount = 1;
    FButton = button;
    FTime = timeMs;
    FX = x;
    FY = y;
  }
  return FCount;
}

}  // namespace vcl::gtk
