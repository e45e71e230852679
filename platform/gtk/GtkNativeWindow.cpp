#include "platform/gtk/GtkNativeWindow.h"

#include <gdk/gdkwayland.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gtk/GtkBackendImpl.h"
#include "platform/gtk/GtkWebView.h"

namespace vcl::gtk {

namespace {

TPoint ClientPoint(double x, double y) { return {Integer(std::floor(x)), Integer(std::floor(y))}; }

bool ButtonOf(guint button, TMouseButton& out) {
  switch (button) {
    case GDK_BUTTON_PRIMARY:
      out = mbLeft;
      return true;
    case GDK_BUTTON_MIDDLE:
      out = mbMiddle;
      return true;
    case GDK_BUTTON_SECONDARY:
      out = mbRight;
      return true;
    default:
      return false;
  }
}

TShiftStateItem ShiftItemOf(TMouseButton button) {
  switch (button) {
    case mbRight:
      return ssRight;
    case mbMiddle:
      return ssMiddle;
    default:
      return ssLeft;
  }
}

const char* CursorName(TCursorShape shape) {
  switch (shape) {
    case TCursorShape::IBeam:
      return "text";
    case TCursorShape::HandPoint:
      return "pointer";
    case TCursorShape::SizeWE:
      return "ew-resize";
    case TCursorShape::SizeNS:
      return "ns-resize";
    case TCursorShape::SizeNWSE:
      return "nwse-resize";
    case TCursorShape::SizeNESW:
      return "nesw-resize";
    case TCursorShape::SizeAll:
      return "move";
    case TCursorShape::Wait:
      return "wait";
    case TCursorShape::Default:
    case TCursorShape::Arrow:
    default:
      return "default";
  }
}

const char kTooltipCss[] =
    "window.velbrook-tooltip { background-color: #ffffe1; border: 1px solid #767676; }"
    "window.velbrook-tooltip label { color: #000000; padding: 1px 3px; }";

}  // namespace

template <class F>
void TGtkNativeWindow::Connect(gpointer instance, const char* signal, F callback) {
  FHandlers.emplace_back(instance, g_signal_connect(instance, signal, G_CALLBACK(callback), this));
}

TGtkNativeWindow::TGtkNativeWindow(TGtkBackend& backend, INativeWindowSink* sink) : FBackend(backend), FSink(sink) {
  FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(FWindow), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(FWindow), TRUE);
  FOverlay = gtk_overlay_new();
  FArea = NewAccessibleArea(&AttachAccessibility, this);
  gtk_widget_set_can_focus(FArea, TRUE);
  gtk_widget_add_events(FArea, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                   GDK_FOCUS_CHANGE_MASK);
  gtk_container_add(GTK_CONTAINER(FOverlay), FArea);
  gtk_container_add(GTK_CONTAINER(FWindow), FOverlay);
  gtk_widget_show_all(FOverlay);

  Connect(FArea, "draw", &OnDraw);
  Connect(FArea, "motion-notify-event", &OnMotion);
  Connect(FArea, "button-press-event", &OnButtonPress);
  Connect(FArea, "button-release-event", &OnButtonRelease);
  Connect(FArea, "leave-notify-event", &OnLeave);
  Connect(FArea, "key-press-event", &OnKeyPress);
  Connect(FArea, "key-release-event", &OnKeyRelease);
  Connect(FArea, "focus-in-event", &OnFocusIn);
  Connect(FArea, "focus-out-event", &OnFocusOut);
  Connect(FArea, "focus", &OnFocusMove);
  Connect(FWindow, "configure-event", &OnConfigure);
  Connect(FWindow, "window-state-event", &OnWindowState);
  Connect(FWindow, "delete-event", &OnDelete);
  Connect(FWindow, "map-event", &OnMap);
  Connect(FArea, "notify::scale-factor", &OnScaleFactor);

  FCaptureMotion = gtk_event_controller_motion_new(FWindow);
  gtk_event_controller_set_propagation_phase(FCaptureMotion, GTK_PHASE_CAPTURE);
  Connect(FCaptureMotion, "motion", &OnCapturedMotion);
  FCapturePress = gtk_gesture_multi_press_new(FWindow);
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(FCapturePress), GDK_BUTTON_PRIMARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(FCapturePress), GTK_PHASE_CAPTURE);
  Connect(FCapturePress, "pressed", &OnCapturedPress);

  // The input method's client window is the top-level's own, realized with the area.
  gtk_widget_realize(FArea);
  IInputMethodClient& client = *this;
  FInput = std::make_unique<TGtkInputMethod>(FBackend, client, gtk_widget_get_window(FWindow));
  gtk_widget_grab_focus(FArea);
}

