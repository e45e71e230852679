/*
 * A single-line edit buffer holding the text, a caret and an anchor (the selection lies between
 * them), and one undo record. Each user action goes through UserReplace, which applies read-only,
 * digits-only and maximum length and keeps surrogate pairs whole; Record then folds the step into
 * the undo record, and Change rewrites the text. Code's own writes (SetText, SetSelText) skip
 * those checks and drop the undo record. Every move and selection setter calls CloseUndo first, so
 * the next edit never joins an earlier one across a move. Positions count UTF-16 code units,
 * clamped to 0..Length.
 */
#include "platform/EditModel.h"

#include <algorithm>

namespace vcl {

namespace {

// A high unit followed by a low unit forms one character, and no position may fall between them.
bool IsHigh(Char c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(Char c) { return c >= 0xDC00 && c <= 0xDFFF; }
// C0 controls and DEL, which typing and pasting drop.
bool IsControl(Char c) { return c < 0x20 || c == 0x7F; }
bool IsLineBreak(Char c) { return c == u'\r' || c == u'\n' || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// Word classes for moving by word and for a double-click: spaces, punctuation, and everything
// else (letters, digits, ideographs, surrogates) as word characters.
enum class TCharClass { Space, Punct, Word };

TCharClass ClassOf(Char c) {
  // ASCII controls below 0x20 also count as space (see below), so a tab or stray control splits
  // words.
  if (c == u' ' || c == u'\t' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B)) return TCharClass::Space;
  if (c < 0x80) {
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_')
      return TCharClass::Word;
    return c < 0x20 ? TCharClass::Space : TCharClass::Punct;
  }
  // Non-ASCII general punctuation, CJK punctuation and fullwidth ASCII punctuation count as
  // punctuation; anything else above 0x7F, surrogate halves included, is a word character.
  if ((c >= 0x2010 && c <= 0x206F) || (c >= 0x3001 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) ||
      (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65))
    return TCharClass::Punct;
  return TCharClass::Word;
}

// Keeps the digits only; true when something else was there.
bool KeepDigits(String& text) {
  // remove_if keeps the digits in order at the front: "1a2" becomes "12" and the result is true.
  auto end = std::remove_if(text.begin(), text.end(), [](Char c) { return !IsDigit(c); });
  bool refused = end != text.end();
  text.erase(end, text.end());
  return refused;
}

}  // namespace

// ---------------------------------------------------------------- positions

int TEditModel::Clamp(int pos) const { return std::clamp(pos, 0, Length()); }

int TEditModel::NextPos(int pos) const {
  pos = Clamp(pos);
  if (pos >= Length()) return Length();
  // With a pair at 2..3, NextPos(2) is 4; a high unit with no low after it steps by one.
  if (IsHigh(FText[size_t(pos)]) && pos + 1 < Length() && IsLow(FText[size_t(pos) + 1])) return pos + 2;
  return pos + 1;
}

int TEditModel::PrevPos(int pos) const {
  pos = Clamp(pos);
  if (pos <= 0) return 0;
  if (IsLow(FText[size_t(pos) - 1]) && pos >= 2 && IsHigh(FText[size_t(pos) - 2])) return pos - 2;
  return pos - 1;
}

int TEditModel::SnapPos(int pos) const {
  pos = Clamp(pos);
  // A position between the halves moves back before the pair: with a pair at 2..3, 3 snaps to 2.
  if (pos > 0 && pos < Length() && IsHigh(FText[size_t(pos) - 1]) && IsLow(FText[size_t(pos)])) return pos - 1;
  return pos;
}

// ---------------------------------------------------------------- the primitive

void TEditModel::Change(int from, int to, const String& text) {
  // No checks here: callers pass clamped from <= to. The selection collapses right after the new
  // text.
  FText.replace(size_t(from), size_t(to - from), text);
  FCaret = FAnchor = from + int(text.size());
}

// Must run before Change, since the removed text is read from FText.
void TEditModel::Record(int from, int to, const String& text, TUndoKind kind) {
  TUndoRecord& u = FUndo;
  const bool joins = u.Valid && u.Open && u.Kind == kind && kind != TUndoKind::Other;
  // Typing "a" at 5 and then "b" at 6 leaves one record at Pos 5 with Inserted "ab".
  if (joins && kind == TUndoKind::Typing && from == to && from == u.Pos + int(u.Inserted.size())) {
    u.Inserted += text;
    return;
  }
  // Each further backspace removes the unit just before Pos, so its text goes in front and Pos
  // moves back.
  if (joins && kind == TUndoKind::Backspace && text.empty() && u.Inserted.empty() && to == u.Pos) {
    u.Removed.insert(0, FText, size_t(from), size_t(to - from));
    u.Pos = from;
    return;
  }
  if (joins && kind == TUndoKind::Delete && text.empty() && u.Inserted.empty() && from == u.Pos) {
    u.Removed.append(FText, size_t(from), size_t(to - from));
    return;
  }
  u.Valid = true;
  // Other steps are never open, so the next step always starts a new record.
  u.Open = kind != TUndoKind::Other;
  u.Kind = kind;
  u.Pos = from;
  u.Removed = FText.substr(size_t(from), size_t(to - from));
  u.Inserted = text;
}

void TEditModel::Replace(int from, int to, const String& text) {
  from = Clamp(from);
  to = Clamp(to);
  if (from > to) std::swap(from, to);
  // Undoable as one step, but it never joins another.
  Record(from, to, text, TUndoKind::Other);
  Change(from, to, text);
}

// ---------------------------------------------------------------- code's access

void TEditModel::SetText(const String& text) {
  FText = text;
  FCaret = FAnchor = 0;
  // Leaves nothing to undo, so Undo can't bring back the old text.
  FUndo = {};
}

void TEditModel::SetSelStart(int value) {
  CloseUndo();
  FCaret = FAnchor = Clamp(value);
}

void TEditModel::SetSelLength(int value) {
  CloseUndo();
  int start = SelStart();
  FAnchor = start;
  // The length counts forward from the selection's start; a negative length selects nothing.
  FCaret = Clamp(start + std::max(value, 0));
}

void TEditModel::SetSelection(int anchor, int caret) {
  CloseUndo();
  FAnchor = Clamp(anchor);
  FCaret = Clamp(caret);
}

void TEditModel::SetSelText(const String& value) {
  int from = SelStart(), to = SelEnd();
  Change(from, to, value);
  // Unlike Replace, this change can't be undone.
  FUndo = {};
}

void TEditModel::SelectAll() {
  CloseUndo();
  FAnchor = 0;
  FCaret = Length();
}

// ---------------------------------------------------------------- the user's actions

TEditResult TEditModel::UserReplace(int from, int to, String text, TUndoKind kind) {
  TEditResult result;
  const bool insertion = !text.empty();
  if (FReadOnly) {
    result.Refused = true;
    return result;
  }
  // Never cut a pair in two at either end.
  from = SnapPos(from);
  // An end between the halves moves past the low half so the whole pair goes.
  if (to > 0 && to < Length() && IsHigh(FText[size_t(to) - 1]) && IsLow(FText[size_t(to)])) ++to;
  if (FNumbersOnly && KeepDigits(text)) result.Refused = true;
  if (FMaxLength > 0) {
    // Room is the limit minus what remains after removing the range: with limit 10, length 8 and 2
    // units replaced, room is 4; a 6-unit insert is cut to 4, or to 3 if that would leave a high
    // half at the end.
    const int room = std::max(0, FMaxLength - (Length() - (to - from)));
    if (int(text.size()) > room) {
      int cut = room;
      if (cut > 0 && IsHigh(text[size_t(cut) - 1]) && IsLow(text[size_t(cut)])) --cut;
      text.resize(size_t(cut));
      result.Refused = true;
    }
  }
  // Input refused as a whole leaves the selection alone.
  if ((insertion || from == to) && text.empty()) return result;
  Record(from, to, text, kind);
  Change(from, to, text);
  result.Changed = true;
  return result;
}

TEditResult TEditModel::InsertTyped(const String& text) {
  String accepted;
  accepted.reserve(text.size());
  for (Char c : text)
    if (!IsControl(c)) accepted.push_back(c);
  if (accepted.empty()) return {};
  return UserReplace(SelStart(), SelEnd(), std::move(accepted), TUndoKind::Typing);
}

TEditResult TEditModel::Paste(const String& text) {
  String accepted;
  accepted.reserve(text.size());
  for (Char c : text) {
    if (IsLineBreak(c)) break;
    if (c == u'\t')
      accepted.push_back(u' ');
    else if (!IsControl(c))
      accepted.push_back(c);
  }
  if (accepted.empty()) return {};
  return UserReplace(SelStart(), SelEnd(), std::move(accepted), TUndoKind::Other);
}

TEditResult TEditModel::Backspace() {
  if (HasSelection()) return DeleteSelection();
  // Nothing before the caret; Refused still reports a read-only buffer.
  if (FCaret == 0) return {false, FReadOnly};
  return UserReplace(PrevPos(FCaret), FCaret, String(), TUndoKind::Backspace);
}

TEditResult TEditModel::DeleteForward() {
  if (HasSelection()) return DeleteSelection();
  if (FCaret >= Length()) return {false, FReadOnly};
  return UserReplace(FCaret, NextPos(FCaret), String(), TUndoKind::Delete);
}

TEditResult TEditModel::DeleteSelection() {
  if (!HasSelection()) return {};
  return UserReplace(SelStart(), SelEnd(), String(), TUndoKind::Other);
}

TEditResult TEditModel::Undo() {
  if (FReadOnly) return {false, true};
  if (!FUndo.Valid) return {};
  TUndoRecord& u = FUndo;
  const int pos = u.Pos;
  // Puts Removed back in place of Inserted and then swaps them, so a second Undo redoes; the
  // restored text ends up selected.
  Change(pos, pos + int(u.Inserted.size()), u.Removed);
  std::swap(u.Removed, u.Inserted);
  u.Open = false;
  u.Kind = TUndoKind::Other;
  FAnchor = pos;
  FCaret = pos + int(u.Inserted.size());
  return {true, false};
}

// ---------------------------------------------------------------- moves

int TEditModel::WordRight(int pos) const {
  const int n = Length();
  // Skips the run at pos (unless it is space), then the spaces after it: in "ab, cd", 0 goes to 2
  // and 2 goes to 4.
  if (pos >= n) return n;
  TCharClass cls = ClassOf(FText[size_t(pos)]);
  if (cls != TCharClass::Space)
    while (pos < n && ClassOf(FText[size_t(pos)]) == cls) ++pos;
  while (pos < n && ClassOf(FText[size_t(pos)]) == TCharClass::Space) ++pos;
  return pos;
}

int TEditModel::WordLeft(int pos) const {
  while (pos > 0 && ClassOf(FText[size_t(pos) - 1]) == TCharClass::Space) --pos;
  if (pos == 0) return 0;
  TCharClass cls = ClassOf(FText[size_t(pos) - 1]);
  while (pos > 0 && ClassOf(FText[size_t(pos) - 1]) == cls) --pos;
  return pos;
}

void TEditModel::MoveLeft(bool extend, bool byWord) {
  CloseUndo();
  // A plain arrow collapses a selection to its edge without moving; a word move goes on from the
  // caret.
  if (!extend && HasSelection() && !byWord) {
    FCaret = FAnchor = SelStart();
    return;
  }
  FCaret = byWord ? WordLeft(FCaret) : PrevPos(FCaret);
  if (!extend) FAnchor = FCaret;
}

void TEditModel::MoveRight(bool extend, bool byWord) {
  CloseUndo();
  if (!extend && HasSelection() && !byWord) {
    FCaret = FAnchor = SelEnd();
    return;
  }
  FCaret = byWord ? WordRight(FCaret) : NextPos(FCaret);
  if (!extend) FAnchor = FCaret;
}

void TEditModel::MoveHome(bool extend) {
  CloseUndo();
  FCaret = 0;
  if (!extend) FAnchor = FCaret;
}

void TEditModel::MoveEnd(bool extend) {
  CloseUndo();
  FCaret = Length();
  if (!extend) FAnchor = FCaret;
}

void TEditModel::MoveTo(int pos, bool extend) {
  CloseUndo();
  FCaret = SnapPos(pos);
  if (!extend) FAnchor = FCaret;
}

TEditModel::TRange TEditModel::WordAt(int pos) const {
  const int n = Length();
  if (n == 0) return {};
  pos = SnapPos(pos);
  // At the end, or on a space right after a word, the click meant the character before.
  if (pos == n || (pos > 0 && ClassOf(FText[size_t(pos)]) == TCharClass::Space &&
                   ClassOf(FText[size_t(pos) - 1]) != TCharClass::Space))
    --pos;
  const TCharClass cls = ClassOf(FText[size_t(pos)]);
  int start = pos, end = pos;
  while (start > 0 && ClassOf(FText[size_t(start) - 1]) == cls) --start;
  while (end < n && ClassOf(FText[size_t(end)]) == cls) ++end;
  return {start, end};
}

void TEditModel::SelectWordAt(int pos) {
  CloseUndo();
  TRange r = WordAt(pos);
  FAnchor = r.Start;
  FCaret = r.End;
}

}  // namespace vcl
