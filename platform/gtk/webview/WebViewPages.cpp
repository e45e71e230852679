/*
 * Builds the web-view module's own error page and cleans download names suggested by a server, as
 * plain string functions that keep no state. LoadErrorPage takes the fixed Chinese and English
 * words for the problem from WordsFor and adds a certificate list only for the Certificate
 * problem. It passes each outside text through Shortened first and EscapeHtml second, so a cut
 * never splits a UTF-8 character and the limit counts source bytes. SafeDownloadName uses the same
 * continuation-byte test for its own byte limit.
 */
#include "platform/gtk/webview/WebViewPages.h"

#include <cstddef>

namespace velbrook {

namespace {

// The longest piece of an outside text the page shows, in bytes; longer texts end in "…".
constexpr size_t kShownAddressBytes = 2000;
// The byte cap for the detail line, cut by the same rule as the address.
constexpr size_t kShownDetailBytes = 400;
// The byte cap for SafeDownloadName; the header's promise of at most 200 bytes rests on this
// value.
constexpr size_t kNameBytes = 200;

// UTF-8 continuation bytes have the form 10xxxxxx, so a cut placed at one would split a character;
// both cutting loops step back past them.
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// At most limit bytes of text, cut before a whole UTF-8 character.
std::string Shortened(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[limit] exists because size > limit, and stepping back from it stops on the lead byte of
  // the character that would cross the cut. Example: limit 5 on "abcd" followed by a 3-byte
  // character at bytes 4 to 6: text[5] is a continuation byte, so end becomes 4 and "abcd" is
  // kept. The marker is added after the cut, so the result can be three bytes longer than limit.
  size_t end = limit;
  while (end > 0 && IsContinuationByte(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end) + "\xE2\x80\xA6";
}

// The three texts for one problem: the heading, which is also the page title; the body line; and
// the smaller English line.
struct TWords {
  const char* Title;    // Chinese heading
  const char* Chinese;  // what happened, in Chinese
  const char* English;  // the short English line
};

// Other, and any value outside the listed cases, fall through to the general words after the
// switch.
TWords WordsFor(TLoadProblem problem) {
  switch (problem) {
    case TLoadProblem::NotFound:
      return {"找不到网站", "无法找到这个网站的地址。请检查网络连接，稍后再试。",
              "The site's name could not be found."};
    case TLoadProblem::NoAnswer:
      return {"网站没有回应", "网站拒绝了连接或没有回应。请稍后再试。",
              "The site refused the connection or did not answer."};
    case TLoadProblem::TimedOut:
      return {"连接超时", "连接网站的时间太长，已经超时。请稍后再试。", "The connection timed out."};
    case TLoadProblem::Certificate:
      return {"网站的证书无效", "这个网站的安全证书无效，为保护您的信息，页面没有打开。",
              "The site's certificate is not valid; the page was not opened."};
    case TLoadProblem::TooManyRedirects:
      return {"网站重定向次数过多", "网站不停地把页面转到别处，无法打开。", "The site redirected too many times."};
    case TLoadProblem::Stopped:
      return {"已停止加载", "页面加载已被停止。", "Loading was stopped."};
    case TLoadProblem::Crashed:
      return {"页面出错了", "显示网页的进程意外停止。", "The page stopped unexpectedly."};
    case TLoadProblem::Other:
      break;
  }
  return {"无法打开页面", "页面无法打开。请检查网络连接，稍后再试。", "The page could not be loaded."};
}

// Writes one item for each table entry whose bit is set, in the table's order rather than bit
// order, and ignores bits not in the table. When no known bit is set, including flags 0, one
// generic item is written so the list is never empty. Example: flags 0x9 lists the unknown
// authority, then expired.
void AppendCertificateProblems(std::string& out, unsigned flags) {
  static const struct {
    unsigned Flag;
    const char* Chinese;
    const char* English;
  } kProblems[] = {
      {kCertUnknownCa, "证书的签发者不受信任（例如自签名的证书）", "issued by an unknown authority"},
      {kCertBadIdentity, "证书不属于这个网站", "issued for another site"},
      {kCertNotActivated, "证书尚未生效", "not valid yet"},
      {kCertExpired, "证书已过期", "expired"},
      {kCertRevoked, "证书已被吊销", "revoked"},
      {kCertInsecure, "证书使用了不安全的算法", "uses an insecure algorithm"},
      {kCertGenericError, "证书有错误", "invalid"},
  };
  out += "<ul id=\"certificate\">";
  bool any = false;
  for (const auto& p : kProblems) {
    if (!(flags & p.Flag)) continue;
    any = true;
    out += "<li>";
    out += p.Chinese;
    out += " <span class=\"en\">(";
    out += p.English;
    out += ")</span></li>";
  }
  if (!any) out += "<li>证书有错误 <span class=\"en\">(invalid)</span></li>";
  out += "</ul>";
}

}  // namespace

// The names are fixed ASCII, so LoadErrorPage puts them into the data-problem attribute without
// escaping.
const char* LoadProblemName(TLoadProblem problem) {
  switch (problem) {
    case TLoadProblem::NotFound:
      return "not-found";
    case TLoadProblem::NoAnswer:
      return "no-answer";
    case TLoadProblem::TimedOut:
      return "timed-out";
    case TLoadProblem::Certificate:
      return "certificate";
    case TLoadProblem::TooManyRedirects:
      return "too-many-redirects";
    case TLoadProblem::Stopped:
      return "stopped";
    case TLoadProblem::Crashed:
      return "crashed";
    case TLoadProblem::Other:
      break;
  }
  return "other";
}

// Works one byte at a time, escaping the five characters that matter in HTML text and quoted
// attributes. Multi-byte UTF-8 passes through unchanged, since none of its bytes match these
// cases. A NUL byte is replaced by a fixed multi-byte sequence instead of being copied.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\0':
        out += "\xEF\xBF\xBD";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Only address and detail come from outside, and only they are escaped; the words, the problem
// name and the certificate items are fixed literals inserted as they are.
std::string LoadErrorPage(TLoadProblem problem, const std::string& address, unsigned certificateFlags,
                          const std::string& detail) {
  const TWords words = WordsFor(problem);
  std::string page =
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      // Nothing is fetched; the only script is the retry button's message, which can do no
      // more than load this address again.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"
      "<title>";
  page += words.Title;
  page +=
      "</title><style>"
      "body{margin:0;background:#eefdff;color:#234;font:14px sans-serif}"
      ".box{max-width:560px;margin:48px auto;background:#fff;border:1px solid #80dfff}"
      "h1{margin:0;padding:9px 16px;background:#00a6da;color:#fff;font-size:16px}"
      "p,ul{margin:12px 16px}.en{color:#678;font-size:12px}"
      ".addr{word-break:break-all;color:#456;font:12px monospace}"
      "button{margin:4px 16px 18px;padding:6px 28px;background:#0a8fc0;color:#fff;"
      "border:1px solid #07729a;border-radius:2px;font-size:14px;cursor:pointer}"
      "</style></head><body><div class=\"box\" id=\"problem\" data-problem=\"";
  page += LoadProblemName(problem);
  page += "\"><h1>";
  page += words.Title;
  page += "</h1><p>";
  page += words.Chinese;
  page += "</p><p class=\"en\">";
  page += words.English;
  page += "</p>";
  // certificateFlags is ignored for every other problem.
  if (problem == TLoadProblem::Certificate) AppendCertificateProblems(page, certificateFlags);
  // An empty detail leaves out the whole paragraph, including its detail id.
  if (!detail.empty()) {
    page += "<p class=\"en\" id=\"detail\">";
    // The text is cut before it is escaped, so the escaped output may be longer than
    // kShownDetailBytes.
    page += EscapeHtml(Shortened(detail, kShownDetailBytes));
    page += "</p>";
  }
  page += "<p class=\"addr\">地址 (address): <span id=\"address\">";
  page += EscapeHtml(Shortened(address, kShownAddressBytes));
  page +=
      "</span></p>"
      "<button id=\"retry\" autofocus "
      "onclick=\"window.webkit.messageHandlers.velbrookRetry.postMessage(0)\">重试</button>"
      "</div></body></html>";
  return page;
}

std::string SafeDownloadName(const std::string& suggested) {
  // Only the last path component counts, whichever separator the server used.
  size_t start = suggested.find_last_of("/\\");
  std::string name = start == std::string::npos ? suggested : suggested.substr(start + 1);
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    out += c;
  }
  // npos here means every remaining byte was a dot or a space, so the name becomes empty.
  size_t first = out.find_first_not_of(". ");
  out = first == std::string::npos ? std::string() : out.substr(first);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  if (out.size() > kNameBytes) {
    // This uses the same boundary rule as Shortened but adds no marker, so the result stays within
    // kNameBytes.
    size_t end = kNameBytes;
    while (end > 0 && IsContinuationByte(static_cast<unsigned char>(out[end]))) --end;
    out.resize(end);
  }
  // Reached for empty input, for a name that ended in a separator, and for a name made only of
  // dots, spaces and control bytes.
  if (out.empty()) out = "download";
  return out;
}

}  // namespace velbrook
