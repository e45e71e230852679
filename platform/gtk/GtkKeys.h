// Keyboard and pointer translation for the GTK backend: GDK key values to the platform's
// virtual-key codes and characters, modifier masks to shift states, resize edges to GDK's,
// and press counting.
#pragma once

#include <gdk/gdk.h>

#include "platform/BackendTypes.h"
#include "platform/Classes.h"

namespace vcl::gtk {

// The platform's virtual-key code of a GDK key value (letters by their upper case, keypad
// digits as TKeyCode::Numpad0..9, US-layout punctuation as the OEM codes); None when it has none.
TKeyCode VirtualKeyFromKeyval(guint keyval);

// The code of a key event by the key's unshifted meaning (Shift+1 is still the 1 key,
// Ctrl+Shift+= the = key), keeping only Num Lock, which decides between keypad digits and keypad
// movement keys. The window's keys and the web view's keys are coded by this one translation.
TKeyCode VirtualKeyOfEvent(const GdkEventKey* event);

// The characters a key produces when no input method took it: Backspace 8 (Ctrl+Backspace
// 127), Enter and keypad Enter 13 (Ctrl+Enter 10), Esc 27, Tab 9, Ctrl+letter 1..26, a
// printable key its text; none for Delete, arrows, Home, End, Insert, modifiers and Alt+key.
String KeyvalChars(guint keyval, GdkModifierType state);

// The GDK edge a resize drag from edge starts at.
GdkWindowEdge GdkEdgeOf(TResizeEdge edge);

// Shift, Ctrl, Alt and the held mouse buttons of a GDK modifier mask.
TShiftState ShiftFromModifiers(GdkModifierType state);

// The state a modifier key's own press or release leaves (GDK reports the state before the
// event; the platform reports Shift held on the Shift key's own key-down).
GdkModifierType ModifiersAfterKey(guint keyval, GdkModifierType state, bool pressed);

// Counts presses into single and double clicks, as the platform does: a press of the same
// button within the double-click time and distance of the previous single press is a double
// click (count 2); the press after a double click starts again at 1.
class TClickCounter {
 public:
  int Press(guint button, guint32 timeMs, double x, double y, int doubleClickTimeMs, int doubleClickDistance);
  void Reset() { FCount = 0; }

 private:
  guint FButton = 0;
  guint32 FTime = 0;
  double FX = 0;
  double FY = 0;
  int FCount = 0;
};

}  // namespace vcl::gtk
