/*
 * Exports two D-Bus objects through which the desktop's search asks the program for a result: one
 * speaks GNOME Shell's search provider interface, the other KRunner's. Both share one vtable, and
 * OnCall splits the calls by interface into ShellCall and RunnerCall. Each of these turns the
 * request into a query, asks Offer (which wraps the handler set through SetHandlers), and answers
 * with at most one result. Activation calls answer the bus first and then pass the offer's name to
 * the activate handler. Export and Unexport keep the registration ids and a reference on the bus.
 */
#include "platform/gtk/DesktopSearch.h"

#include <exception>

namespace vcl::gtk {

namespace {

constexpr const char* kShellInterface = "org.gnome.Shell.SearchProvider2";
constexpr const char* kRunnerInterface = "org.kde.krunner1";

// Both registrations are built from this data; the argument signatures here are what ShellCall and
// RunnerCall unpack and reply with.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/>
      <arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
  </interface>
  <interface name="org.kde.krunner1">
    <method name="Actions">
      <arg type="a(sss)" name="matches" direction="out"/>
    </method>
    <method name="Match">
      <arg type="s" name="query" direction="in"/>
      <arg type="a(sssida{sv})" name="matches" direction="out"/>
    </method>
    <method name="Run">
      <arg type="s" name="matchId" direction="in"/>
      <arg type="s" name="actionId" direction="in"/>
    </method>
    <method name="Teardown"/>
  </interface>
</node>)xml";

// KRunner's match type for a result that is exactly what was asked for.
constexpr int kRunnerExactMatch = 100;

GDBusNodeInfo* Introspection() {
  // Parsed once on first use and kept for the rest of the process; no parse error is collected.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

// The search terms as one query: the shell splits what was typed at white space.
std::string JoinTerms(GVariant* terms) {
  std::string query;
  GVariantIter iter;
  g_variant_iter_init(&iter, terms);
  const gchar* term = nullptr;
  while (g_variant_iter_next(&iter, "&s", &term)) {
    // Terms are joined by single spaces: ["foo", "bar"] becomes "foo bar", and no terms at all
    // give an empty query.
    if (!query.empty()) query += ' ';
    query += term;
  }
  return query;
}

}  // namespace

bool TDesktopSearch::Export(GDBusConnection* bus, const std::string& applicationPath, std::string& why) {
  // Any earlier export is cleared first, so a second call leaves no stale objects registered on
  // the old bus.
  Unexport();
  // Static because GLib keeps the pointer for as long as the objects stay registered; only method
  // calls are handled, with no property handlers.
  static const GDBusInterfaceVTable vtable{&TDesktopSearch::OnCall, nullptr, nullptr, {}};
  GError* error = nullptr;
  FShellId = g_dbus_connection_register_object(bus, ShellProviderPath(applicationPath).c_str(),
                                               g_dbus_node_info_lookup_interface(Introspection(), kShellInterface),
                                               &vtable, this, nullptr, &error);
  // The runner object is registered only when the shell object succeeded, so error holds at most
  // one failure.
  if (FShellId)
    FRunnerId = g_dbus_connection_register_object(bus, RunnerPath(applicationPath).c_str(),
                                                  g_dbus_node_info_lookup_interface(Introspection(), kRunnerInterface),
                                                  &vtable, this, nullptr, &error);
  // The bus reference is taken even on failure, so the Unexport below can unregister whichever
  // object did get registered.
  FBus = G_DBUS_CONNECTION(g_object_ref(bus));
  if (FShellId && FRunnerId) return true;
  why = std::string("cannot offer the desktop's search: ") + (error ? error->message : "");
  g_clear_error(&error);
  Unexport();
  return false;
}

void TDesktopSearch::Unexport() {
  if (!FBus) return;
  if (FShellId) g_dbus_connection_unregister_object(FBus, FShellId);
  if (FRunnerId) g_dbus_connection_unregister_object(FBus, FRunnerId);
  FShellId = FRunnerId = 0;
  g_clear_object(&FBus);
}

bool TDesktopSearch::Offer(const std::string& query, TSearchOffer& offer) const {
  // Without an offer handler, or with a query that is not valid UTF-8, nothing is offered and the
  // handler is never called.
  if (!FOffer || !g_utf8_validate(query.data(), gssize(query.size()), nullptr)) return false;
  // Called from GLib: nothing may unwind through it.
  try {
    // An offer with an empty name counts as none, since the name is also the result id the desktop
    // hands back later.
    return FOffer(query, offer) && !offer.Name.empty();
  } catch (const std::exception& e) {
    g_warning("velbrook: a search failed: %s", e.what());
    return false;
  }
}

void TDesktopSearch::OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* search = static_cast<TDesktopSearch*>(self);
  // Only two interfaces are registered, so any call not on the shell's interface is routed to the
  // runner.
  if (g_strcmp0(interface, kShellInterface) == 0)
    search->ShellCall(method, parameters, invocation);
  else
    search->RunnerCall(method, parameters, invocation);
}