TGtkNativeWindow::~TGtkNativeWindow() {
  FLifetime.End();
  FConfigureIdle.Cancel();
  FStateWake.Cancel();
  for (auto& [instance, id] : FHandlers) g_signal_handler_disconnect(instance, id);
  FHandlers.clear();
  g_object_unref(FCaptureMotion);
  g_object_unref(FCapturePress);
  if (FFrameCover) {
    gdk_window_set_user_data(FFrameCover, nullptr);
    gdk_window_destroy(FFrameCover);
  }
  if (FTooltip) gtk_widget_destroy(FTooltip);
  FAccessibility.reset();
  FInput.reset();
  gtk_widget_destroy(FWindow);
  if (FLatestPress) gdk_event_free(FLatestPress);
}

// ---------------------------------------------------------------- the window

void TGtkNativeWindow::SetTitleImpl(const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(FWindow), title.c_str());
}

void TGtkNativeWindow::SetBoundsImpl(TRect screenBounds) {
  const int width = screenBounds.Width(), height = screenBounds.Height();
  // A Wayland client cannot place its window: one that grows keeps its corner and may run off
  // its output, with its buttons out of reach. Shown afresh at its new size, it is placed whole
  // by the compositor (which also brings it back there from a maximize).
  bool replace = false;
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(FWindow)) && gtk_widget_get_mapped(FWindow) &&
      FSync.NativeState() == TNativeState::Normal) {
    int shownWidth = 0, shownHeight = 0;
    gtk_window_get_size(GTK_WINDOW(FWindow), &shownWidth, &shownHeight);
    replace = width > shownWidth || height > shownHeight;
  }
  // Some window managers keep a window that moves and shrinks at once inside the work area by
  // its old size (mutter 43 with XWayland: the compact window lands where the browser window's
  // corner would fit). Such a move is asked for again once the new size is in place.
  FMoveAfterShrink = {};
  if (!replace && gtk_widget_get_mapped(FWindow) && FSync.NativeState() == TNativeState::Normal) {
    int shownWidth = 0, shownHeight = 0;
    gtk_window_get_size(GTK_WINDOW(FWindow), &shownWidth, &shownHeight);
    if (width < shownWidth || height < shownHeight) FMoveAfterShrink = screenBounds;
  }
  FSync.RequestBounds(screenBounds);
  if (replace) gtk_widget_hide(FWindow);
  gtk_window_move(GTK_WINDOW(FWindow), screenBounds.Left, screenBounds.Top);
  gtk_window_resize(GTK_WINDOW(FWindow), width, height);
  if (replace) gtk_window_present(GTK_WINDOW(FWindow));
  ArmStateWake();
}

void TGtkNativeWindow::Show() { gtk_window_present(GTK_WINDOW(FWindow)); }

void TGtkNativeWindow::Hide() {
  ShowTooltip({}, {});
  gtk_widget_hide(FWindow);
}

void TGtkNativeWindow::Maximize() {
  // Where the window manager puts a maximized window: the work area of its monitor.
  GdkRectangle area{0, 0, 0, 0};
  if (FSync.NativeState() != TNativeState::Maximized) {
    if (GdkMonitor* monitor =
            gdk_display_get_monitor_at_window(gtk_widget_get_display(FWindow), gtk_widget_get_window(FWindow)))
      gdk_monitor_get_workarea(monitor, &area);
  }
  FSync.RequestState(TNativeState::Maximized, Bounds(area.x, area.y, area.width, area.height));
  gtk_window_maximize(GTK_WINDOW(FWindow));
  // A window the desktop minimized on its own comes back maximized (the form refused it).
  if (FSync.NativeState() == TNativeState::Minimized) gtk_window_deiconify(GTK_WINDOW(FWindow));
  ArmStateWake();
}

void TGtkNativeWindow::Minimize() {
  FSync.RequestState(TNativeState::Minimized);
  gtk_window_iconify(GTK_WINDOW(FWindow));
  ArmStateWake();
}

void TGtkNativeWindow::Restore() {
  FSync.RequestState(TNativeState::Normal);
  gtk_window_unmaximize(GTK_WINDOW(FWindow));
  gtk_window_deiconify(GTK_WINDOW(FWindow));
  ArmStateWake();
}

