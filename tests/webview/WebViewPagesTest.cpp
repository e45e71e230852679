// The web-view module's own error page and download names, as plain functions.
#include <gtest/gtest.h>

#include "platform/gtk/webview/WebViewPages.h"

using namespace velbrook;

namespace {

// Counts every match of part in text, overlapping ones included, because each search starts again
// one byte after the last match began; for example, "aaa" holds "aa" twice.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whatever the address and the engine's message hold, they stay text: no markup of theirs
// reaches the page, and the page keeps exactly one script, the retry button's.
TEST(LoadErrorPage, OutsideTextsAreEscapedAndThePageKeepsItsOneScript) {
  // The address combines a span-closing tag, a script, an image with an error handler, and a
  // quote, an apostrophe and an ampersand, so every escaping rule is tested in one page.
  const std::string hostile = "http://x/#username=</span><script>alert(1)</script><img src=x onerror=alert(2)>\"'&";
  const std::string page = LoadErrorPage(TLoadProblem::NoAnswer, hostile, 0, "<b onclick='x'>boom</b>");
  EXPECT_EQ(Count(page, "<script"), 0u);
  EXPECT_EQ(Count(page, "<img"), 0u);
  EXPECT_EQ(Count(page, "<b "), 0u);
  // Attribute quotes from outside are escaped, so only our own button's handler is one.
  EXPECT_EQ(Count(page, "onclick=\""), 1u);
  // The text onerror=alert survives once because only the brackets and quotes around it are
  // escaped; the zero counts above show it no longer opens a tag.
  EXPECT_EQ(Count(page, "onerror=alert"), 1u) << "kept as text inside the escaped tag";
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&quot;&#39;&amp;"), std::string::npos);
  // The page must carry a content policy that denies every source by default.
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(page.find(">重试</button>"), std::string::npos);
}

TEST(LoadErrorPage, SaysWhatFailedInChineseAndEnglishAndNamesCertificateProblems) {
  const struct {
    TLoadProblem problem;
    const char* chinese;
    const char* english;
  } cases[] = {
      {TLoadProblem::NotFound, "找不到网站", "could not be found"},
      {TLoadProblem::NoAnswer, "没有回应", "refused the connection or did not answer"},
      {TLoadProblem::TimedOut, "连接超时", "timed out"},
      {TLoadProblem::TooManyRedirects, "重定向", "redirected too many times"},
      {TLoadProblem::Stopped, "已停止加载", "stopped"},
      {TLoadProblem::Crashed, "页面出错了", "stopped unexpectedly"},
      {TLoadProblem::Other, "无法打开页面", "could not be loaded"},
  };
  // Each ordinary problem must be named in both languages and must have no certificate section;
  // the problem's name is printed only when an expectation fails.
  for (const auto& c : cases) {
    const std::string page = LoadErrorPage(c.problem, "http://a/", 0, "");
    EXPECT_NE(page.find(c.chinese), std::string::npos) << LoadProblemName(c.problem);
    EXPECT_NE(page.find(c.english), std::string::npos) << LoadProblemName(c.problem);
    EXPECT_EQ(page.find("id=\"certificate\""), std::string::npos);
  }
  // Certificate flags combine as a bit mask: with unknown authority and expired both set, both are
  // named, and a flag that is not set, such as revoked, is not.
  const std::string cert = LoadErrorPage(TLoadProblem::Certificate, "https://a/", kCertUnknownCa | kCertExpired, "");
  EXPECT_NE(cert.find("unknown authority"), std::string::npos);
  EXPECT_NE(cert.find("已过期"), std::string::npos);
  EXPECT_EQ(cert.find("revoked"), std::string::npos);
  // No flags still names a problem.
  EXPECT_NE(LoadErrorPage(TLoadProblem::Certificate, "https://a/", 0, "").find("<li>"), std::string::npos);
}

// 50000 three-byte characters make about 150000 bytes of address, yet the page must stay under
// 8000 bytes, so the address is cut and ends in an ellipsis (E2 80 A6 in UTF-8) just before its
// closing span.
TEST(LoadErrorPage, AVeryLongAddressIsShortenedOnWholeCharacters) {
  std::string address = "http://a/#username=";
  for (int i = 0; i < 50000; ++i) address += "卖";
  const std::string page = LoadErrorPage(TLoadProblem::Other, address, 0, "");
  EXPECT_LT(page.size(), 8000u);
  const size_t at = page.find("\xE2\x80\xA6</span>");
  ASSERT_NE(at, std::string::npos);
  // The character before the ellipsis is whole: 卖 is E5 8D 96.
  EXPECT_EQ(page.substr(at - 3, 3), "卖");
}

// Directory parts are dropped with either kind of slash, leading and trailing dots and spaces are
// trimmed, control characters are removed, and a name left empty becomes "download".
TEST(SafeDownloadName, KeepsOnlyASafeLastComponent) {
  const struct {
    const char* suggested;
    const char* safe;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {".bashrc", "bashrc"},
      {"...  .hidden", "hidden"},
      {"dir/", "download"},
      {"", "download"},
      {"..", "download"},
      {"a\nb\tc\x7f.txt", "abc.txt"},
      {"trailing. . ", "trailing"},
      {"报告 2024.xlsx", "报告 2024.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeDownloadName(c.suggested), c.safe) << c.suggested;
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "名";  // 300 bytes
  // Every character here is three bytes, so a result length that is a multiple of three shows that
  // the cut down to 200 bytes split no character.
  const std::string cut = SafeDownloadName(longName);
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.size() % 3, 0u) << "cut on a whole character";
}

}  // namespace
