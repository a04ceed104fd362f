// The door's command line.
#include "driver/setup/command_line.h"

#include "driver/setup/door_identity.h"
#include "driver/setup/event_log.h"
#include "driver/setup/setup_state.h"
#include "driver/setup/sysop_report.h"
#include "platform/files.h"
#include "platform/process.h"

#include <algorithm>
#include <optional>

#ifndef QRIB_VERSION
#define QRIB_VERSION "unknown"
#endif

namespace door {
namespace {

constexpr std::string_view optionPrefix = "--";
constexpr int usageExitCode = 2;

struct ActionOption {
  std::string_view name;
  CommandAction action;
};
constexpr std::array actionOptions = {
    ActionOption{"--check", CommandAction::check},
    ActionOption{"--watch", CommandAction::watch},
    ActionOption{"--help", CommandAction::help},
    ActionOption{"--version", CommandAction::version},
};

// The width --help keeps to, and the indent of a setting's description.
constexpr std::size_t helpWidth = 78;
constexpr std::string_view helpIndent = "      ";

// Words of text on indented lines of at most helpWidth characters.
void appendWrapped(std::string& out, std::string_view text) {
  std::size_t column = 0;
  while (!text.empty()) {
    const std::size_t blank = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, blank);
    text.remove_prefix(std::min(blank + 1, text.size()));
    if (column > 0 && column + 1 + word.size() > helpWidth) {
      out += '\n';
      column = 0;
    }
    if (column == 0) {
      out += helpIndent;
      column = helpIndent.size();
    } else {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  out += '\n';
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& arguments, CommandLine& line, std::string& error) {
  line = CommandLine{};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || !argument.starts_with(optionPrefix)) {
      line.parameters.push_back(argument);
      continue;
    }
    if (argument == optionPrefix) {
      optionsEnded = true;
      continue;
    }
    bool isAction = false;
    for (const ActionOption& option : actionOptions) {
      if (argument != option.name) continue;
      // --help and --version win over --check; a visit is the weakest.
      if (option.action > line.action) line.action = option.action;
      isAction = true;
    }
    if (isAction) continue;
    const std::string_view name = std::string_view(argument).substr(optionPrefix.size());
    const std::optional<SettingRule> rule = findSetting(name);
    if (!rule) {
      error = "unknown option '" + argument + "'";
      return false;
    }
    if (i + 1 >= arguments.size()) {
      error = "option '" + argument + "' needs a value";
      return false;
    }
    std::string value;
    if (!normalizeSettingValue(*rule, arguments[++i], value)) {
      error = "option '" + argument + "' takes " + (rule->values.empty() ? std::string("a value") : std::string(rule->values)) +
              ", not '" + arguments[i] + "'";
      return false;
    }
    line.settings.emplace_back(rule->name, std::move(value));
  }
  return true;
}

namespace {

// A malformed command line: on standard error, and, for what would have been
// a visit, in the visit log too (the BBS's launch line is where it is wrong,
// and the sysop may never see that standard error). The settings before the
// mistake hold, so the log is the one --dir and --log named.
[[noreturn]] void usageError(CommandLine partial, const std::string& error) {
  const std::string& name = doorIdentity().name;
  const std::string message = name + ": " + error + " (" + name + " --help lists the options)";
  setupState().commandLine = std::move(partial);
  applyCommandLineSettings();
  if (settingGiven("dir")) platform::changeDirectory(platform::resolveDosPath(settingValue("dir")));
  if (setupState().commandLine->action == CommandAction::visit) startVisitLog();
  routeSysopMessages();
  if (sysopMessagesToLog())
    platform::writeStandardError(callerNotice);
  else
    platform::reportToStderr(message + "\n");
  logEvent("usage error: " + logQuoted(error));
  platform::exitProgram(usageExitCode);
}

}  // namespace

const CommandLine& doorCommandLine() {
  if (!setupState().commandLine) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(platform::commandLine(), line, error)) usageError(std::move(line), error);
    setupState().commandLine = std::move(line);
  }
  return *setupState().commandLine;
}

void applyCommandLineSettings() {
  for (const auto& [name, value] : doorCommandLine().settings)
    if (const std::optional<SettingRule> rule = findSetting(name)) putSetting(*rule, value);
}