// A drag starts only while the button of its press is still down: a press handed on late
// (after a paste, say) must not leave the window following the pointer unasked.
bool TGtkNativeWindow::PressStillHeld() const {
  if (!FLatestPress) return false;
  GdkDisplay* display = gtk_widget_get_display(FArea);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkModifierType mask = GdkModifierType(0);
  gdk_window_get_device_position(gtk_widget_get_window(FArea), pointer, nullptr, nullptr, &mask);
  const guint button = FLatestPress->button.button;
  return button >= 1 && button <= 5 && (mask & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

void TGtkNativeWindow::BeginMoveDrag() {
  if (!PressStillHeld()) return;
  const GdkEventButton& press = FLatestPress->button;
  FWmDrag = true;
  FSync.DragStarted();
  gtk_window_begin_move_drag(GTK_WINDOW(FWindow), gint(press.button), gint(press.x_root), gint(press.y_root),
                             press.time);
}

void TGtkNativeWindow::FocusDrawing() {
  if (!gtk_widget_has_focus(FArea)) gtk_widget_grab_focus(FArea);
}

void TGtkNativeWindow::BeginResizeDrag(TResizeEdge edge) {
  if (!PressStillHeld()) return;
  const GdkWindowEdge gdkEdge = GdkEdgeOf(edge);
  if (!FSync.ResizeAllowed()) return;
  const GdkEventButton& press = FLatestPress->button;
  FWmDrag = true;
  FSync.DragStarted();
  gtk_window_begin_resize_drag(GTK_WINDOW(FWindow), gdkEdge, gint(press.button), gint(press.x_root), gint(press.y_root),
                               press.time);
}

void TGtkNativeWindow::SetCursorImpl(TCursorShape cursor) {
  auto it = FCursors.find(cursor);
  if (it == FCursors.end()) {
    TGObjectRef<GdkCursor> made(gdk_cursor_new_from_name(gtk_widget_get_display(FArea), CursorName(cursor)));
    it = FCursors.emplace(cursor, std::move(made)).first;
  }
  gdk_window_set_cursor(gtk_widget_get_window(FArea), it->second.get());
  if (FFrameCover) gdk_window_set_cursor(FFrameCover, it->second.get());
}

void TGtkNativeWindow::Present(cairo_surface_t* surface, TRect dirty) {
  if (surface != FSurface.get()) {
    FSurface.reset(surface ? cairo_surface_reference(surface) : nullptr);
    gtk_widget_queue_draw(FArea);
    return;
  }
  if (!dirty.IsEmpty()) gtk_widget_queue_draw_area(FArea, dirty.Left, dirty.Top, dirty.Width(), dirty.Height());
}

bool DisplayKeepsSurfaceOf(int width, int height, int scale) {
  constexpr long kLargestSide = 8192;
  return width > 0 && height > 0 && scale > 0 && long(width) * scale <= kLargestSide &&
         long(height) * scale <= kLargestSide;
}

// On X11 a pixmap in the server: the form draws there and the window is filled from it there,
// so no pixel crosses to the server for a frame but those of pictures. Under Wayland the
// toolkit makes an image surface.
cairo_surface_t* TGtkNativeWindow::CreateBackingSurface(int width, int height, int scale) {
  if (!DisplayKeepsSurfaceOf(width, height, scale)) return nullptr;
  gtk_widget_realize(FArea);
  GdkWindow* window = gtk_widget_get_window(FArea);
  if (!window || gdk_window_get_scale_factor(window) != scale) return nullptr;
  return gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR, width, height);
}

int TGtkNativeWindow::ScaleFactor() const { return std::max(1, gtk_widget_get_scale_factor(FArea)); }

void TGtkNativeWindow::OnScaleFactor(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  self->FBackend.Guard([&] { self->FSink->ScaleChanged(); });
}

gboolean TGtkNativeWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  if (!self->FSurface) return FALSE;
  // The surface carries the window's scale as its device scale, so its device pixels land on
  // the window's one for one. Until a change of scale is painted anew, the old surface is
  // enlarged or reduced without smoothing.
  cairo_set_source_surface(cr, self->FSurface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  self->FBackend.SurfaceDrawn(self->FArea);
  return TRUE;
}

void TGtkNativeWindow::ShowTooltipImpl(const std::string& text, TPoint client) {
  if (text.empty()) {
    if (FTooltip) gtk_widget_hide(FTooltip);
    return;
  }
  if (!FTooltip) {
    FTooltip = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(FTooltip), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_window_set_transient_for(GTK_WINDOW(FTooltip), GTK_WINDOW(FWindow));
    gtk_style_context_add_class(gtk_widget_get_style_context(FTooltip), "velbrook-tooltip");
    TGObjectRef<GtkCssProvider> css(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), kTooltipCss, -1, nullptr);
    FTooltipLabel = gtk_label_new(nullptr);
    for (GtkWidget* w : {FTooltip, FTooltipLabel})
      gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css.get()),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_container_add(GTK_CONTAINER(FTooltip), FTooltipLabel);
    gtk_widget_show(FTooltipLabel);
  }
  gtk_label_set_text(GTK_LABEL(FTooltipLabel), text.c_str());
  gint originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(FArea), &originX, &originY);
  GtkRequisition size;
  gtk_widget_get_preferred_size(FTooltip, nullptr, &size);
  gint x = originX + client.X, y = originY + client.Y;
  // Keep it on the monitor it belongs to.
  GdkDisplay* display = gtk_widget_get_display(FWindow);
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    x = std::clamp(x, area.x, std::max(area.x, area.x + area.width - size.width));
    y = std::clamp(y, area.y, std::max(area.y, area.y + area.height - size.height));
  }
  gtk_window_resize(GTK_WINDOW(FTooltip), size.width, size.height);
  gtk_window_move(GTK_WINDOW(FTooltip), x, y);
  gtk_widget_show(FTooltip);
}

