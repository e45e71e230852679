#include "platform/gtk/UserFolders.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vcl::gtk {

namespace {

std::string& Problem() {
  static std::string problem;
  return problem;
}

// The private folders made this run, removed when the program ends.
std::vector<std::string>& StandIns() {
  static std::vector<std::string> folders;
  return folders;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

void RemoveStandIns() {
  for (const std::string& folder : StandIns()) nftw(folder.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string Because(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// A fresh private folder: under the runtime folder when it is the user's own, else under /tmp.
// Empty when none can be made.
std::string MakeStandIn() {
  std::string base = "/tmp";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
      access(runtime, W_OK | X_OK) == 0)
    base = runtime;
  std::string folder = base + "/velbrook-folders-XXXXXX";
  if (!mkdtemp(folder.data())) return {};
  if (StandIns().empty()) std::atexit(&RemoveStandIns);
  StandIns().push_back(folder);
  return folder;
}

}  // namespace

std::string UnusableFolderReason(const std::string& path) {
  if (path.empty() || path[0] != '/') return path + ": not an absolute path";
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::string() : Because(path, ENOTDIR);
  // A file on the way reads as ENOTDIR; anything but a missing folder is refused as it is.
  if (errno != ENOENT) return Because(path, errno);
  std::string above = path;
  for (;;) {
    while (above.size() > 1 && above.back() == '/') above.pop_back();
    const size_t slash = above.rfind('/');
    above.resize(slash == 0 ? 1 : slash);
    if (stat(above.c_str(), &st) == 0)
      return access(above.c_str(), W_OK | X_OK) == 0 ? std::string() : Because(path, errno);
    if (errno != ENOENT) return Because(path, errno);
  }
}

std::string StandInForUnusableUserFolders() {
  static const struct {
    const char* Variable;
    const char* UnderHome;  // the default when unset
    const char* StandIn;    // its name in the private folder
    bool WebsiteData;       // the web engine keeps website data under it
  } folders[] = {{"XDG_DATA_HOME", "/.local/share", "data", true},
                 {"XDG_CACHE_HOME", "/.cache", "cache", true},
                 {"XDG_CONFIG_HOME", "/.config", "config", false}};
  const char* home = std::getenv("HOME");
  const std::string homeDir = home ? home : "";
  std::string problem, standIn;
  for (const auto& folder : folders) {
    const char* set = std::getenv(folder.Variable);
    std::string path;
    if (set && *set) {
      path = set;
    } else if (!homeDir.empty() && homeDir[0] == '/') {
      path = homeDir + folder.UnderHome;
    } else {
      continue;  // GLib asks the password database: no cheap answer here
    }
    const std::string why = UnusableFolderReason(path);
    if (why.empty()) continue;
    if (folder.WebsiteData && problem.empty()) problem = why;
    if (standIn.empty()) standIn = MakeStandIn();
    const std::string replacement = standIn + "/" + folder.StandIn;
    if (standIn.empty() || mkdir(replacement.c_str(), 0700) != 0) {
      std::fprintf(stderr, "velbrook: %s, and no private folder can be made in its place: %s\n", why.c_str(),
                   std::strerror(errno));
      continue;
    }
    setenv(folder.Variable, replacement.c_str(), 1);
  }
  Problem() = problem;
  return problem;
}

const std::string& UserFolderProblem() { return Problem(); }

}  // namespace vcl::gtk