namespace {

// What every door's paragraph goes on with.
constexpr std::string_view driverSummary =
    "A BBS starts it for one caller with the driver configuration file CONFIG,\n"
    "whose five lines name the BBS type, the directory of the drop file, two\n"
    "unused lines and the locked port rate; or with the drop file itself\n"
    "(--drop), so that one launch line serves every node. BBS types: GAP\n"
    "(DOOR.SYS), DOOR32 (DOOR32.SYS), PCB, SF, RBBS, WC, TRIBBS, WWIV.\n";

// Words on lines of at most helpWidth characters, not indented.
std::string wrapped(std::string_view text) {
  std::string out;
  appendWrapped(out, text);
  std::string plain;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    plain.append(out, at + helpIndent.size(), end + 1 - at - helpIndent.size());
    at = end + 1;
  }
  return plain;
}

void appendSettingHelp(std::string& text, const SettingRule& rule) {
  text += "  --";
  text += rule.name;
  text += ' ';
  text += rule.values.empty() ? std::string_view("VALUE") : rule.values;
  if (const std::string_view value = settingDefault(rule); !value.empty()) {
    text += "  (default ";
    text += value;
    text += ")";
  }
  text += "\n";
  appendWrapped(text, rule.help);
}

}  // namespace

std::string helpText() {
  const std::string& name = doorIdentity().name;
  std::string text = "Usage: " + name + " [--SETTING VALUE]... CONFIG [/L | IRQ]\n"
      "       " + name + " [--SETTING VALUE]... --drop DROPFILE [CONFIG [IRQ]]\n"
      "       " + name + " --check [--SETTING VALUE]... (either of the above)\n"
      "       " + name + " --watch [NODE]\n"
      "       " + name + " --help | --version\n"
      "\n";
  // A summary with line ends is the whole paragraph, as it is.
  const std::string& summary = doorIdentity().summary;
  if (summary.find('\n') != std::string::npos)
    text += summary;
  else if (!summary.empty())
    text += wrapped(summary) + std::string(driverSummary);
  else
    text += driverSummary;
  text +=
      "\n"
      "  CONFIG     the driver configuration file; settings may follow its fifth\n"
      "             line as \"name value\" lines (blank lines and lines beginning\n"
      "             with ; or # are ignored)\n"
      "  /L         a local logon: the door asks the sysop for the caller's name\n"
      "  IRQ        0 to 15, the line's interrupt number (kept for old set-ups)\n"
      "  --check    run the start-up, then print what the door understood as JSON\n"
      "             and stop: no line is opened, nothing is drawn or written\n"
      "  --watch [NODE]\n"
      "             in the door directory, from any terminal: watch the door\n"
      "             running on NODE (without NODE: the only one running, or a\n"
      "             list to choose from) with its status line, live; the keys\n"
      "             act as the sysop's (F6, F7, F9, F10 chat, Home) except Alt+D\n"
      "             and Ctrl+C, which do nothing there; Ctrl+] detaches and\n"
      "             leaves the door running. Only the door's own user (or root)\n"
      "             may watch it\n"
      "  --help     this text\n"
      "  --version  the version\n"
      "\n";
  if (!ownSettingRules().empty()) {
    text += "Settings of " + name + " (--name VALUE on the command line wins over the file):\n";
    for (const SettingRule& rule : ownSettingRules()) appendSettingHelp(text, rule);
    text += "\nSettings of the driver:\n";
  } else {
    text += "Settings (--name VALUE on the command line wins over the file):\n";
  }
  for (const SettingRule& rule : settingRules) appendSettingHelp(text, rule);
  text +=
      "\n"
      "Environment: DOOR_COM1 to DOOR_COM4 name the line behind each COM port (a\n"
      "device path, stdio, fd:N, tcp:HOST:PORT or unix:PATH; when unset, the\n"
      "socket or terminal DOOR32.SYS names, else stdio); DOOR_DRIVE_X maps the\n"
      "DOS drive X: to a directory; COMSPEC or SHELL is the sysop's shell.\n"
      "\n"
      "Exit codes: 0 for every ending of the door's own (setup failures included),\n"
      "255 for Ctrl+C at the sysop's terminal, 2 for a malformed command line, and\n"
      "the DOS error number for a runtime error.\n";
  return text;
}

std::string versionText() {
  const DoorIdentity& identity = doorIdentity();
  return identity.name + " " + (identity.version.empty() ? std::string(QRIB_VERSION) : identity.version) + "\n";
}

void resetCommandLine() { setupState().commandLine.reset(); }

}  // namespace door
