// The user's folders checked at start-up: which ones the sandbox could not bind, and the private
// folders put in their place for the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/gtk/UserFolders.h"

namespace fs = std::filesystem;
using vcl::gtk::StandInForUnusableUserFolders;
using vcl::gtk::UnusableFolderReason;

namespace {

// The tests setenv process-wide variables, so each test saves them first and restores them
// afterwards, and works inside its own temporary root.
class UserFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name into the array, so it must be a writable buffer rather than a
    // literal.
    char pattern[] = "/tmp/velbrook-user-folders-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // nullopt records an unset variable, so TearDown unsets it instead of setting it to empty.
      Saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : Saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    fs::remove_all(Root);
  }
  std::string Folder(const std::string& name) {
    fs::create_directories(Root / name);
    return Root / name;
  }
  std::string File(const std::string& name) {
    std::ofstream(Root / name) << "not a folder";
    return Root / name;
  }
  // "(unset)" lets comparisons tell an unset variable from an empty one.
  static std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
  }

  static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                                               "XDG_RUNTIME_DIR"};
  fs::path Root;
  std::map<std::string, std::optional<std::string>> Saved;
};

// Expected: an existing folder, or a missing path under one, is usable; a file, a path through a
// file, a relative path and the empty string are not.
TEST_F(UserFolders, AFolderOrOneThatCanBeMadeIsUsableAFileOnTheWayIsNot) {
  const std::string folder = Folder("folder"), file = File("file");
  const struct {
    std::string Path;
    bool Usable;
  } cases[] = {
      {folder, true}, {folder + "/", true},        {folder + "/missing/deeper", true}, {Root / "missing", true},
      {file, false},  {file + "/velbrook", false}, {file + "/missing/deeper", false},  {"relative/folder", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const std::string why = UnusableFolderReason(c.Path);
    EXPECT_EQ(why.empty(), c.Usable) << c.Path << ": " << why;
    if (!c.Usable) {
      // The reason must name the path it rejects.
      EXPECT_NE(why.find(c.Path), std::string::npos) << why;
    }
  }
}

TEST_F(UserFolders, OnlyUnusableOnesArePointedAtAPrivateFolderThatGoesAtExit) {
  const std::string runtime = Folder("runtime"), cache = Folder("cache"), data = File("data");
  // XDG_CONFIG_HOME is unset below, so its default under HOME is checked, and a file sits there.
  std::ofstream(Folder("home") + "/.config") << "a file where the default configuration folder goes";
  for (const bool runtimeUsable : {true, false}) {
    SCOPED_TRACE(runtimeUsable ? "under the runtime folder" : "under /tmp");
    setenv("XDG_RUNTIME_DIR", runtimeUsable ? runtime.c_str() : data.c_str(), 1);
    setenv("HOME", (Root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The run: a stand-in with something written into it, then a normal end.
      close(pipeEnds[0]);
      const std::string why = StandInForUnusableUserFolders();
      const std::string report =
          why + "\n" + Env("XDG_DATA_HOME") + "\n" + Env("XDG_CACHE_HOME") + "\n" + Env("XDG_CONFIG_HOME") + "\n";
      std::ofstream(Env("XDG_DATA_HOME") + "/written") << "x";
      if (write(pipeEnds[1], report.data(), report.size()) != ssize_t(report.size())) _exit(2);
      close(pipeEnds[1]);
      // std::exit runs the exit-time handlers, unlike the _exit above, whose status 2 fails the
      // check below.
      std::exit(0);
    }
    // The parent closes its write end, or read would never see end of file.
    close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;

    // The report's lines are the reason, then the data, cache and config variables as the child
    // saw them.
    std::istringstream lines(report);
    std::string why, dataNow, cacheNow, configNow;
    std::getline(lines, why) && std::getline(lines, dataNow) && std::getline(lines, cacheNow) &&
        std::getline(lines, configNow);
    EXPECT_NE(why.find(data), std::string::npos) << why;
    EXPECT_EQ(cacheNow, cache) << "a usable folder stays";
    const fs::path standIn = fs::path(dataNow).parent_path();
    EXPECT_EQ(standIn.parent_path(), runtimeUsable ? fs::path(runtime) : fs::path("/tmp")) << dataNow;
    // rfind at position 0 tests that the name starts with the prefix.
    EXPECT_EQ(standIn.filename().string().rfind("velbrook-folders-", 0), 0u) << dataNow;
    EXPECT_EQ(fs::path(configNow).parent_path(), standIn) << "the default under $HOME is a file too";
    EXPECT_FALSE(fs::exists(standIn)) << standIn << " is removed when the program ends";
  }
}

// Every folder is usable (the missing cache one can be made), so nothing may change: empty reason,
// variables untouched, config left unset and no private folder made.
TEST_F(UserFolders, UsableFoldersCostNothing) {
  setenv("XDG_RUNTIME_DIR", Folder("runtime").c_str(), 1);
  setenv("HOME", Folder("home").c_str(), 1);
  setenv("XDG_DATA_HOME", Folder("data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (Root / "cache-not-yet-made").c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(StandInForUnusableUserFolders(), "");
  EXPECT_EQ(Env("XDG_DATA_HOME"), Root / "data");
  EXPECT_EQ(Env("XDG_CACHE_HOME"), Root / "cache-not-yet-made");
  EXPECT_EQ(Env("XDG_CONFIG_HOME"), "(unset)");
  EXPECT_TRUE(fs::is_empty(Root / "runtime")) << "no private folder made";
}

}  // namespace
