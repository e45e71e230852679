// The command line, and what another launch's request does to the running window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "app/uFmNoBorderCustom.h"
#include "platform/Windows.h"
#include "tests/support/LookupWindowFixture.h"

using namespace vcl;

namespace {

// Runs with the message language set by environment, restored afterwards.
class CommandLine : public ::testing::Test {
 protected:
  // Saves each of the four locale variables, or their absence as nullopt, then unsets them and
  // sets only LANG to C.UTF-8, so every test starts from the same message language whatever the
  // machine had set.
  void SetUp() override {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(var);
      FSaved.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(var);
    }
    setenv("LANG", "C.UTF-8", 1);
  }
  // Puts back each saved value and unsets each variable that was absent before, so setenv calls
  // made inside a test, as in the Chinese help test, do not carry over into later tests.
  void TearDown() override {
    for (auto& [var, value] : FSaved) {
      if (value)
        setenv(var, value->c_str(), 1);
      else
        unsetenv(var);
    }
  }

 private:
  // Each pair holds a string-literal variable name, whose pointer stays valid for the test's life,
  // and its earlier value; nullopt means the variable was not set.
  std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

TEST_F(CommandLine, NamesAreTrimmedAsTheNameBoxTrims) {
  const struct {
    std::vector<std::string> args;
    String name;
  } cases[] = {
      {{"velbrook"}, u""},
      {{"velbrook", ""}, u""},
      {{"velbrook", " \t\r\n "}, u""},
      {{"velbrook", "  卖家 小王\t"}, u"卖家 小王"},
      {{"velbrook", "\x01name\x1f"}, u"name"},
      // After "--" a name may start with a hyphen.
      {{"velbrook", "--", "-dash"}, u"-dash"},
      {{"velbrook", "--", "--help"}, u"--help"},
      // A lone hyphen is not an option.
      {{"velbrook", "-"}, u"-"},
      // Characters that mean something in addresses and markup stay as they are.
      {{"velbrook", "a#b&c=d <x> '\"%20"}, u"a#b&c=d <x> '\"%20"},
  };
  // Every case must parse as Run with exit status 0; the last argument is streamed so that a
  // failing case names itself, which for the bare program name is just "velbrook".
  for (const auto& c : cases) {
    const TCommandLine command = ParseCommandLine(c.args);
    EXPECT_EQ(command.Action, TCommandAction::Run) << c.args.back();
    EXPECT_EQ(command.Name, c.name) << c.args.back();
    EXPECT_EQ(command.ExitStatus(), 0);
  }
}

TEST_F(CommandLine, HelpAndVersionWhereverTheyStand) {
  const struct {
    std::vector<std::string> args;
    TCommandAction action;
  } cases[] = {
      {{"velbrook", "--help"}, TCommandAction::Help},         {{"velbrook", "-h"}, TCommandAction::Help},
      {{"velbrook", "name", "--help"}, TCommandAction::Help}, {{"velbrook", "--version"}, TCommandAction::Version},
      {{"velbrook", "-v"}, TCommandAction::Version},          {{"velbrook", "name", "-v"}, TCommandAction::Version},
  };
  for (const auto& c : cases) {
    const TCommandLine command = ParseCommandLine(c.args);
    EXPECT_EQ(command.Action, c.action) << c.args.back();
    EXPECT_EQ(command.ExitStatus(), 0);
  }
  const std::string help = ParseCommandLine({"velbrook", "--help"}).Output;
  EXPECT_NE(help.find("velbrook [OPTION"), std::string::npos) << help;
  EXPECT_NE(help.find("--version"), std::string::npos) << help;
  // The version is the newest release the software-centre entry announces.
  std::ifstream metainfo(VELBROOK_SOURCE_DIR "/data/com.velbrook.Velbrook.metainfo.xml");
  // Reads the whole metainfo file into one string through stream-buffer iterators.
  const std::string entry((std::istreambuf_iterator<char>(metainfo)), std::istreambuf_iterator<char>());
  // find returns the first release element, so the check takes the first listed release as the
  // newest.
  const size_t release = entry.find("<release version=\"");
  ASSERT_NE(release, std::string::npos);
  // from points just past the opening quote; the substring runs up to the next quote, so it holds
  // the version text alone without either quote.
  const size_t from = release + std::string_view("<release version=\"").size();
  const std::string newest = entry.substr(from, entry.find('"', from) - from);
  EXPECT_EQ(ParseCommandLine({"velbrook", "--version"}).Output, "velbrook " + newest + "\n");
}

TEST_F(CommandLine, MistakesGiveOneLineAndStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"velbrook", "--bogus"}, "--bogus"},
      {{"velbrook", "name", "--bogus"}, "--bogus"},
      {{"velbrook", "-dash"}, "-dash"},
      {{"velbrook", "one", "two"}, "only one NAME"},
      {{"velbrook", "bad\xff\xfe"}, "not valid text"},
      {{"velbrook", "\xe5\x8d"}, "not valid text"},  // a character cut short
      {{"velbrook", "--selection", "name"}, "--selection"},
      {{"velbrook", "name", "-s"}, "--selection"},
  };
  for (const auto& c : cases) {
    const TCommandLine command = ParseCommandLine(c.args);
    ASSERT_EQ(command.Action, TCommandAction::Error) << c.args.back();
    EXPECT_EQ(command.ExitStatus(), 2);
    EXPECT_NE(command.Output.find(c.says), std::string::npos) << command.Output;
    // The first newline must be the last character: the message is exactly one line and ends with
    // a newline.
    EXPECT_EQ(command.Output.find('\n'), command.Output.size() - 1) << "one line: " << command.Output;
    // rfind starting at position 0 can only match at the very start, so this is a prefix test.
    EXPECT_EQ(command.Output.rfind("velbrook: ", 0), 0u) << command.Output;
  }
}