IAccessibleEvents* TGtkNativeWindow::AccessibleEvents() { return FAccessibility.get(); }

void TGtkNativeWindow::AttachAccessibility(gpointer self, AtkObject* accessible) {
  auto* window = static_cast<TGtkNativeWindow*>(self);
  window->FAccessibility = std::make_unique<TGtkAccessibility>(accessible, window->FSink);
}

std::unique_ptr<IWebView> TGtkNativeWindow::CreateWebView() {
  return std::make_unique<TGtkWebView>(FBackend, GTK_OVERLAY(FOverlay));
}

// ---------------------------------------------------------------- pointer

gboolean TGtkNativeWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  self->FWmDrag = false;  // the window manager let the pointer go
  self->FSync.DragEnded();
  const TPoint client = ClientPoint(event->x, event->y);
  const TLifeWatch alive = self->FLifetime.Watch();
  self->FBackend.Guard([&] {
    self->FSink->PointerMotion(client, ShiftFromModifiers(GdkModifierType(event->state)));
    if (!alive.Alive()) return;
    // Out of the zone the cover goes, and the view beneath has the pointer again.
    if (self->FFrameCoverShown && !self->FSink->IsResizeZone(client) && alive.Alive()) self->HideFrameCover();
  });
  return TRUE;
}

gboolean TGtkNativeWindow::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  self->FBackend.Guard([&] { self->HandleButtonPress(event, ClientPoint(event->x, event->y)); });
  return TRUE;
}

void TGtkNativeWindow::HandleButtonPress(GdkEventButton* event, TPoint client) {
  // GDK follows the second and third press of a quick series with extra 2BUTTON/3BUTTON
  // events; each physical press counts once, and the count is our own.
  if (event->type != GDK_BUTTON_PRESS) return;
  TMouseButton button;
  if (!ButtonOf(event->button, button)) return;
  const TLifeWatch alive = FLifetime.Watch();
  FInput->FlushLate();
  if (!alive.Alive()) return;
  if (!gtk_widget_has_focus(FArea)) gtk_widget_grab_focus(FArea);
  if (FLatestPress) gdk_event_free(FLatestPress);
  FLatestPress = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  // The drawing area fills the window: the press tells where the window really is.
  ReportBounds(ClientPoint(event->x_root - client.X, event->y_root - client.Y));
  if (!alive.Alive()) return;

  gint doubleTime = 400, doubleDistance = 5;
  g_object_get(gtk_widget_get_settings(FArea), "gtk-double-click-time", &doubleTime, "gtk-double-click-distance",
               &doubleDistance, nullptr);
  const int count = FClicks.Press(event->button, event->time, client.X, client.Y, doubleTime, doubleDistance);
  TShiftState shift = ShiftFromModifiers(GdkModifierType(event->state));
  shift.Include(ShiftItemOf(button));
  if (count == 2) shift.Include(ssDouble);
  FSink->ButtonPress(button, client, shift, count);
}