void TDesktopSearch::ShellCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::string name = method;
  if (name == "GetInitialResultSet" || name == "GetSubsearchResultSet") {
    // GetInitialResultSet carries the terms first; GetSubsearchResultSet carries the previous
    // results first and the terms second. The previous results are ignored, so each search starts
    // over.
    GVariant* terms = g_variant_get_child_value(parameters, name == "GetInitialResultSet" ? 0 : 1);
    TSearchOffer offer;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("as"));
    // The result's id is the name it looks up.
    if (Offer(JoinTerms(terms), offer)) g_variant_builder_add(&results, "s", offer.Name.c_str());
    g_variant_unref(terms);
    // The builder is consumed here; with no offer the reply is an empty list.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &results));
  } else if (name == "GetResultMetas") {
    GVariant* ids = g_variant_get_child_value(parameters, 0);
    GVariantBuilder metas;
    g_variant_builder_init(&metas, G_VARIANT_TYPE("aa{sv}"));
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    const gchar* id = nullptr;
    while (g_variant_iter_next(&iter, "&s", &id)) {
      TSearchOffer offer;
      // Each id is looked up again as a query, because the id is the offer's name; ids that no
      // longer give an offer are left out of the reply.
      if (!Offer(id, offer)) continue;
      GVariantBuilder meta;
      g_variant_builder_init(&meta, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&meta, "{sv}", "id", g_variant_new_string(id));
      g_variant_builder_add(&meta, "{sv}", "name", g_variant_new_string(offer.Label.c_str()));
      // Every result carries the same icon name.
      g_variant_builder_add(&meta, "{sv}", "gicon", g_variant_new_string(FIcon.c_str()));
      g_variant_builder_add_value(&metas, g_variant_builder_end(&meta));
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aa{sv})", &metas));
  } else if (name == "ActivateResult" || name == "LaunchSearch") {
    std::string query;
    if (name == "ActivateResult") {
      const gchar* id = nullptr;
      g_variant_get_child(parameters, 0, "&s", &id);
      // The identifier is a name from an earlier result and is looked up again; LaunchSearch
      // rebuilds the query from its terms instead.
      query = id ? id : "";
    } else {
      GVariant* terms = g_variant_get_child_value(parameters, 0);
      query = JoinTerms(terms);
      g_variant_unref(terms);
    }
    // Answered first: the window's work must not hold the shell.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    TSearchOffer offer;
    if (Offer(query, offer) && FActivate) FActivate(offer.Name);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

void TDesktopSearch::RunnerCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::string name = method;
  if (name == "Actions") {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("a(sss)"));
    // No extra actions are offered, so the list is always empty.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sss))", &actions));
  } else if (name == "Match") {
    const gchar* query = nullptr;
    g_variant_get(parameters, "(&s)", &query);
    GVariantBuilder matches;
    g_variant_builder_init(&matches, G_VARIANT_TYPE("a(sssida{sv})"));
    TSearchOffer offer;
    if (Offer(query ? query : "", offer)) {
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&matches, "(sssida{sv})", offer.Name.c_str(), offer.Label.c_str(), FIcon.c_str(),
                            kRunnerExactMatch, 1.0, &properties);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sssida{sv}))", &matches));
  } else if (name == "Run") {
    const gchar* id = nullptr;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(&s&s)", &id, &action);
    const std::string query = id ? id : "";
    // The reply goes out before the lookup runs, so KRunner is not kept waiting; the action id is
    // not used.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    TSearchOffer offer;
    if (Offer(query, offer) && FActivate) FActivate(offer.Name);
  } else if (name == "Teardown") {
    // Nothing is kept between queries, so teardown has nothing to release.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

}  // namespace vcl::gtk