TEST_F(CommandLine, LongNamesAreKeptWhole) {
  const std::string name(100000, 'x');
  // Trailing spaces are trimmed but all 100000 characters stay: unlike a selection, a name given
  // on the command line has no length limit here.
  const TCommandLine command = ParseCommandLine({"velbrook", name + "  "});
  EXPECT_EQ(command.Action, TCommandAction::Run);
  EXPECT_EQ(command.Name.size(), 100000u);
}

TEST_F(CommandLine, TheSelectionGivesANameOnlyWhenItLooksLikeOne) {
  for (const char* option : {"--selection", "-s"}) {
    // Either spelling alone gives Run with FromSelection set and Name empty.
    const TCommandLine command = ParseCommandLine({"velbrook", option});
    EXPECT_EQ(command.Action, TCommandAction::Run);
    EXPECT_TRUE(command.FromSelection);
    EXPECT_TRUE(command.Name.empty());
  }
  EXPECT_FALSE(ParseCommandLine({"velbrook", "name"}).FromSelection);

  // Exactly MaxSelectedNameLength characters is still accepted, even with whitespace around it;
  // one character more gives an empty name and a notice.
  const String longest(MaxSelectedNameLength, u'名');
  const struct {
    String selected;
    String name;
    bool notice;
  } cases[] = {
      {u"  卖家 小王\n", u"卖家 小王", false},
      {u"\t" + longest + u"  ", longest, false},
      {longest + u"x", u"", true},
      {u"", u"", true},
      {u" \r\n\t ", u"", true},
      {u"first line\nsecond line", u"", true},
      {u"a#b&c=d %20", u"a#b&c=d %20", false},
  };
  for (const auto& c : cases) {
    // notice starts non-empty so that the cases expecting no notice prove NameFromSelection clears
    // it rather than leaving it as it was.
    String notice = u"stale";
    EXPECT_EQ(NameFromSelection(c.selected, notice), c.name) << StringToUtf8(c.selected);
    EXPECT_EQ(!notice.empty(), c.notice) << StringToUtf8(c.selected);
  }
}

TEST_F(CommandLine, HelpIsChineseInAChineseLocale) {
  setenv("LANGUAGE", "zh_CN", 1);
  EXPECT_TRUE(UseChineseMessages());
  EXPECT_NE(ParseCommandLine({"velbrook", "--help"}).Output.find("旺旺名"), std::string::npos);
  // With en_US listed before zh_CN the first language wins, so the messages stay English.
  setenv("LANGUAGE", "en_US:zh_CN", 1);
  EXPECT_FALSE(UseChineseMessages());
  EXPECT_EQ(ParseCommandLine({"velbrook", "--help"}).Output.find("旺旺名"), std::string::npos);
}

