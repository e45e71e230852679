#include "platform/gtk/GtkSource.h"

#include <utility>

namespace vcl::gtk {

// What GLib holds for the source: the call, and the holder while it still waits for it.
struct TGtkSource::TState {
  std::function<void()> Call;
  TGtkSource* Owner = nullptr;
};

TGtkSource::TGtkSource(TGtkSource&& other) noexcept
    : FState(std::exchange(other.FState, nullptr)), FId(std::exchange(other.FId, 0u)) {
  if (FState) FState->Owner = this;
}

TGtkSource& TGtkSource::operator=(TGtkSource&& other) noexcept {
  if (this != &other) {
    Cancel();
    FState = std::exchange(other.FState, nullptr);
    FId = std::exchange(other.FId, 0u);
    if (FState) FState->Owner = this;
  }
  return *this;
}

TGtkSource::TState* TGtkSource::Adopt(std::function<void()> call) {
  Cancel();
  FState = new TState{std::move(call), this};
  return FState;
}

void TGtkSource::Idle(gint priority, std::function<void()> call) {
  TState* state = Adopt(std::move(call));
  FId = g_idle_add_full(priority, &TGtkSource::Dispatch, state, &TGtkSource::Destroyed);
}

void TGtkSource::Timeout(gint priority, guint delayMs, std::function<void()> call) {
  TState* state = Adopt(std::move(call));
  FId = g_timeout_add_full(priority, delayMs, &TGtkSource::Dispatch, state, &TGtkSource::Destroyed);
}

void TGtkSource::Cancel() {
  if (!FState) return;
  FState->Owner = nullptr;
  FState = nullptr;
  g_source_remove(std::exchange(FId, 0u));
}

gboolean TGtkSource::Dispatch(gpointer data) noexcept {
  auto* state = static_cast<TState*>(data);
  // No longer pending: the call may start the holder again, or free it.
  if (TGtkSource* owner = std::exchange(state->Owner, nullptr)) {
    owner->FState = nullptr;
    owner->FId = 0;
  }
  // The state lives until the destroy-notify, after this returns.
  state->Call();
  return G_SOURCE_REMOVE;
}

void TGtkSource::Destroyed(gpointer data) noexcept {
  auto* state = static_cast<TState*>(data);
  if (state->Owner) {
    state->Owner->FState = nullptr;
    state->Owner->FId = 0;
  }
  delete state;
}

}  // namespace vcl::gtk