gboolean TGtkNativeWindow::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  TMouseButton button;
  if (!ButtonOf(event->button, button)) return TRUE;
  TShiftState shift = ShiftFromModifiers(GdkModifierType(event->state));
  shift.Exclude(ShiftItemOf(button));
  self->FBackend.Guard([&] { self->FSink->ButtonRelease(button, ClientPoint(event->x, event->y), shift); });
  return TRUE;
}

gboolean TGtkNativeWindow::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  // Grab crossings (a window-manager drag, a menu) and moves into our own child windows are
  // not the pointer leaving.
  if (event->mode != GDK_CROSSING_NORMAL || event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  if (self->FFrameCover && self->FFrameCoverShown) {
    // Into the cover, or out of it but still over the window: the pointer has not left.
    const int width = gtk_widget_get_allocated_width(self->FWindow);
    const int height = gtk_widget_get_allocated_height(self->FWindow);
    if (event->window != self->FFrameCover) return FALSE;
    if (event->x >= 0 && event->y >= 0 && event->x < width && event->y < height) return FALSE;
    self->HideFrameCover();
  }
  self->FBackend.Guard([&] { self->FSink->PointerLeave(); });
  return FALSE;
}

bool TGtkNativeWindow::ResizeZoneOverChild(const GdkEvent* event, TPoint& client) {
  // Input of the drawing area and of the cover takes its own way.
  GdkWindow* target = event->any.window;
  if (!target || target == gtk_widget_get_window(FArea) || target == FFrameCover) return false;
  gdouble rootX = 0, rootY = 0;
  if (!gdk_event_get_root_coords(event, &rootX, &rootY)) return false;
  gint originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(FArea), &originX, &originY);
  client = ClientPoint(rootX - originX, rootY - originY);
  return FSink->IsResizeZone(client);
}

void TGtkNativeWindow::OnCapturedMotion(GtkEventControllerMotion*, gdouble, gdouble, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  GdkEvent* event = gtk_get_current_event();
  if (!event) return;
  self->FBackend.Guard([&] {
    TPoint client;
    const TLifeWatch alive = self->FLifetime.Watch();
    if (event->type == GDK_MOTION_NOTIFY && self->ResizeZoneOverChild(event, client) && alive.Alive()) {
      // The cover takes the pointer from here on (and shows the resize cursor).
      self->ShowFrameCover();
      self->FSink->PointerMotion(client, ShiftFromModifiers(GdkModifierType(event->motion.state)));
    }
  });
  gdk_event_free(event);
}

void TGtkNativeWindow::OnCapturedPress(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  GdkEvent* event = gtk_get_current_event();
  if (!event) return;
  self->FBackend.Guard([&] {
    TPoint client;
    const TLifeWatch alive = self->FLifetime.Watch();
    if (event->type == GDK_BUTTON_PRESS && self->ResizeZoneOverChild(event, client) && alive.Alive()) {
      // Claimed: the view beneath never sees the press that starts a resize.
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
      self->ShowFrameCover();
      self->HandleButtonPress(&event->button, client);
    }
  });
  gdk_event_free(event);
}

void TGtkNativeWindow::ShowFrameCover() {
  GdkWindow* top = gtk_widget_get_window(FWindow);
  if (!top) return;
  const int width = std::max(1, gtk_widget_get_allocated_width(FWindow));
  const int height = std::max(1, gtk_widget_get_allocated_height(FWindow));
  if (!FFrameCover) {
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.x = 0;
    attributes.y = 0;
    attributes.width = width;
    attributes.height = height;
    attributes.event_mask = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                            GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK;
    FFrameCover = gdk_window_new(top, &attributes, GDK_WA_X | GDK_WA_Y);
    // Its input is the drawing area's, in the same client coordinates.
    gdk_window_set_user_data(FFrameCover, FArea);
  }
  if (auto it = FCursors.find(CursorShown()); it != FCursors.end())
    gdk_window_set_cursor(FFrameCover, it->second.get());
  gdk_window_move_resize(FFrameCover, 0, 0, width, height);
  gdk_window_show(FFrameCover);  // and raised above the views
  FFrameCoverShown = true;
}

