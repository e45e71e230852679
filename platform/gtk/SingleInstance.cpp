#include "platform/gtk/SingleInstance.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <exception>

#include "platform/Scope.h"

// A GApplication that keeps the start-up notification id of the request being delivered (the
// platform data of org.freedesktop.Application calls), so that the window raised for it can
// carry the id.
struct VelbrookInstanceApp {
  GApplication Parent;
  gchar* StartupId;
};

struct VelbrookInstanceAppClass {
  GApplicationClass ParentClass;
};

G_DEFINE_TYPE(VelbrookInstanceApp, velbrook_instance_app, G_TYPE_APPLICATION)

static void velbrook_instance_app_init(VelbrookInstanceApp* self) { self->StartupId = nullptr; }

static void velbrook_instance_app_before_emit(GApplication* app, GVariant* platformData) {
  auto* self = reinterpret_cast<VelbrookInstanceApp*>(app);
  G_APPLICATION_CLASS(velbrook_instance_app_parent_class)->before_emit(app, platformData);
  g_clear_pointer(&self->StartupId, g_free);
  const gchar* id = nullptr;
  if (platformData && g_variant_lookup(platformData, "desktop-startup-id", "&s", &id) && id && *id)
    self->StartupId = g_strdup(id);
}

static void velbrook_instance_app_after_emit(GApplication* app, GVariant* platformData) {
  auto* self = reinterpret_cast<VelbrookInstanceApp*>(app);
  g_clear_pointer(&self->StartupId, g_free);
  G_APPLICATION_CLASS(velbrook_instance_app_parent_class)->after_emit(app, platformData);
}

static void velbrook_instance_app_finalize(GObject* object) {
  g_clear_pointer(&reinterpret_cast<VelbrookInstanceApp*>(object)->StartupId, g_free);
  G_OBJECT_CLASS(velbrook_instance_app_parent_class)->finalize(object);
}

static void velbrook_instance_app_class_init(VelbrookInstanceAppClass* klass) {
  G_APPLICATION_CLASS(klass)->before_emit = velbrook_instance_app_before_emit;
  G_APPLICATION_CLASS(klass)->after_emit = velbrook_instance_app_after_emit;
  G_OBJECT_CLASS(klass)->finalize = velbrook_instance_app_finalize;
}

namespace vcl::gtk {

namespace {

constexpr const char* kLookupAction = "lookup";
constexpr const char* kNoticeAction = "notice";

// Text for the bus: valid UTF-8 without NUL, else nothing.
std::string BusText(const std::string& text) {
  return g_utf8_validate(text.data(), gssize(text.size()), nullptr) && text.find('\0') == std::string::npos
             ? text
             : std::string();
}

// Whether a session bus is there to ask, without starting one: GLib would otherwise launch a
// bus of its own through X11 when neither the address nor the user's bus socket exists.
bool SessionBusConfigured() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  gchar* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  const bool exists = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return exists;
}

struct TConnectRun {
  GDBusConnection* Bus = nullptr;
  GError* Error = nullptr;
  bool Done = false;
  bool TimedOut = false;
};

void OnBusReady(GObject*, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<TConnectRun*>(data);
  run->Bus = g_bus_get_finish(result, &run->Error);
  run->Done = true;
}

gboolean OnConnectTimeout(gpointer data) {
  static_cast<TConnectRun*>(data)->TimedOut = true;
  return G_SOURCE_REMOVE;
}

// The session bus, connected within timeoutMs (a bus that accepts but never answers must not
// hold the start); null with a reason otherwise. A connection made here is the process's
// shared one, which GApplication then uses.
GDBusConnection* ConnectSessionBus(int timeoutMs, std::string& reason) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  auto* run = new TConnectRun;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &OnBusReady, run);
  GSource* timeout = g_timeout_source_new(guint(timeoutMs));
  g_source_set_callback(timeout, &OnConnectTimeout, run, nullptr);
  g_source_attach(timeout, context);
  while (!run->Done && !run->TimedOut) g_main_context_iteration(context, TRUE);
  g_source_destroy(timeout);
  g_source_unref(timeout);
  g_main_context_pop_thread_default(context);
  if (!run->Done) {
    // The connecting thread may still finish later into this context: both are left to it.
    reason = "the session bus did not answer";
    return nullptr;
  }
  GDBusConnection* bus = run->Bus;
  if (!bus) reason = std::string("cannot connect to the session bus: ") + (run->Error ? run->Error->message : "");
  g_clear_error(&run->Error);
  delete run;
  g_main_context_unref(context);
  return bus;
}