// ---------------------------------------------------------------- another launch's request

class LaterLaunch : public LookupWindowFixture {
 protected:
  // The global window pointer must be set before Start so that ActivateLookupWindow finds the
  // form; TearDown clears it first, so no later test sees a pointer to a destroyed form.
  void SetUp() override {
    LookupWindowFixture::SetUp();
    FmNoBorderCustom = form;
    Start();
  }

  void TearDown() override {
    FmNoBorderCustom = nullptr;
    LookupWindowFixture::TearDown();
  }
};

TEST_F(LaterLaunch, ANameIsLookedUpAsEnterWould) {
  // The name is trimmed, then UTF-8 percent-encoded into the address fragment with its inner space
  // as %20, just as Enter in the name box would do.
  ActivateLookupWindow(u"  卖家 小王 ");
  hl->RunToIdle();
  ASSERT_EQ(Navigations(),
            std::vector<String>{SiteAddress + u"/g/x/#username=%E5%8D%96%E5%AE%B6%20%E5%B0%8F%E7%8E%8B"});
  EXPECT_TRUE(form->Zoomed());
  EXPECT_TRUE(hl->MessageBoxes.empty());

  // A second one while browsing: the same window looks the new name up.
  ActivateLookupWindow(u"second");
  hl->RunToIdle();
  EXPECT_EQ(Navigations().back(), SiteAddress + u"/g/x/#username=second");
  EXPECT_TRUE(form->Zoomed());
}

TEST_F(LaterLaunch, NoNameOnlyBringsTheWindowBack) {
  form->MinimizeWindow();
  hl->RunToIdle();
  ASSERT_EQ(win->State, TNativeState::Minimized);
  // Both an empty and a whitespace-only name count as no name: the minimised window comes back to
  // normal with no navigation and no prompt.
  for (const String& name : {String(), String(u" \t ")}) {
    ActivateLookupWindow(name);
    hl->RunToIdle();
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_EQ(win->State, TNativeState::Normal);
    EXPECT_TRUE(win->Visible);
    EXPECT_TRUE(Navigations().empty());
    EXPECT_TRUE(hl->MessageBoxes.empty()) << "no empty-name message for a launch without a name";
  }
}

TEST_F(LaterLaunch, ABrowsingWindowComesBackMaximized) {
  ActivateLookupWindow(u"name");
  hl->RunToIdle();
  form->MinimizeWindow();
  hl->RunToIdle();
  // A nameless request after minimising a browsing window brings it back maximised, which the
  // restore button showing in place of maximise confirms.
  ActivateLookupWindow(String());
  hl->RunToIdle();
  EXPECT_TRUE(form->Zoomed());
  EXPECT_TRUE(form->btnRestore->Visible());
  EXPECT_FALSE(form->btnMaximize->Visible());
}

TEST_F(LaterLaunch, ANoticeIsShownInsteadOfALookup) {
  form->MinimizeWindow();
  hl->RunToIdle();
  // The second argument is a notice: it is shown in one message box and the name is not looked up,
  // yet the window is still restored.
  ActivateLookupWindow(u"name", u"选中的文字太长，不是旺旺名");
  hl->RunToIdle();
  EXPECT_EQ(win->State, TNativeState::Normal);
  EXPECT_TRUE(Navigations().empty());
  ASSERT_EQ(hl->MessageBoxes.size(), 1u);
  EXPECT_EQ(hl->MessageBoxes[0].Text, u"选中的文字太长，不是旺旺名");
}

TEST_F(LaterLaunch, NothingHappensBeforeTheWindowExists) {
  // With no window registered the request is dropped, so nothing navigates.
  FmNoBorderCustom = nullptr;
  ActivateLookupWindow(u"name");
  hl->RunToIdle();
  EXPECT_TRUE(Navigations().empty());
}

}  // namespace
