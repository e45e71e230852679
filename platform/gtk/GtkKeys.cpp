#include "GtkKeys.h"

#include <cmath>

namespace vcl::gtk {

Word VirtualKeyFromKeyval(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return Word('A' + (keyval - GDK_KEY_a));
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return Word('A' + (keyval - GDK_KEY_A));
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return Word('0' + (keyval - GDK_KEY_0));
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return Word(0x60 + (keyval - GDK_KEY_KP_0));
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return Word(0x70 + (keyval - GDK_KEY_F1));
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return 0x08;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      return 0x09;
    case GDK_KEY_Clear:
    case GDK_KEY_KP_Begin:
      return 0x0C;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return 0x0D;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return 0x10;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return 0x11;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_ISO_Level3_Shift:
      return 0x12;
    case GDK_KEY_Pause:
      return 0x13;
    case GDK_KEY_Caps_Lock:
      return 0x14;
    case GDK_KEY_Escape:
      return 0x1B;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return 0x20;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return 0x21;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return 0x22;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return 0x23;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return 0x24;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return 0x25;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return 0x26;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return 0x27;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return 0x28;
    case GDK_KEY_Print:
      return 0x2C;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
      return 0x2D;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return 0x2E;
    case GDK_KEY_Super_L:
      return 0x5B;
    case GDK_KEY_Super_R:
      return 0x5C;
    case GDK_KEY_Menu:
      return 0x5D;
    case GDK_KEY_KP_Multiply:
      return 0x6A;
    case GDK_KEY_KP_Add:
      return 0x6B;
    case GDK_KEY_KP_Separator:
      return 0x6C;
    case GDK_KEY_KP_Subtract:
      return 0x6D;
    case GDK_KEY_KP_Decimal:
      return 0x6E;
    case GDK_KEY_KP_Divide:
      return 0x6F;
    case GDK_KEY_Num_Lock:
      return 0x90;
    case GDK_KEY_Back:
      return 0xA6;
    case GDK_KEY_Forward:
      return 0xA7;
    case GDK_KEY_Refresh:
    case GDK_KEY_Reload:
      return 0xA8;
    case GDK_KEY_Stop:
      return 0xA9;
    case GDK_KEY_Scroll_Lock:
      return 0x91;
    case GDK_KEY_semicolon:
    case GDK_KEY_colon:
      return 0xBA;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
      return 0xBB;
    case GDK_KEY_comma:
    case GDK_KEY_less:
      return 0xBC;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
      return 0xBD;
    case GDK_KEY_period:
    case GDK_KEY_greater:
      return 0xBE;
    case GDK_KEY_slash:
    case GDK_KEY_question:
      return 0xBF;
    case GDK_KEY_grave:
    case GDK_KEY_asciitilde:
      return 0xC0;
    case GDK_KEY_bracketleft:
    case GDK_KEY_braceleft:
      return 0xDB;
    case GDK_KEY_backslash:
    case GDK_KEY_bar:
      return 0xDC;
    case GDK_KEY_bracketright:
    case GDK_KEY_braceright:
      return 0xDD;
    case GDK_KEY_apostrophe:
    case GDK_KEY_quotedbl:
      return 0xDE;
    default:
      return 0;
  }
}

namespace {

String CodePointToString(gunichar c) {
  if (c < 0x10000) return String(1, Char(c));
  c -= 0x10000;
  return String{Char(0xD800 + (c >> 10)), Char(0xDC00 + (c & 0x3FF))};
}

}  // namespace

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
  const gunichar c = gdk_keyval_to_unicode(keyval);
  // Control characters (Delete gives 127) come only from the keys handled above.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return {};
  return CodePointToString(c);
}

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

int TClickCounter::Press(guint button, guint32 timeMs, double x, double y, int doubleClickTimeMs,
                         int doubleClickDistance) {
  const bool near = std::fabs(x - FX) <= doubleClickDistance && std::fabs(y - FY) <= doubleClickDistance;
  // Unsigned difference: copes with the X server's 32-bit time wrapping.
  const bool soon = guint32(timeMs - FTime) <= guint32(doubleClickTimeMs);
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
