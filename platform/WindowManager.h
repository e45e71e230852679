// The window manager: the window records of the windowed controls, the message queue, timers,
// mouse capture, hover tracking, keyboard focus, invalid regions and painting, and the input
// that the backend's native windows deliver.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Messages.h"
#include "platform/PlatformFwd.h"
#include "platform/Scope.h"

namespace vcl {

// What the window manager keeps of each windowed control.
struct TWindowRecord {
  TWinControl* Control = nullptr;
  Cardinal Style = 0;
  Cardinal ExStyle = 0;
  bool FrameDirty = true;
};

class TWindowManager final : public ILoopSink {
 public:
  static TWindowManager& Instance();

  // ---- message queue: posted messages wait and are dispatched in order by the loop
  void PostMessage(TControl* target, Cardinal msg, WPARAM wParam = 0, LPARAM lParam = 0);
  bool HasPostedMessages() const { return !FQueue.empty(); }

  // ---- timers: fire no sooner than their interval, only when nothing else is queued. The
  // timer runs until its token goes or is reset (its own tick may reset it).
  [[nodiscard]] TRegistration SetTimer(int intervalMs, std::function<void()> onTick);

  // ---- painting
  void InvalidateForm(TCustomForm* form, const TRect& formClientRect);
  void InvalidateFrame(TWinControl* control);
  // Paints what is invalid now (WM_PAINT is made when the queue is empty and something is invalid).
  void PaintPending();

  // ---- mouse
  TControl* CaptureControl() const { return FCapture; }
  void SetCaptureControl(TControl* control);
  TControl* MouseControl() const { return FMouseControl; }
  // Finds the control under the pointer and sends leave/enter when it changed.
  void UpdateHover();

  // ---- keyboard focus: the window that holds it (only while its form is active)
  TWinControl* FocusWindow() const { return FFocus; }
  void SetFocusWindow(TWinControl* control);

  // ---- intent: called once, when the user first types into the form, unless its token went
  // before; a form that goes takes its listeners with it.
  [[nodiscard]] TRegistration AddIntentListener(TCustomForm* form, std::function<void()> onIntent);
  // How many listeners wait for the form's first key.
  size_t IntentListenerCount(const TCustomForm* form) const;
  // ---- urgent intent: text came into the form in one go (a paste), so a lookup may follow at
  // once. Called each time, while the token lives; a form that goes takes its listeners with it.
  [[nodiscard]] TRegistration AddUrgentIntentListener(TCustomForm* form, std::function<void()> onIntent);
  // Tells the listeners of control's form.
  void UrgentIntent(TControl* control);

  // ---- errors: where an exception that escaped a call from the loop goes (GuardedCall). The
  // application installs its error box for as long as it lives; without a handler the message
  // goes to the standard error.
  [[nodiscard]] TRegistration SetExceptionHandler(std::function<void(const std::exception&)> handler);
  void HandleException(const std::exception& e);

  // ---- lifetime: every pointer to a dying control goes
  void ControlDestroyed(TControl* control);
  void FormDestroyed(TCustomForm* form);

  // ---- input from the native windows of forms
  void PointerMotion(TCustomForm* form, TPoint client, TShiftState shift);
  void ButtonPress(TCustomForm* form, TMouseButton button, TPoint client, TShiftState shift, int clickCount);
  void ButtonRelease(TCustomForm* form, TMouseButton button, TPoint client, TShiftState shift);
  void PointerLeave(TCustomForm* form);
  void KeyDown(TCustomForm* form, Word vk, TShiftState shift, const String& chars);
  void KeyUp(TCustomForm* form, Word vk, TShiftState shift);
  void ImeCommit(TCustomForm* form, const String& text);
  void ImePreedit(TCustomForm* form, const String& text, int cursor, const std::vector<TPreeditSpan>& spans = {});
  TRect ImeCaretRect(TCustomForm* form);
  // The hit-test code of a client point of the form, as pointer input is routed by it.
  LRESULT HitTestAt(TCustomForm* form, TPoint client);

