/*
 * Turns the program's arguments into a TCommandLine without opening a display. ParseCommandLine
 * picks the English or Chinese texts by the message language and feeds a copy of the arguments to
 * a GLib option context. It then decides in a fixed order: a parse failure, --help, --version,
 * conflicting or extra names and an undecodable name each return early with Help, Version or Error
 * and their text. Otherwise the result is a Run with the trimmed name and flags. NameFromSelection
 * applies the same trimming to desktop-selected text and adds limits on length and line breaks.
 */
#include "app/CommandLine.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "app/uFmNoBorderCustom.h"

#ifndef VELBROOK_VERSION
// Without a version from the build, --version prints "velbrook 0".
#define VELBROOK_VERSION "0"
#endif

namespace vcl {

namespace {

// One language's texts. Field order matches the initializer order of kEnglish and kChinese, so a
// new field must be added at the same place in both.
struct TMessages {
  const char* Parameter;
  const char* Summary;
  const char* Description;
  const char* Help;
  const char* Version;
  const char* Selection;
  const char* NameAndSelection;
  const char* SeeHelp;
  const char* OneName;
  const char* NotText;
};

constexpr TMessages kEnglish{
    "[NAME]",
    "Looks up the reputation of a Wangwang account. With NAME, the lookup of NAME starts at once;\n"
    "when the program is already running, its window looks NAME up instead.",
    "Website data and cache are kept in $XDG_DATA_HOME/velbrook and $XDG_CACHE_HOME/velbrook.",
    "Show this help and exit",
    "Show the version and exit",
    "Look up the text selected on the desktop (else the clipboard's)",
    "a NAME and --selection cannot both be given",
    "see 'velbrook --help'",
    "only one NAME may be given (put a name with spaces in quotes)",
    "NAME is not valid text in this locale's encoding",
};

constexpr TMessages kChinese{
    "[旺旺名]",
    "查询旺旺账号的信誉。给出旺旺名时立即查询；程序已在运行时，由已打开的窗口查询该名字。",
    "网站数据和缓存保存在 $XDG_DATA_HOME/velbrook 和 $XDG_CACHE_HOME/velbrook。",
    "显示本帮助并退出",
    "显示版本并退出",
    "查询桌面上选中的文字（没有时用剪贴板中的文字）",
    "不能同时给出旺旺名和 --selection",
    "参见 'velbrook --help'",
    "只能给出一个旺旺名（含空格的名字请加引号）",
    "旺旺名不是当前区域编码下的有效文字",
};

// Deleter that lets unique_ptr free the option context on every return path of ParseCommandLine.
struct TOptionContextFree {
  void operator()(GOptionContext* c) const { g_option_context_free(c); }
};

// Builds an Error result. For example, why = text.OneName gives "velbrook: only one NAME may be
// given (...); see 'velbrook --help'" followed by a newline.
TCommandLine Failure(const TMessages& text, const std::string& why) {
  TCommandLine result;
  result.Action = TCommandAction::Error;
  std::string line = "velbrook: " + why + "; " + text.SeeHelp;
  // One line, whatever the parser's message held.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  result.Output = line + "\n";
  return result;
}

// The argument as UTF-8: as it is when it is valid UTF-8, else converted from the locale's
// encoding. Empty optional when neither works.
bool ToUtf8(const std::string& raw, std::string& utf8) {
  if (g_utf8_validate(raw.data(), gssize(raw.size()), nullptr)) {
    utf8 = raw;
    return true;
  }
  gsize written = 0;
  // The explicit length converts the whole argument, and written receives the converted byte
  // count, so the result is taken by length rather than up to the first NUL.
  gchar* converted = g_locale_to_utf8(raw.data(), gssize(raw.size()), nullptr, &written, nullptr);
  if (!converted) return false;
  utf8.assign(converted, written);
  g_free(converted);
  // A converted result holding a NUL byte is refused as well.
  return g_utf8_validate(utf8.data(), gssize(utf8.size()), nullptr) && utf8.find('\0') == std::string::npos;
}

}  // namespace

String NameFromSelection(const String& selected, String& notice) {
  notice.clear();
  const String name = TrimName(selected);
  if (name.empty())
    notice = u"没有选中的文字：请先选中要查询的旺旺名";
  else if (name.size() > MaxSelectedNameLength)
    notice = u"选中的文字太长，不是旺旺名";
  else if (std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 32; }))
    notice = u"选中的文字不止一行，不是旺旺名";
  // A notice always comes with an empty name, and an accepted name always comes with an empty
  // notice.
  return notice.empty() ? name : String();
}

