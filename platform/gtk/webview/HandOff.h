// What a page may hand to the desktop (a mail address, a window of its own): only on the user's
// gesture, at most once a second, and never with a file to attach. The web-view module decides
// with these; they need no engine, so they are tested on their own.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

namespace vcl::gtk {

// The mailto: address without its attach= and attachment= fields (names compared after
// percent-decoding and without regard to case), which would have the mail program attach a
// local file. A field whose name cannot be decoded is dropped too.
inline std::string WithoutMailAttachments(std::string_view address) {
  const size_t query = address.find('?');
  if (query == std::string_view::npos) return std::string(address);
  std::string kept(address.substr(0, query));
  std::string_view fields = address.substr(query + 1);
  char separator = '?';
  while (true) {
    const size_t end = fields.find('&');
    const std::string_view field = fields.substr(0, end);
    const std::string name(field.substr(0, field.find('=')));
    gchar* decoded = g_uri_unescape_string(name.c_str(), nullptr);
    const bool attachment =
        !decoded || g_ascii_strcasecmp(decoded, "attach") == 0 || g_ascii_strcasecmp(decoded, "attachment") == 0;
    g_free(decoded);
    if (!attachment && !field.empty()) {
      kept += separator;
      kept += field;
      separator = '&';
    }
    if (end == std::string_view::npos) break;
    fields.remove_prefix(end + 1);
  }
  return kept;
}

// Lets one hand-off through per second of monotonic time (microseconds, as GLib counts it).
class THandOffGate {
 public:
  bool Pass(gint64 nowUs) {
    if (FPassed && nowUs - FLastUs < G_USEC_PER_SEC) return false;
    FPassed = true;
    FLastUs = nowUs;
    return true;
  }

 private:
  bool FPassed = false;
  gint64 FLastUs = 0;
};

}  // namespace vcl::gtk
