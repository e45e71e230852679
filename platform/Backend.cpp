/*
 * Keeps the installed backend in a file-local pointer, reads message-box type words into a button
 * set and an icon, and supplies the non-virtual entry points of the backend interfaces. Most of
 * those entries compare the value with a cached copy and return early when it is unchanged,
 * convert text to UTF-8, and only then call the protected Impl hook. MessageBox also replaces a
 * missing answer, or one the box does not offer, with the kind's dismiss result.
 */
#include "platform/Backend.h"

#include <algorithm>

namespace vcl {

namespace {
// Null until SetBackend is called; SetBackend(nullptr) uninstalls it again, after which Backend()
// throws.
IBackend* gBackend = nullptr;
}

IBackend& Backend() {
  if (!gBackend) throw Exception(u"No backend is installed");
  return *gBackend;
}

void SetBackend(IBackend* backend) { gBackend = backend; }

bool HasBackend() { return gBackend != nullptr; }

// ---------------------------------------------------------------- message-box kinds

TMessageBoxKind TMessageBoxKind::FromFlags(Cardinal flags) {
  TMessageBoxKind kind;
  // The low four bits pick the buttons; values not listed, such as 0x2 or 0x5, keep the default
  // Ok.
  switch (const auto buttons = TMessageBoxButtons(flags & ButtonsMask)) {
    case TMessageBoxButtons::OkCancel:
    case TMessageBoxButtons::YesNoCancel:
    case TMessageBoxButtons::YesNo:
      kind.Buttons = buttons;
      break;
    case TMessageBoxButtons::Ok:
    default:
      break;
  }
  // The next four bits pick the icon; flags 0x34 give YesNo with Warning, while 0x50 leaves None.
  switch (const auto icon = TMessageBoxIcon(flags & IconMask)) {
    case TMessageBoxIcon::Error:
    case TMessageBoxIcon::Question:
    case TMessageBoxIcon::Warning:
    case TMessageBoxIcon::Information:
      kind.Icon = icon;
      break;
    case TMessageBoxIcon::None:
    default:
      break;
  }
  return kind;
}

bool TMessageBoxKind::Offers(TMessageBoxResult result) const {
  using R = TMessageBoxResult;
  switch (Buttons) {
    case TMessageBoxButtons::OkCancel:
      return result == R::Ok || result == R::Cancel;
    case TMessageBoxButtons::YesNoCancel:
      return result == R::Yes || result == R::No || result == R::Cancel;
    case TMessageBoxButtons::YesNo:
      return result == R::Yes || result == R::No;
    case TMessageBoxButtons::Ok:
    default:
      return result == R::Ok;
  }
}

// The order gives YesNoCancel → Cancel, OkCancel → Cancel, YesNo → No and Ok → Ok.
TMessageBoxResult TMessageBoxKind::DismissResult() const {
  using R = TMessageBoxResult;
  if (Offers(R::Cancel)) return R::Cancel;
  if (Offers(R::No)) return R::No;
  return R::Ok;
}

TMessageBoxResult TMessageBoxKind::DefaultResult() const {
  // Yes only for YesNo and YesNoCancel; OkCancel and Ok both default to Ok.
  return Offers(TMessageBoxResult::Yes) ? TMessageBoxResult::Yes : TMessageBoxResult::Ok;
}

// ---------------------------------------------------------------- entries of the interfaces

void IWebView::SetBounds(TRect client) {
  if (client == FBounds) return;
  FBounds = client;
  SetBoundsImpl(client);
}

void IWebView::SetVisible(bool visible) {
  // FVisible starts false, so SetVisible(false) on a new view never reaches the hook.
  if (visible == FVisible) return;
  FVisible = visible;
  SetVisibleImpl(visible);
}

void INativeWindow::SetTitle(const String& title) {
  // FTitle is an empty optional at first, so the first call reaches the hook even with an empty
  // title.
  if (FTitle == title) return;
  FTitle = title;
  SetTitleImpl(StringToUtf8(title));
}

void INativeWindow::SetBounds(TRect screenBounds) {
  // No cache here; a zero size is clamped, so a 0x0 rect at (10,20) is sent as 1x1 at (10,20).
  SetBoundsImpl(Bounds(screenBounds.Left, screenBounds.Top, std::max(1, screenBounds.Width()),
                       std::max(1, screenBounds.Height())));
}

void INativeWindow::SetCursor(TCursorShape cursor) {
  if (cursor == FCursor) return;
  FCursor = cursor;
  SetCursorImpl(cursor);
}

TMessageBoxResult IBackend::MessageBox(INativeWindow* owner, const String& text, const String& caption,
                                       TMessageBoxKind kind) {
  const std::optional<TMessageBoxResult> answer =
      MessageBoxImpl(owner, StringToUtf8(text), StringToUtf8(caption), kind);
  // An answer that is absent or not offered, such as Yes from an OkCancel box, becomes
  // DismissResult, here Cancel.
  return answer && kind.Offers(*answer) ? *answer : kind.DismissResult();
}

}  // namespace vcl
