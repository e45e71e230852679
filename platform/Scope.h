// The class library's ground floor: scope objects (a changed value, a step at scope end, an owned
// cairo or GObject reference, a registration) that give back what a block took when it ends, by
// return or by exception, and the one liveness token. It knows no other unit of the library.
#pragma once

#include <cairo.h>
#include <glib-object.h>

#include <functional>
#include <memory>
#include <utility>

namespace vcl {

// ---------------------------------------------------------------- values and handles

// Sets a variable for the scope and puts its old value back when the scope ends.
template <class T>
class TScopedChange {
 public:
  TScopedChange(T& variable, T value) : FVariable(variable), FOld(std::exchange(variable, std::move(value))) {}
  ~TScopedChange() { FVariable = std::move(FOld); }
  TScopedChange(const TScopedChange&) = delete;
  TScopedChange& operator=(const TScopedChange&) = delete;

 private:
  T& FVariable;
  T FOld;
};

// Runs a step when the scope ends: for the undoing that no other scope type here fits (a
// state bit taken off again).
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F f) : FStep(std::move(f)) {}
  ~TScopeExit() { FStep(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F FStep;
};

// An owned reference freed with a C function (cairo_destroy, g_object_unref, ...): move only.
template <class T, auto Free>
struct TFreeWith {
  void operator()(T* p) const { Free(p); }
};
template <class T, auto Free>
using TUniqueRef = std::unique_ptr<T, TFreeWith<T, Free>>;

using TCairoRef = TUniqueRef<cairo_t, cairo_destroy>;
using TCairoSurfaceRef = TUniqueRef<cairo_surface_t, cairo_surface_destroy>;
template <class T>
using TGObjectRef = TUniqueRef<T, g_object_unref>;

// ---------------------------------------------------------------- liveness

// Whether an object still lives: handed out by the object's TLifetime, kept by whoever calls
// something that may free it (a user's event handler) and looks again afterwards. A watch made
// from nothing never reports alive.
class TLifeWatch {
 public:
  TLifeWatch() = default;
  bool Alive() const { return FAlive && *FAlive; }

 private:
  friend class TLifetime;
  explicit TLifeWatch(std::shared_ptr<const bool> alive) : FAlive(std::move(alive)) {}
  std::shared_ptr<const bool> FAlive;
};

// Held by an object whose death others must be able to detect; ends with it. Renew ends the
// watches handed out so far while the object goes on (a control taken out of its window).
class TLifetime {
 public:
  TLifetime() = default;
  ~TLifetime() { End(); }
  TLifetime(const TLifetime&) = delete;
  TLifetime& operator=(const TLifetime&) = delete;
  TLifeWatch Watch() const { return TLifeWatch(FAlive); }
  void End() { *FAlive = false; }
  void Renew() {
    End();
    FAlive = std::make_shared<bool>(true);
  }

 private:
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// ---------------------------------------------------------------- registrations

// A registration (a timer, a listener) that ends when its token goes: move only, held by the
// object that registered, so that nothing registered outlives it. An empty token holds nothing.
class TRegistration {
 public:
  TRegistration() = default;
  explicit TRegistration(std::function<void()> unregister) : FUnregister(std::move(unregister)) {}
  ~TRegistration() { Reset(); }
  TRegistration(TRegistration&& other) noexcept : FUnregister(std::exchange(other.FUnregister, nullptr)) {}
  TRegistration& operator=(TRegistration&& other) noexcept {
    if (this != &other) {
      Reset();
      FUnregister = std::exchange(other.FUnregister, nullptr);
    }
    return *this;
  }
  TRegistration(const TRegistration&) = delete;
  TRegistration& operator=(const TRegistration&) = delete;
  explicit operator bool() const { return bool(FUnregister); }
  // Ends the registration now; the token is empty afterwards.
  void Reset() {
    if (auto unregister = std::exchange(FUnregister, nullptr)) unregister();
  }

 private:
  std::function<void()> FUnregister;
};

}  // namespace vcl
