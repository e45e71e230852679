// Forms, the application object and the screen.
#pragma once

#include <memory>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/Monitors.h"
#include "platform/PlatformFwd.h"

namespace vcl {

enum class TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
using enum TPosition;
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
using enum TWindowState;
enum class TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using enum TFormStateItem;
using TFormState = TSet<TFormStateItem>;
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using enum TCloseAction;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

using TCloseEvent = TMethod<void(TObject* Sender, TCloseAction& Action)>;

class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState v);
  // A form that previews keys gets each key-down of its controls first (its KeyDown, then
  // OnKeyDown); a key it sets to 0 goes no further.
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }
  TFormState FormState() const { return FFormState; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Active() const { return FActive; }
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* control);
  // A control leaves the form: the active and focused control must not point at it.
  void ControlRemoved(TControl* control);
  // Moves the form's active control (CM_EXIT to the old one, CM_ENTER to the new one).
  bool SetFocusedControl(TWinControl* control);
  // The graphic control that holds the keyboard focus (the form's window has it meanwhile), or null.
  TControl* ActiveGraphic() const { return FActiveGraphic; }
  // The control the keyboard reaches: the focused graphic control, else the active control.
  TControl* FocusedControl() const { return FActiveGraphic ? FActiveGraphic : FActiveControl; }
  // Gives the focus to any control that can take it, windowed or graphic.
  void FocusControl(TControl* control);
  // Tab and Shift+Tab: the focus goes to the next (previous) control in tab order.
  void SelectNext(TControl* CurControl, bool GoForward);
  // The keyboard focus left a native view (the web view) by Tab or Shift+Tab: the control
  // after (before) that view in tab order becomes the active one.
  void FocusEnteredFromNativeView(bool GoForward);
  // A control was hidden, disabled or left the tab order: if it held the focus, the focus
  // moves on (to a control that took its place, else the next one) once the change settles.
  void FocusHolderGone(TControl* control);
  // The colour of the focus marks that graphic controls draw (a property of our own).
  TColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor v);

  // Show (SetVisible(true)) creates the native window on first use, places it and activates the
  // form; on a form already shown it raises the window again. Hide (SetVisible(false))
  // deactivates the form, which keeps its active control, and hides the native window. Both
  // reach the form through a TControl too.
  void SetVisible(bool v) override;
  // Shows the form and runs a loop of its own until ModalResult is set (closing a modal form
  // sets mrCancel), the form goes or the program ends; then hides the form and returns the
  // result. Other windows are not disabled meanwhile.
  TModalResult ShowModal();
  void Close();
  void Release();
  // Reads the form description embedded under resourceName onto this form.
  void ReadFormDescription(const String& resourceName);

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  TPoint ClientOrigin() const override;
  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  bool ReadProperty(const String& Name, TReader& Reader) override;
  void Loaded() override;

  TCloseEvent OnClose;
  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;

  // The native window and the backing surface, once shown.
  INativeWindow* NativeWindow() const;
  cairo_surface_t* Surface() const;
  // The layer's own truth of the zoom state.
  bool Zoomed() const { return FWindowState == wsMaximized; }
  // Where the window is on the desktop (a minimized one: where a restore brings it), and the
  // monitor that shows most of it (else the nearest one).
  TRect WindowRect() const;
  TMonitor* Monitor() const;
  // A window that lies wholly or partly off the monitors (one was unplugged, a resolution
  // shrank) is moved onto the one that holds most of it, else the nearest; where a restore
  // brings a maximized or minimized window likewise. One that straddles two monitors stays.
  void BringOntoMonitor();

  // Painting: the window manager collects invalid areas per form and paints them at idle.
  void InvalidateArea(const TRect& formClientRect);
  void PaintInvalid();
  // Forms with a native window, in creation order.
  static const std::vector<TCustomForm*>& ShownForms();

 protected:
  friend class TFormWindow;
  friend class TWindowManager;
  void BeforeDestruction() override;
  // After every size change, with the kind of change: records the state and, unless
  // minimized, realigns the controls.
  virtual void Resizing(TWindowState State);
  TAccessibleRole DefaultAccessibleRole() const override { return TAccessibleRole::Frame; }
  // The form is the window a tool sees: shown when its window is, never focused as a control.
  bool AccessibleShowing() const override { return ShowingOnScreen() || Showing(); }
  bool AccessibleFocusable() const override { return false; }
  TRect AccessibleExtents() const override { return {0, 0, Width(), Height()}; }
  void CreateHandle() override;
  void BoundsChanged(const TRect& oldBounds) override;
  void DoClose(TCloseAction& Action);
  void WMSysCommand(TMessage& Message);
  void WMSize(TMessage& Message);
  void Activate(bool active);
  void SelectFirst();
  void SetActiveGraphic(TControl* control);
  void CMDialogKey(TMessage& Message);
  void CMFocusHolderGone();
  // The focus moved to one of the form's own controls: a native view holding the keyboard
  // gives it back to the form's window (from the loop).
  void TakeKeysFromNativeView();
  // Carries out a change of the window state (with or without a system command).
  void ApplyWindowState(TWindowState state);
  void MoveForState(const TRect& bounds);

  TFormBorderStyle FBorderStyle = bsSizeable;
  bool FKeyPreview = false;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TFormState FFormState;
  TModalResult FModalResult = mrNone;
  bool FActive = false;
  // The form is inactive because a native view of its own (the web view) holds the keyboard.
  bool FKeysInNativeView = false;
  bool FEverActivated = false;
  bool FEverShown = false;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  TControl* FActiveGraphic = nullptr;
  TControl* FGoneHolder = nullptr;
  TRect FGoneHolderBounds;
  TColor FFocusColor = clWindowFrame;
  TWindowState FPreMinimizeState = wsNormal;
  bool FChangingState = false;
  TRect FNormalBounds;
  std::unique_ptr<TFormWindow> FWindow;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  void Initialize();
  bool MainFormOnTaskBar = false;
  const String& Title() const { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  TCustomForm* MainForm() const { return FMainForm; }

  template <class T>
  void CreateForm(T*& Reference) {
    Reference = nullptr;
    T* form = new T(this);
    Reference = form;
    if (!FMainForm) FMainForm = form;
  }
  // Shows the main form (unless ShowMainForm is false) and runs the message loop until it is
  // closed or Terminate is called.
  void Run();
  bool ShowMainForm() const { return FShowMainForm; }
  void SetShowMainForm(bool v) { FShowMainForm = v; }
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  void ProcessMessages();
  // Shows an exception that escaped an event handler in the standard error box.
  void HandleException(const std::exception& E);
  void ShowException(const String& message);

  // Forms register themselves; the main form is the first one created by CreateForm.
  void SetMainForm(TCustomForm* form) { FMainForm = form; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  String FTitle;
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  TRegistration FExceptionHandler;
  bool FShowMainForm = true;
};

// The desktop as the program sees it. Width and Height are the primary monitor's size; the
// monitors come from the backend when first asked for and again after each change it reports.
class TScreen : public TComponent {
 public:
  using TComponent::TComponent;
  ~TScreen() override;
  int Width() const;
  int Height() const;

  int MonitorCount() const;
  // Null for an index out of range.
  TMonitor* Monitors(int index) const;
  TMonitor* PrimaryMonitor() const;
  TMonitor* MonitorFromPoint(const TPoint& point, TMonitorDefaultTo defaultTo = mdNearest) const;
  // The monitor that holds the largest part of the rectangle.
  TMonitor* MonitorFromRect(const TRect& rect, TMonitorDefaultTo defaultTo = mdNearest) const;
  // The monitor of the form that holds the window.
  TMonitor* MonitorFromWindow(HWND window, TMonitorDefaultTo defaultTo = mdNearest) const;
  // The smallest rectangle holding every monitor.
  TRect DesktopRect() const;
  // Whether every pixel of the rectangle lies on a monitor.
  bool Shows(const TRect& rect) const;
  // From now on, the backend's reports of changed monitors reach the screen (called when the
  // first window is made).
  void WatchMonitors() const;
  // The monitors changed: read again, and windows left on no monitor brought back.
  void MonitorsChanged();

 private:
  void UpdateMonitors() const;
  TMonitor* Fallback(int nearest, TMonitorDefaultTo defaultTo) const;
  mutable std::vector<std::unique_ptr<TMonitor>> FMonitors;
  mutable std::vector<TMonitorInfo> FInfos;
  mutable bool FMonitorsKnown = false;
  mutable bool FWatching = false;
};

extern TApplication* Application;
extern TScreen* Screen;

// Looks for the form that holds a window handle.
TCustomForm* FormOfWindow(HWND wnd);

}  // namespace vcl
