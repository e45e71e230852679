// The web-view module's own pages and names, as plain functions of their inputs: the page
// shown in place of one that could not be loaded, and a downloaded file's safe name.
#pragma once

#include <string>

namespace velbrook {

// Why a page could not be shown, in the words the error page uses.
enum class TLoadProblem {
  NotFound,     // the site's name cannot be resolved
  NoAnswer,     // refused, unreachable, or the connection closed without an answer
  TimedOut,     // the connection timed out
  Certificate,  // the site's certificate is not valid (the load fails closed)
  TooManyRedirects,
  Stopped,  // the user stopped the load before the page came
  Crashed,  // the web process ended unexpectedly
  Other,
};

// What went wrong with a certificate: the bits of GTlsCertificateFlags.
enum : unsigned {
  kCertUnknownCa = 1 << 0,
  kCertBadIdentity = 1 << 1,
  kCertNotActivated = 1 << 2,
  kCertExpired = 1 << 3,
  kCertRevoked = 1 << 4,
  kCertInsecure = 1 << 5,
  kCertGenericError = 1 << 6,
};

// A short name of the problem (also the page's data-problem attribute).
const char* LoadProblemName(TLoadProblem problem);

// The whole error page (UTF-8 HTML): the problem in Chinese and in a short English line, the
// certificate's problems when there are any, the address tried and a retry button that sends
// the view's retry message (the view then loads the same address again). Every text from
// outside (address, detail) is escaped; the page loads nothing.
std::string LoadErrorPage(TLoadProblem problem, const std::string& address, unsigned certificateFlags,
                          const std::string& detail);

// Text escaped for HTML content and attribute values.
std::string EscapeHtml(const std::string& text);

// A file name from a server made safe to save under: no path separators or control
// characters, no leading dots or spaces, not empty, at most 200 bytes (whole UTF-8 characters).
std::string SafeDownloadName(const std::string& suggested);

}  // namespace velbrook