// Whether anyone owns name on the bus; false with a reason when the bus does not say.
bool NameHasOwner(GDBusConnection* bus, const std::string& name, int timeoutMs, bool& owned, std::string& reason) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
  if (!reply) {
    reason = std::string("the session bus did not answer: ") + (error ? error->message : "");
    g_clear_error(&error);
    return false;
  }
  gboolean has = FALSE;
  g_variant_get(reply, "(b)", &has);
  g_variant_unref(reply);
  owned = has;
  return true;
}

// The object path GApplication exports for an application id.
std::string ObjectPathOf(const std::string& id) {
  std::string path = "/" + id;
  std::replace(path.begin(), path.end(), '.', '/');
  std::replace(path.begin(), path.end(), '-', '_');
  return path;
}

}  // namespace

TSingleInstance::TSingleInstance(std::string applicationId) : FApplicationId(std::move(applicationId)) {}

TSingleInstance::~TSingleInstance() {
  if (FWorker.joinable()) FWorker.join();
  Drop();
}

void TSingleInstance::SetSearchOffer(TDesktopSearch::TOfferFunc offer, std::string icon) {
  FSearch.SetHandlers(
      std::move(offer),
      [this](const std::string& name) {
        TInstanceRequest request;
        request.Name = name;
        Deliver(request);
      },
      std::move(icon));
}

void TSingleInstance::Drop() {
  FSearch.Unexport();
  if (FNoticeAction) {
    g_signal_handler_disconnect(FNoticeAction, FNoticeHandler);
    if (FApp) g_action_map_remove_action(G_ACTION_MAP(FApp), kNoticeAction);
    g_clear_object(&FNoticeAction);
  }
  if (FLookupAction) {
    g_signal_handler_disconnect(FLookupAction, FLookupHandler);
    if (FApp) g_action_map_remove_action(G_ACTION_MAP(FApp), kLookupAction);
    g_clear_object(&FLookupAction);
  }
  if (FApp) {
    g_signal_handler_disconnect(FApp, FActivateHandler);
    g_clear_object(&FApp);
  }
}

void TSingleInstance::Begin(const TInstanceRequest& request) {
  if (FWorker.joinable()) FWorker.join();
  FAloneReason.clear();
  FRole = TInstanceRole::Alone;
  // The objects GApplication exports are served on the main context whichever thread
  // registers them (this thread pushes no context of its own around the registration).
  FWorker = std::thread([this, request] { FRole = Register(request); });
}

TInstanceRole TSingleInstance::Finish() {
  if (FWorker.joinable()) FWorker.join();
  return FRole;
}

TInstanceRole TSingleInstance::Register(const TInstanceRequest& request) {
  if (!g_application_id_is_valid(FApplicationId.c_str())) {
    FAloneReason = "invalid application id";
    return TInstanceRole::Alone;
  }
  if (!SessionBusConfigured()) return TInstanceRole::Alone;
  TGObjectRef<GDBusConnection> connection(ConnectSessionBus(kConnectTimeoutMs, FAloneReason));
  GDBusConnection* bus = connection.get();
  if (!bus) return TInstanceRole::Alone;

  TInstanceRole role = TInstanceRole::Alone;
  bool owned = false;
  if (!NameHasOwner(bus, FApplicationId, kConnectTimeoutMs, owned, FAloneReason)) {
    // Alone, with the reason set.
  } else if (owned && request.ServiceOnly) {
    role = TInstanceRole::Forwarded;
  } else if (owned) {
    // Asked directly, with a time limit: an owner that hangs, or that is not this program,
    // must not hold the start.
    role = Forward(bus, request) ? TInstanceRole::Forwarded : TInstanceRole::Alone;
  } else {
    FApp = G_APPLICATION(g_object_new(velbrook_instance_app_get_type(), "application-id", FApplicationId.c_str(),
                                      "flags", GApplicationFlags(0), nullptr));
    FActivateHandler = g_signal_connect(FApp, "activate", G_CALLBACK(&TSingleInstance::OnActivate), this);
    FLookupAction = g_simple_action_new(kLookupAction, G_VARIANT_TYPE_STRING);
    FLookupHandler = g_signal_connect(FLookupAction, "activate", G_CALLBACK(&TSingleInstance::OnLookup), this);
    g_action_map_add_action(G_ACTION_MAP(FApp), G_ACTION(FLookupAction));
    FNoticeAction = g_simple_action_new(kNoticeAction, G_VARIANT_TYPE_STRING);
    FNoticeHandler = g_signal_connect(FNoticeAction, "activate", G_CALLBACK(&TSingleInstance::OnNotice), this);
    g_action_map_add_action(G_ACTION_MAP(FApp), G_ACTION(FNoticeAction));
    // The desktop's search is there before the name is taken: the bus hands the call that
    // started this launch over as soon as it is.
    std::string searchWhy;
    if (FSearch.HasHandlers() && !FSearch.Export(bus, ObjectPathOf(FApplicationId), searchWhy))
      g_warning("velbrook: %s", searchWhy.c_str());
    GError* error = nullptr;
    if (!g_application_register(FApp, nullptr, &error)) {
      FAloneReason = std::string("cannot register on the session bus: ") + (error ? error->message : "");
      g_clear_error(&error);
      Drop();
    } else if (g_application_get_is_remote(FApp)) {
      // Another launch took the name in the meantime.
      Drop();
      role = Forward(bus, request) ? TInstanceRole::Forwarded : TInstanceRole::Alone;
    } else {
      role = TInstanceRole::Primary;
    }
  }
  return role;
}

