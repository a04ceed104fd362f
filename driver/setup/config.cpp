// The driver configuration file: five lines, BBS type, drop-file directory,
// two lines not used, and the locked port rate (0: not locked).
#include "driver/setup/config.h"
#include "driver/setup/door_identity.h"

#include "driver/core/supervision_hooks.h"
#include "driver/setup/caller_record.h"
#include "driver/setup/command_line.h"
#include "driver/setup/drop_file.h"
#include "driver/setup/drop_readers.h"
#include "driver/setup/local_logon.h"
#include "driver/setup/settings.h"
#include "driver/setup/setup_failure.h"
#include "driver/setup/setup_state.h"
#include "driver/setup/strings.h"
#include "driver/setup/sysop_report.h"
#include "driver/setup/text_file.h"
#include "platform/files.h"
#include "platform/process.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace door {
namespace {

enum class BbsType { gap, pcb, sf, rbbs, wc, tribbs, wwiv, door32 };

struct BbsTypeName {
  std::string_view name;
  BbsType type;
};

// Compared in this order, exactly, after upperCase (no blanks removed).
constexpr std::array bbsTypes = {
    BbsTypeName{"GAP", BbsType::gap},   BbsTypeName{"PCB", BbsType::pcb},       BbsTypeName{"SF", BbsType::sf},
    BbsTypeName{"RBBS", BbsType::rbbs}, BbsTypeName{"WC", BbsType::wc},         BbsTypeName{"TRIBBS", BbsType::tribbs},
    BbsTypeName{"WWIV", BbsType::wwiv}, BbsTypeName{"DOOR32", BbsType::door32},
};

void readDropFile(BbsType type) {
  switch (type) {
    case BbsType::gap: readDoorSys(); break;
    case BbsType::pcb: readPcboardSys(); break;
    case BbsType::sf: readSfdoorsDat(); break;
    case BbsType::rbbs: readDorinfoDef(); break;
    case BbsType::wc: readCallinfoBbs(); break;
    case BbsType::tribbs: readTribbsSys(); break;
    case BbsType::wwiv: readChainTxt(); break;
    case BbsType::door32: readDoor32Sys(); break;
  }
}

// The line after the message of a command line that names no configuration.

// The first line that may hold a setting.
constexpr int firstSettingLine = 6;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line after the fifth: blank, a remark (";" or "#"), or "name value".
// Returns the setup failure's message for a line that is none of these
// (empty when the line was taken), so that the file is closed before it.
std::string readSettingLine(std::string_view text, int lineNumber, const std::string& configName) {
  const std::string_view line = trimmed(text);
  if (line.empty() || line.front() == ';' || line.front() == '#') return {};
  std::size_t nameEnd = 0;
  while (nameEnd < line.size() && !isBlank(line[nameEnd])) ++nameEnd;
  const std::string_view name = line.substr(0, nameEnd);
  const std::string_view value = trimmed(line.substr(nameEnd));
  const std::string where = "' in line " + std::to_string(lineNumber) + " of configuration file '" + configName + "'!";
  const std::optional<SettingRule> rule = findSetting(name);
  if (!rule) return std::string(messageMark) + " ERROR: Unknown setting '" + std::string(name) + where;
  std::string normalized;
  if (!normalizeSettingValue(*rule, value, normalized)) {
    const std::string_view takes = rule->values.empty() ? std::string_view("a value") : rule->values;
    return std::string(messageMark) + " ERROR: Setting '" + std::string(rule->name) + "' takes " + std::string(takes) +
           ", not '" + std::string(value) + where;
  }
  putSetting(*rule, std::move(normalized));
  return {};
}

// The separator the readers' file names follow: "\\" for a directory written
// the DOS way (a backslash or a drive letter), "/" for one written the Linux
// way, so that messages name the path as the sysop wrote it.
char directorySeparator(std::string_view directory) {
  const bool dos = directory.empty() || directory.find('\\') != std::string_view::npos || (directory.size() >= 2 && directory[1] == ':');
  return dos ? '\\' : '/';
}

// A drop file named by its path: its name (any letter case) gives the type.
struct DropFileName {
  std::string_view name;
  BbsType type;
};
constexpr std::array dropFileNames = {
    DropFileName{"DOOR.SYS", BbsType::gap},       DropFileName{"DOOR32.SYS", BbsType::door32},
    DropFileName{"PCBOARD.SYS", BbsType::pcb},    DropFileName{"SFDOORS.DAT", BbsType::sf},
    DropFileName{"CALLINFO.BBS", BbsType::wc},    DropFileName{"TRIBBS.SYS", BbsType::tribbs},
    DropFileName{"CHAIN.TXT", BbsType::wwiv},
};

// DORINFOn.DEF for any node n: the BBS names the file after the node.
bool isDorinfoName(std::string_view upperName) {
  constexpr std::string_view prefix = "DORINFO";
  constexpr std::string_view suffix = ".DEF";
  if (!upperName.starts_with(prefix) || !upperName.ends_with(suffix)) return false;
  const std::string_view node = upperName.substr(prefix.size(), upperName.size() - prefix.size() - suffix.size());
  if (node.empty()) return false;
  for (char c : node)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// The drop file the "drop" setting names. Its directory becomes
// dropFileDir, so that what the readers find beside it (PCBoard's USERS)
// is found there too; a bare name is in the current directory.
void readNamedDropFile(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  caller().dropFileDir = separator == std::string::npos ? std::string("./") : path.substr(0, separator + 1);
  if (caller().dropFileDir.size() > maxStringLength) caller().dropFileDir.resize(maxStringLength);
  const std::string upperName = upperCase(name);
  if (isDorinfoName(upperName)) {
    readDorinfoDefNamed(upperName);
    return;
  }
  for (const DropFileName& entry : dropFileNames) {
    if (entry.name != upperName) continue;
    readDropFile(entry.type);
    return;
  }
  setupFailure({messageMark, " ERROR: Drop file '", path,
                "' is none of DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT, "
                "TRIBBS.SYS, PCBOARD.SYS!"});
}

void reportLockedRate() {
  if (caller().lockedRate == 0) return;
  // The local screen is cleared when the visit starts, so the sysop finds
  // this on standard error too.
  const std::string message = std::string(messageMark) + " Serial port locked at: " + std::to_string(caller().lockedRate);
  writeLocal(message + "\r\n");
  platform::reportToStderr(message + "\n");
}

// The command line gives the setting.
bool onCommandLine(std::string_view name) {
  for (const auto& [given, value] : doorCommandLine().settings)
    if (given == name) return true;
  return false;
}

bool dropOnCommandLine() { return onCommandLine("drop"); }

// The directory the door was started in, and whether it has left it for
// the "dir" setting's.

bool isAbsolutePath(std::string_view path) {
  return path.starts_with('/') || path.starts_with('\\') || (path.size() >= 2 && path[1] == ':');
}

// A path the command line gave, as the sysop meant it: from the directory
// the door was started in.
std::string fromStartDirectory(const std::string& path) {
  if (!setupState().directoryChanged || isAbsolutePath(path)) return path;
  return setupState().startDirectory + "/" + path;
}

// Makes the "dir" setting's directory the door's; a relative one is taken
// from the directory the door was started in (the current one still).
void enterDoorDirectory() {
  const std::string& dir = settingValue("dir");
  if (platform::changeDirectory(platform::resolveDosPath(dir)) != 0) {
    if (!platform::lastFailureWasMissingFile())
      setupFailure({messageMark, " ERROR: The door's directory '", dir, "' cannot be entered: ",
                    platform::lastFileFailure().reason});
    setupFailure({messageMark, " ERROR: Unable to enter the door's directory '", dir, "'!", driveHint(dir)});
  }
  setupState().directoryChanged = true;
}

}  // namespace

bool localLogonRequested() {
  const std::vector<std::string>& parameters = doorCommandLine().parameters;
  return parameters.size() >= 2 && upperCase(parameters[1]) == "/L";
}

void readDriverConfig() {
  const std::vector<std::string>& parameters = doorCommandLine().parameters;
  // The command line's settings hold from the start (a failure to read the
  // configuration file is logged where --log says), and again over the file's.
  applyCommandLineSettings();
  setupState().startDirectory = platform::currentDirectory();
  setupState().directoryChanged = false;
  // --dir: the door's directory before anything is read; the paths the
  // command line gives stay those of the directory the door was started in.
  if (onCommandLine("dir")) enterDoorDirectory();
  routeSysopMessages();
  // With the drop file on the command line, one launch line serves every
  // node and the configuration file is optional: its settings and locked
  // rate apply when it is given, its first two lines are not used.
  if (parameters.empty() && dropOnCommandLine()) {
    supervision().noteDropFileType(settingValue("drop"));
    readNamedDropFile(fromStartDirectory(settingValue("drop")));
    return;
  }
  if (parameters.empty())
    setupFailure({messageMark, " ERROR: Config file name not specified on command line!"},
                 "Run '" + doorIdentity().name + " --help' for the ways to start the door.");
  const std::string& configName = parameters[0];

  TextFile file;
  if (openTextFile(file, fromStartDirectory(configName)) != 0) {
    if (!platform::lastFailureWasMissingFile())
      setupFailure({messageMark, " ERROR: Configuration file '", configName,
                    "' cannot be read: ", platform::lastFileFailure().reason});
    setupFailure({messageMark, " ERROR: Unable to open file '", configName, "'!", driveHint(configName)});
  }
  skipByteOrderMark(file);
  const std::string bbsType = readTextLine(file);
  caller().dropFileDir = readTextLine(file);
  readTextLine(file);  // lines 3 and 4 are not used
  readTextLine(file);
  caller().lockedRate = readNumber(file);
  if (textFileFailed(file)) {
    closeTextFile(file);
    setupFailure({messageMark, " Error in configuration file '", configName, "'!"});
  }
  for (int lineNumber = firstSettingLine; !atEndOfText(file); ++lineNumber) {
    const std::string line = readTextLine(file);
    if (textFileFailed(file)) break;
    if (const std::string failure = readSettingLine(line, lineNumber, configName); !failure.empty()) {
      closeTextFile(file);
      setupFailure({failure});
    }
  }
  if (textFileFailed(file)) {
    closeTextFile(file);
    setupFailure({messageMark, " Error in configuration file '", configName, "'!"});
  }
  if (const int error = closeTextFile(file); error != 0) platform::runtimeError(error, "closing", configName);
  applyCommandLineSettings();
  // A "dir" line of the file is entered once the file is read: its other
  // paths (the drop file's directory, "drop", "log") are the door directory's.
  if (settingGiven("dir") && !onCommandLine("dir")) enterDoorDirectory();
  routeSysopMessages();

  if (localLogonRequested()) {
    supervision().noteDropFileType("/L");
    localLogon();
    return;
  }

  if (settingGiven("drop")) {
    supervision().noteDropFileType(settingValue("drop"));
    readNamedDropFile(dropOnCommandLine() ? fromStartDirectory(settingValue("drop")) : settingValue("drop"));
    reportLockedRate();
    return;
  }

  // The readers put the file name right behind the directory. An empty
  // directory becomes "\", the root of the current drive.
  if ((caller().dropFileDir.empty() || (caller().dropFileDir.back() != '\\' && caller().dropFileDir.back() != '/')) &&
      caller().dropFileDir.size() < maxStringLength)
    caller().dropFileDir += directorySeparator(caller().dropFileDir);

  const std::string type = upperCase(bbsType);
  bool known = false;
  for (const BbsTypeName& entry : bbsTypes) {
    if (entry.name != type) continue;
    supervision().noteDropFileType(entry.name);
    readDropFile(entry.type);
    known = true;
    break;
  }
  if (!known) setupFailure({messageMark, " Error in configuration--invalid BBS type '", type, "'!"});
  reportLockedRate();
}

}  // namespace door