bool UseChineseMessages() {
  const gchar* const* names = g_get_language_names_with_category("LC_MESSAGES");
  // Only the first, most preferred name counts: "zh_CN.UTF-8" or "zh" gives true, and an empty or
  // missing list gives false.
  return names && names[0] && g_str_has_prefix(names[0], "zh");
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  const TMessages& text = UseChineseMessages() ? kChinese : kEnglish;

  gboolean help = FALSE, version = FALSE, selection = FALSE, service = FALSE;
  gchar** rest = nullptr;
  const GOptionEntry entries[] = {
      {"help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &help, text.Help, nullptr},
      {"version", 'v', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &version, text.Version, nullptr},
      {"selection", 's', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &selection, text.Selection, nullptr},
      // What the bus's service file starts.
      {"gapplication-service", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, &service, nullptr, nullptr},
      // Raw bytes: the name is converted here, so that a name that is not text is reported as
      // such rather than as an option-parsing failure.
      {G_OPTION_REMAINING, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_FILENAME_ARRAY, &rest, nullptr, text.Parameter},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  std::unique_ptr<GOptionContext, TOptionContextFree> context(g_option_context_new(nullptr));
  // GLib's built-in help would print and exit inside the parse. It is off so that --help and -h
  // come back through the help flag like any other result.
  g_option_context_set_help_enabled(context.get(), FALSE);
  g_option_context_set_summary(context.get(), text.Summary);
  g_option_context_set_description(context.get(), text.Description);
  g_option_context_add_main_entries(context.get(), entries, nullptr);

  // The parser removes what it reads from a copy of the arguments.
  gchar** argv = g_new0(gchar*, args.size() + 2);
  argv[0] = g_strdup(args.empty() ? "velbrook" : args[0].c_str());
  for (size_t i = 1; i < args.size(); ++i) argv[i] = g_strdup(args[i].c_str());
  GError* error = nullptr;
  // The parser may remove entries from argv and replace the vector; whatever is left is freed with
  // g_strfreev.
  const bool parsed = g_option_context_parse_strv(context.get(), &argv, &error);
  g_strfreev(argv);

  TCommandLine result;
  std::vector<std::string> names;
  // The remaining arguments are collected and freed before the checks, so no return path leaves
  // them allocated.
  for (gchar** p = rest; p && *p; ++p) names.emplace_back(*p);
  g_strfreev(rest);

  // Order matters here: a parse failure wins over --help, and --help wins over --version.
  if (!parsed) {
    result = Failure(text, error && error->message ? error->message : "cannot read the options");
    g_clear_error(&error);
    return result;
  }
  if (help) {
    gchar* usage = g_option_context_get_help(context.get(), TRUE, nullptr);
    result.Action = TCommandAction::Help;
    result.Output = usage;
    g_free(usage);
    return result;
  }
  if (version) {
    result.Action = TCommandAction::Version;
    result.Output = std::string("velbrook ") + VELBROOK_VERSION + "\n";
    return result;
  }
  if (names.size() > 1) return Failure(text, text.OneName);
  if (selection && !names.empty()) return Failure(text, text.NameAndSelection);
  // A service start takes neither a name nor --selection, and it reports either with the same
  // message.
  if (service && (selection || !names.empty())) return Failure(text, text.NameAndSelection);
  result.FromSelection = selection;
  result.Service = service;
  if (names.size() == 1) {
    std::string utf8;
    if (!ToUtf8(names[0], utf8)) return Failure(text, text.NotText);
    // A name of only spaces or control characters trims to empty, which means a Run with nothing
    // to look up.
    result.Name = TrimName(Utf8ToString(utf8));
  }
  return result;
}

}  // namespace vcl