  // ---- input held back: a step that the user's next input must not overtake (a paste, whose
  // clipboard read may run a nested loop of the backend) holds the input that arrives
  // meanwhile; it is handed on in its order once the step is done and what it posted is
  // processed. Nothing is dropped.
  class TInputHold {
   public:
    TInputHold();
    ~TInputHold();
    TInputHold(const TInputHold&) = delete;
    TInputHold& operator=(const TInputHold&) = delete;
  };

  // ILoopSink
  void ProcessPending() override;
  // Dispatches one message to a control, showing an exception that escapes it.
  void Dispatch(TControl* target, TMessage& message);

  // While a window's frame is painted, GetWindowDC hands out a context clipped to what is
  // being painted.
  class TPaintScope {
   public:
    TPaintScope(TWinControl* window, const TRect& formClip);
    ~TPaintScope();
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;

   private:
    TWinControl* FPrevWindow;
    TRect FPrevClip;
  };
  TWinControl* PaintingWindow() const { return FPaintWindow; }
  const TRect& PaintClip() const { return FPaintClip; }

  // Hint window: the control whose hint is showing or pending.
  void CancelHint();

  // The hint shows after the pointer rests this long.
  static constexpr int HintPauseMs = 500;
  // Where the pointer last was, in form client coordinates, and over which form.
  TCustomForm* PointerForm() const { return FPointerForm; }
  TPoint PointerPos() const { return FPointerPos; }

 private:
  TWindowManager() = default;
  struct TPosted {
    TControl* Target;
    TMessage Message;
  };
  using TTimerId = uint64_t;
  struct TTimer {
    TTimerId Id;
    int Interval;
    int64_t Due;
    std::function<void()> OnTick;
  };
  void RequestProcessing();
  void KillTimer(TTimerId id);
  void RemoveIntentListeners(TCustomForm* form);
  void ScheduleWakeUp();
  bool FireDueTimers();
  // The deepest windowed control under a form point (disabled ones included), for hit testing.
  TWinControl* WindowAt(TCustomForm* form, TPoint formPoint);
  // Sends a mouse message to a window in its client coordinates.
  void SendMouse(TControl* target, Cardinal msg, TPoint formPoint, TShiftState shift);
  void UpdateCursor(TCustomForm* form, TWinControl* window, LRESULT hit, TPoint formPoint);
  void StartHint(TControl* control);
  // Queues an input entry's call while input is held (or older input still waits); false
  // when the input is to be handled now.
  bool HoldBack(TCustomForm* form, std::function<void()> replay);
  void ReplayHeldInput();

  struct TIntentListener {
    uint64_t Id;
    TCustomForm* Form;
    std::function<void()> OnIntent;
  };
  std::vector<TIntentListener> FIntentListeners;
  std::function<void(const std::exception&)> FExceptionHandler;
  std::vector<TIntentListener> FUrgentIntentListeners;
  uint64_t FNextListenerId = 1;
  std::deque<TPosted> FQueue;
  std::vector<TTimer> FTimers;
  TTimerId FNextTimerId = 1;
  TControl* FCapture = nullptr;
  TControl* FMouseControl = nullptr;
  TWinControl* FFocus = nullptr;
  TCustomForm* FPointerForm = nullptr;
  TPoint FPointerPos;
  TRegistration FHintTimer;
  TControl* FHintControl = nullptr;
  bool FHintShowing = false;
  TWinControl* FPaintWindow = nullptr;
  TRect FPaintClip;
  bool FProcessingRequested = false;

  struct THeldInput {
    TCustomForm* Form;
    std::function<void()> Replay;
  };
  std::deque<THeldInput> FHeldInput;
  int FInputHolds = 0;
  bool FPassHeldInput = false;
  bool FReplayingInput = false;
};

// Puts a backend in use (or none) with the window manager as its loop sink.
void InstallBackend(IBackend* backend);

// Runs a call that the loop makes into the class library (a message, a timer's tick, a paint,
// the native window's input): an exception escaping it goes to the loop's exception handler
// (the application's error box) once, and the loop goes on.
template <class F>
void GuardedCall(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    TWindowManager::Instance().HandleException(e);
  }
}

}  // namespace vcl