void TGtkNativeWindow::HideFrameCover() {
  if (FFrameCover) gdk_window_hide(FFrameCover);
  FFrameCoverShown = false;
}

// ---------------------------------------------------------------- keyboard and input method

gboolean TGtkNativeWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  self->FBackend.KeyPressed();
  self->FBackend.Guard([&] { self->HandleKeyPress(event); });
  return TRUE;
}

gboolean TGtkNativeWindow::OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  self->FBackend.Guard([&] { self->HandleKeyRelease(event); });
  return TRUE;
}

void TGtkNativeWindow::HandleKeyPress(GdkEventKey* event) {
  const TLifeWatch alive = FLifetime.Watch();
  FInput->FlushLate();
  if (!alive.Alive()) return;
  const TGtkInputMethod::TKeyPress press = FInput->FilterPress(event);

  const auto state = ModifiersAfterKey(event->keyval, GdkModifierType(event->state), true);
  const TShiftState shift = ShiftFromModifiers(state);
  TKeyCode vk = VirtualKeyOfEvent(event);
  if (!press.Filtered) {
    const String chars = KeyvalChars(event->keyval, state);
    if (vk == TKeyCode::None && !chars.empty()) vk = TKeyCode::Packet;
    if (vk != TKeyCode::None) {
      FHeldKeys[event->hardware_keycode] = vk;
      FSink->KeyDown(vk, shift, chars);
    }
  } else if (press.Typed) {
    if (vk == TKeyCode::None) vk = TKeyCode::Packet;
    FHeldKeys[event->hardware_keycode] = vk;
    FSink->KeyDown(vk, shift, *press.Typed);
  } else if (press.Composing) {
    FSink->KeyDown(TKeyCode::ProcessKey, shift, {});
  }
  if (!alive.Alive()) return;
  FInput->Flush();
  if (!alive.Alive()) return;
  FInput->PlaceCandidateWindow();
}

void TGtkNativeWindow::HandleKeyRelease(GdkEventKey* event) {
  const TLifeWatch alive = FLifetime.Watch();
  FInput->FlushLate();
  if (!alive.Alive()) return;
  const bool filtered = FInput->FilterRelease(event);
  const auto held = FHeldKeys.find(event->hardware_keycode);
  const TKeyCode vk = held != FHeldKeys.end() ? held->second : VirtualKeyOfEvent(event);
  if (held != FHeldKeys.end()) FHeldKeys.erase(held);
  if (!filtered && vk != TKeyCode::None) {
    const auto state = ModifiersAfterKey(event->keyval, GdkModifierType(event->state), false);
    FSink->KeyUp(vk, ShiftFromModifiers(state));
    if (!alive.Alive()) return;
  }
  // A release can end a composition (Ctrl+Shift let go after a code).
  FInput->Flush();
}

void TGtkNativeWindow::ImeProcessKey(TShiftState shift) { FSink->KeyDown(TKeyCode::ProcessKey, shift, {}); }

void TGtkNativeWindow::ImeCommit(const String& text) { FSink->ImeCommit(text); }

void TGtkNativeWindow::ImePreedit(const String& text, int cursor, const std::vector<TPreeditSpan>& spans) {
  FSink->ImePreeditStyled(text, cursor, spans);
}

TRect TGtkNativeWindow::ImeCaretRect() { return FSink->ImeCaretRect(); }

gboolean TGtkNativeWindow::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  self->FWmDrag = false;
  self->FSync.DragEnded();
  if (std::exchange(self->FFocusKeptThroughDrag, false)) return FALSE;
  self->FInput->FocusIn();
  self->FBackend.Guard([&] { self->FSink->FocusChanged(true); });
  return FALSE;
}

gboolean TGtkNativeWindow::OnFocusMove(GtkWidget* widget, GtkDirectionType direction, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  if (gtk_widget_has_focus(widget)) return FALSE;
  const bool forward = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_DOWN || direction == GTK_DIR_RIGHT;
  self->FBackend.Guard([&] { self->FSink->FocusEnteredByKey(forward); });
  return FALSE;  // the toolkit's own handling gives the area the focus
}

// The window manager's grab for a move or resize we started takes the keyboard focus for the
// drag. As on the platform, the window stays active through it: a composition in progress
// goes on afterwards, and the controls keep their focus.
gboolean TGtkNativeWindow::OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  if (self->FWmDrag) {
    self->FFocusKeptThroughDrag = true;
    return FALSE;
  }
  self->FInput->FocusOut();
  self->FBackend.Guard([&] { self->FSink->FocusChanged(false); });
  return FALSE;
}

