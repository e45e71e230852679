// A GLib source that belongs to an object: an idle or a timeout that runs a call once on the
// main loop. It goes with its holder: destroying or moving from the holder, starting it again
// or cancelling it removes what is pending, so the call never runs for an object that is gone.
#pragma once

#include <glib.h>

#include <functional>

namespace vcl::gtk {

class TGtkSource {
 public:
  TGtkSource() = default;
  ~TGtkSource() { Cancel(); }
  TGtkSource(TGtkSource&& other) noexcept;
  TGtkSource& operator=(TGtkSource&& other) noexcept;
  TGtkSource(const TGtkSource&) = delete;
  TGtkSource& operator=(const TGtkSource&) = delete;

  // Runs call once when the loop is idle at priority (G_PRIORITY_HIGH, G_PRIORITY_DEFAULT_IDLE...),
  // in place of whatever was pending. The call comes from a C frame and must not throw: calls
  // into the class library run in TGtkBackend::Guard.
  void Idle(gint priority, std::function<void()> call);
  // Runs call once after delayMs at priority, in place of whatever was pending.
  void Timeout(gint priority, guint delayMs, std::function<void()> call);
  // Removes the pending source, if any.
  void Cancel();
  // True from Idle or Timeout until the call begins or the source is cancelled.
  bool Pending() const { return FState != nullptr; }

 private:
  struct TState;
  static gboolean Dispatch(gpointer data) noexcept;
  static void Destroyed(gpointer data) noexcept;
  TState* Adopt(std::function<void()> call);

  TState* FState = nullptr;  // owned by GLib (freed by its destroy-notify); null when nothing is pending
  guint FId = 0;
};

}  // namespace vcl::gtk
