// What the web view hands to the desktop: mail addresses without files to attach, and no more
// than one hand-off a second.
#include <gtest/gtest.h>

#include "platform/gtk/webview/HandOff.h"

using vcl::gtk::THandOffGate;
using vcl::gtk::WithoutMailAttachments;

namespace {

// The expected results: keys named attach or attachment are dropped in any letter case, also when
// percent-encoded or with an encoded NUL inside; a key with no value is dropped too; "attachments"
// is kept; empty fields are dropped; the other fields keep their order.
TEST(HandOff, MailAddressesLoseEveryFieldThatAttachesAFile) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"mailto:a@b.example", "mailto:a@b.example"},
      {"mailto:a@b.example?subject=hi&body=x", "mailto:a@b.example?subject=hi&body=x"},
      {"mailto:a@b.example?attach=/etc/passwd", "mailto:a@b.example"},
      {"mailto:a@b.example?subject=hi&attach=/etc/passwd&body=x", "mailto:a@b.example?subject=hi&body=x"},
      {"mailto:a@b.example?attach=x&subject=hi", "mailto:a@b.example?subject=hi"},
      {"mailto:a@b.example?ATTACHMENT=x&Attach=y&body=z", "mailto:a@b.example?body=z"},
      {"mailto:a@b.example?%61ttach=%2Fetc%2Fpasswd&body=z", "mailto:a@b.example?body=z"},
      {"mailto:a@b.example?attach", "mailto:a@b.example"},
      {"mailto:a@b.example?at%00tach=x&body=z", "mailto:a@b.example?body=z"},
      {"mailto:a@b.example?attachments=x", "mailto:a@b.example?attachments=x"},
      {"mailto:a@b.example?&&subject=hi&", "mailto:a@b.example?subject=hi"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutMailAttachments(c.In), c.Out) << c.In;
}

TEST(HandOff, AtMostOneHandOffPerSecond) {
  THandOffGate gate;
  // Times are in microseconds, starting 5 seconds in.
  const gint64 start = 5 * G_USEC_PER_SEC;
  EXPECT_TRUE(gate.Pass(start));
  EXPECT_FALSE(gate.Pass(start + 200000));
  EXPECT_FALSE(gate.Pass(start + 999999));
  // Exactly one second after the last hand-off let through passes again.
  EXPECT_TRUE(gate.Pass(start + G_USEC_PER_SEC));
  EXPECT_FALSE(gate.Pass(start + G_USEC_PER_SEC + 1));  // counted from the last one let through
  THandOffGate fresh;
  // A fresh gate lets its first hand-off through even at time 0.
  EXPECT_TRUE(fresh.Pass(0));
}

}  // namespace