// ---------------------------------------------------------------- the window manager

gboolean TGtkNativeWindow::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  self->FSync.SizeConfigured({event->width, event->height});
  self->FConfiguredSize = {event->width, event->height};
  self->QueueBoundsCheck();
  return FALSE;
}

gboolean TGtkNativeWindow::OnMap(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<TGtkNativeWindow*>(data)->QueueBoundsCheck();
  return FALSE;
}

// The position in a configure event can be stale: GDK translates it to the screen when it
// reads the event, and the window manager may still be placing its frame then; openbox sends
// no later event when it puts a new window's frame in place. So the position is read again
// once the events at hand are handled (one report for a burst of them, before GTK lays out and
// redraws at the new size), again when the window is mapped, and from every press.
void TGtkNativeWindow::QueueBoundsCheck() {
  if (!FConfigureIdle.Pending())
    FConfigureIdle.Idle(G_PRIORITY_HIGH_IDLE, [this] { FBackend.Guard([&] { CheckBounds(); }); });
}

// While the window manager carries out a request of the class library, the steps in between
// are not reported (see TWindowStateSync); the settled result is.
void TGtkNativeWindow::ReportBounds(TPoint origin) { DeliverReport(FSync.PositionKnown(origin)); }

void TGtkNativeWindow::DeliverReport(const TWindowStateSync::TReport& report) {
  const TLifeWatch alive = FLifetime.Watch();
  if (report.State) FSink->StateChanged(*report.State);
  if (!alive.Alive()) return;
  if (report.Bounds) FSink->Configured(*report.Bounds);
  if (!alive.Alive()) return;
  ArmStateWake();
}

// One timeout at the time the reconciliation asks to be woken at (a request overdue).
void TGtkNativeWindow::ArmStateWake() {
  const int64_t at = FSync.WakeAt();
  if (at == FStateWakeAt && (FStateWake.Pending() || !at)) return;
  FStateWake.Cancel();
  FStateWakeAt = at;
  if (!at) return;
  const int64_t delayMs = std::max<int64_t>(0, at - g_get_monotonic_time() / 1000) + 1;
  FStateWake.Timeout(G_PRIORITY_DEFAULT, guint(delayMs), [this] { FBackend.Guard([&] { StateWake(); }); });
}

void TGtkNativeWindow::StateWake() {
  FStateWakeAt = 0;
  const TLifeWatch alive = FLifetime.Watch();
  DeliverReport(FSync.Expire());
  // Where the window is now is read again.
  if (alive.Alive()) QueueBoundsCheck();
}

void TGtkNativeWindow::CheckBounds() {
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(FWindow), &x, &y);
  const TRect wanted = FMoveAfterShrink;
  if (!wanted.IsEmpty() && FConfiguredSize.cx == wanted.Width() && FConfiguredSize.cy == wanted.Height()) {
    // Once only: a window manager that keeps the window elsewhere on purpose has the last word.
    FMoveAfterShrink = {};
    if (x != wanted.Left || y != wanted.Top) {
      gtk_window_move(GTK_WINDOW(FWindow), wanted.Left, wanted.Top);
      return;
    }
  }
  const TLifeWatch alive = FLifetime.Watch();
  const bool moved = FInput->WindowAt({x, y});
  ReportBounds({x, y});
  // Input methods turn the caret's rectangle into screen pixels when they are given it: after
  // a move or a resize (the lookup's, the window manager's) they are given it again, so that
  // the candidate window of a composition goes with the caret.
  if (alive.Alive()) FInput->PlaceCandidateWindow(moved);
}

gboolean TGtkNativeWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  if (!(event->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED))) return FALSE;
  const auto s = event->new_window_state;
  const TNativeState state = (s & GDK_WINDOW_STATE_ICONIFIED)   ? TNativeState::Minimized
                             : (s & GDK_WINDOW_STATE_MAXIMIZED) ? TNativeState::Maximized
                                                                : TNativeState::Normal;
  self->FBackend.Guard([&] { self->DeliverReport(self->FSync.StateReported(state)); });
  return FALSE;
}

gboolean TGtkNativeWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<TGtkNativeWindow*>(data);
  self->FBackend.Guard([&] { self->FSink->CloseRequested(); });
  return TRUE;
}

}  // namespace vcl::gtk
