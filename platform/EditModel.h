// TEditModel: the single-line edit window without any display. It holds the text, the caret and
// the selection anchor, one level of undo, and the edit's input rules (maximum length, digits
// only, read-only, what pasted text may bring in). Every change of the text goes through
// Replace(from, to, text).
//
// Positions count UTF-16 code units. The user's actions never split a surrogate pair: caret
// moves step over a pair as one character, and deletions and replacements widen to whole
// pairs. A lone surrogate (as pasted text may carry) is kept and treated as one character.
// Positions written by code (SetSelStart, SetSelLength, SetSelection) are only clamped to the
// text: code asks for code units and gets exactly those.
#pragma once

#include "platform/Types.h"

namespace vcl {

// What a user action did: Changed when the text changed; Refused when the edit turned away
// some or all of the input (read-only, a character that is not a digit, the maximum length),
// which the control answers with a beep.
struct TEditResult {
  bool Changed = false;
  bool Refused = false;
};

class TEditModel {
 public:
  // ---------------------------------------------------------------- state
  const String& Text() const { return FText; }
  int Length() const { return int(FText.size()); }
  int Caret() const { return FCaret; }
  int Anchor() const { return FAnchor; }
  // The smaller end of the selection, and how many code units it holds.
  int SelStart() const { return FCaret < FAnchor ? FCaret : FAnchor; }
  int SelEnd() const { return FCaret < FAnchor ? FAnchor : FCaret; }
  int SelLength() const { return SelEnd() - SelStart(); }
  bool HasSelection() const { return FCaret != FAnchor; }
  String SelText() const { return FText.substr(size_t(SelStart()), size_t(SelLength())); }

  // ---------------------------------------------------------------- rules
  // 0: no limit. The limit binds the user's input only; code writes the text it likes.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int value) { FMaxLength = value < 0 ? 0 : value; }
  // Only the digits 0-9 may be typed or pasted.
  bool NumbersOnly() const { return FNumbersOnly; }
  void SetNumbersOnly(bool value) { FNumbersOnly = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }

  // ---------------------------------------------------------------- code's access
  // The primitive under every change: replaces [from, to) (clamped, either order) by text and
  // leaves the caret after the new text with nothing selected. Recorded as one undo step.
  void Replace(int from, int to, const String& text);
  // The window text replaced: caret at 0, nothing selected, nothing to undo.
  void SetText(const String& text);
  // Caret there, nothing selected.
  void SetSelStart(int value);
  // Keeps the start, selects value code units from it (clamped to the text).
  void SetSelLength(int value);
  // Anchor and caret, each clamped to the text.
  void SetSelection(int anchor, int caret);
  // Replaces the selection by value, caret after it. Not limited by the input rules.
  void SetSelText(const String& value);
  void SelectAll();

  // ---------------------------------------------------------------- the user's actions
  // Typed text (one character, a surrogate pair, an input-method commit): replaces the
  // selection. Control characters are dropped; the rules apply.
  TEditResult InsertTyped(const String& text);
  // Pasted text: replaces the selection. A one-line edit takes the text up to its first line
  // break (CR, LF, NEL, U+2028, U+2029); a tab becomes a space; other control characters are
  // dropped; then the rules apply.
  TEditResult Paste(const String& text);
  // Removes the selection, else the character before the caret.
  TEditResult Backspace();
  // Removes the selection, else the character after the caret.
  TEditResult DeleteForward();
  // Removes the selection (Cut, and the menu's Delete); nothing when nothing is selected.
  TEditResult DeleteSelection();
  // Undoes the last change; undoing again redoes it. The text put back is selected.
  TEditResult Undo();
  bool CanUndo() const { return FUndo.Valid; }

  // Caret moves; with extend the anchor stays and the selection grows or shrinks. Without
  // extend, Left and Right on a selection go to its start or its end.
  void MoveLeft(bool extend, bool byWord);
  void MoveRight(bool extend, bool byWord);
  void MoveHome(bool extend);
  void MoveEnd(bool extend);
  // A click (extend false) or a drag (extend true) at a position; never inside a pair.
  void MoveTo(int pos, bool extend);
  // The word, the run of spaces or the run of punctuation at pos: [Start, End).
  struct TRange {
    int Start = 0;
    int End = 0;
    friend bool operator==(const TRange&, const TRange&) = default;
  };
  TRange WordAt(int pos) const;
  // A double-click: selects WordAt(pos), caret at its end.
  void SelectWordAt(int pos);

  // ---------------------------------------------------------------- character steps
  // The next and previous character boundaries from pos (a pair is one character).
  int NextPos(int pos) const;
  int PrevPos(int pos) const;
  // pos moved back to the start of the pair when it lies inside one.
  int SnapPos(int pos) const;

 private:
  enum class TUndoKind { Other, Typing, Backspace, Delete };
  struct TUndoRecord {
    bool Valid = false;
    bool Open = false;  // the next change of the same kind may join this one
    TUndoKind Kind = TUndoKind::Other;
    int Pos = 0;
    String Removed;   // what the change took out at Pos
    String Inserted;  // what it put in at Pos
  };

  int Clamp(int pos) const;
  // A user's replacement of [from, to) by text, after the rules; records undo of kind. Input
  // that the rules refuse as a whole changes nothing, the selection included.
  TEditResult UserReplace(int from, int to, String text, TUndoKind kind);
  void Record(int from, int to, const String& text, TUndoKind kind);
  void Change(int from, int to, const String& text);
  void CloseUndo() { FUndo.Open = false; }
  int WordLeft(int pos) const;
  int WordRight(int pos) const;

  String FText;
  int FCaret = 0;
  int FAnchor = 0;
  int FMaxLength = 0;
  bool FNumbersOnly = false;
  bool FReadOnly = false;
  TUndoRecord FUndo;
};

}  // namespace vcl
