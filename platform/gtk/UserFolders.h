// The user's data, cache and configuration folders, checked at start-up before GLib or GTK first
// read them (GLib keeps what it read for the whole run). The web engine's sandbox binds folders
// under each of them and cannot start when one is a file: such a folder is replaced, for this
// process and its children, by a private one, so that the pages still run in the sandbox.
#pragma once

#include <string>

namespace vcl::gtk {

// Why path cannot serve as one of the user's folders (empty when it can): it is an absolute path
// to a folder, or to nothing yet where the nearest existing folder above it lets one be made.
// Only stat() and access() calls.
std::string UnusableFolderReason(const std::string& path);

// For each of XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME (its default under $HOME when
// unset) that names no usable folder, points the variable at a folder of its own inside a fresh
// private folder (mode 0700) under $XDG_RUNTIME_DIR, else under /tmp, which is removed when the
// program ends. Call first thing at start-up, before anything of GLib or GTK runs. Returns why
// the website data cannot be kept in the user's data or cache folder this run (empty: it can);
// UserFolderProblem() answers the same afterwards.
std::string StandInForUnusableUserFolders();

// What the last StandInForUnusableUserFolders() returned.
const std::string& UserFolderProblem();

}  // namespace vcl::gtk