bool TSingleInstance::Forward(GDBusConnection* bus, const TInstanceRequest& request) {
  GVariantBuilder platformData;
  g_variant_builder_init(&platformData, G_VARIANT_TYPE_VARDICT);
  if (!request.StartupId.empty() && g_utf8_validate(request.StartupId.c_str(), -1, nullptr))
    g_variant_builder_add(&platformData, "{sv}", "desktop-startup-id", g_variant_new_string(request.StartupId.c_str()));

  GVariant* parameters;
  const char* method;
  const std::string name = BusText(request.Name);
  const std::string notice = BusText(request.Notice);
  if (!notice.empty() || !name.empty()) {
    method = "ActivateAction";
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&arguments, "v", g_variant_new_string(notice.empty() ? name.c_str() : notice.c_str()));
    parameters = g_variant_new("(sava{sv})", notice.empty() ? kLookupAction : kNoticeAction, &arguments, &platformData);
  } else {
    method = "Activate";
    parameters = g_variant_new("(a{sv})", &platformData);
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, FApplicationId.c_str(), ObjectPathOf(FApplicationId).c_str(),
                                                "org.freedesktop.Application", method, parameters, nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kForwardTimeoutMs, nullptr, &error);
  if (!reply) {
    FAloneReason = std::string("the running instance did not answer: ") + (error ? error->message : "");
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

void TSingleInstance::OnActivate(GApplication*, gpointer self) { static_cast<TSingleInstance*>(self)->Deliver({}); }

void TSingleInstance::OnLookup(GSimpleAction*, GVariant* parameter, gpointer self) {
  TInstanceRequest request;
  if (parameter) request.Name = g_variant_get_string(parameter, nullptr);
  static_cast<TSingleInstance*>(self)->Deliver(request);
}

void TSingleInstance::OnNotice(GSimpleAction*, GVariant* parameter, gpointer self) {
  TInstanceRequest request;
  if (parameter) request.Notice = g_variant_get_string(parameter, nullptr);
  static_cast<TSingleInstance*>(self)->Deliver(request);
}

void TSingleInstance::Deliver(const TInstanceRequest& request) {
  // The launch's start-up id goes on the window before it is raised: the window manager then
  // sees the launch's time and the launch feedback ends.
  const gchar* startupId = FApp ? reinterpret_cast<VelbrookInstanceApp*>(FApp)->StartupId : nullptr;
  if (startupId) {
    bool given = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      GtkWindow* window = GTK_WINDOW(l->data);
      if (!given && gtk_widget_get_realized(GTK_WIDGET(window)) &&
          gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL && !gtk_window_get_transient_for(window)) {
        gtk_window_set_startup_id(window, startupId);
        given = true;
      }
    }
    g_list_free(windows);
    if (!given) gdk_notify_startup_complete_with_id(startupId);
  }
  if (!FHandler) return;
  // Called from GLib: nothing may unwind through it.
  try {
    FHandler(request);
  } catch (const std::exception& e) {
    g_warning("velbrook: a request of another launch failed: %s", e.what());
  } catch (...) {
    g_warning("velbrook: a request of another launch failed");
  }
}

}  // namespace vcl::gtk
