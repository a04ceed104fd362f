// The driver configuration file: five lines, BBS type, drop-file directory,
// two lines not used, and the locked port rate (0: not locked).
#include "driver/setup/config.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/command_line.h"
#include "driver/setup/drop_readers.h"
#include "driver/setup/local_logon.h"
#include "driver/setup/setup_failure.h"
#include "driver/setup/strings.h"
#include "driver/setup/settings.h"
#include "driver/setup/text_file.h"
#include "driver/supervise/visit_log.h"
#include "platform/process.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace door {
namespace {

enum class BbsType { gap, pcb, sf, rbbs, wc, tribbs, wwiv };

struct BbsTypeName {
  std::string_view name;
  BbsType type;
};

// Compared in this order, exactly, after upperCase (no blanks removed).
constexpr std::array bbsTypes = {
    BbsTypeName{"GAP", BbsType::gap},   BbsTypeName{"PCB", BbsType::pcb},       BbsTypeName{"SF", BbsType::sf},
    BbsTypeName{"RBBS", BbsType::rbbs}, BbsTypeName{"WC", BbsType::wc},         BbsTypeName{"TRIBBS", BbsType::tribbs},
    BbsTypeName{"WWIV", BbsType::wwiv},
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
  }
}

// The first line that may hold a setting.
constexpr int firstSettingLine = 6;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line after the fifth: blank, a remark (";" or "#"), or "name value".
void readSettingLine(std::string_view text, int lineNumber, const std::string& configName) {
  const std::string_view line = trimmed(text);
  if (line.empty() || line.front() == ';' || line.front() == '#') return;
  std::size_t nameEnd = 0;
  while (nameEnd < line.size() && !isBlank(line[nameEnd])) ++nameEnd;
  const std::string_view name = line.substr(0, nameEnd);
  const std::string_view value = trimmed(line.substr(nameEnd));
  const std::string where = "' in line " + std::to_string(lineNumber) + " of configuration file '" + configName + "'!";
  const SettingRule* rule = findSetting(name);
  if (rule == nullptr) setupFailure({messageMark, " ERROR: Unknown setting '", name, where});
  std::string normalized;
  if (!normalizeSettingValue(*rule, value, normalized)) {
    const std::string_view takes = rule->values.empty() ? std::string_view("a value") : rule->values;
    setupFailure({messageMark, " ERROR: Setting '", rule->name, "' takes ", takes, ", not '", value, where});
  }
  putSetting(*rule, std::move(normalized));
}

// The separator the readers' file names follow: "\\" for a directory written
// the DOS way (a backslash or a drive letter), "/" for one written the Linux
// way, so that messages name the path as the sysop wrote it.
char directorySeparator(std::string_view directory) {
  const bool dos = directory.empty() || directory.find('\\') != std::string_view::npos || (directory.size() >= 2 && directory[1] == ':');
  return dos ? '\\' : '/';
}

}  // namespace

bool localLogonRequested() {
  const std::vector<std::string>& parameters = doorCommandLine().parameters;
  return parameters.size() >= 2 && upperCase(parameters[1]) == "/L";
}

void readDriverConfig() {
  const std::vector<std::string>& parameters = doorCommandLine().parameters;
  if (parameters.empty()) setupFailure({messageMark, " ERROR: Config file name not specified on command line!"});
  const std::string& configName = parameters[0];

  TextFile file;
  if (openTextFile(file, configName) != 0)
    setupFailure({messageMark, " ERROR: Unable to open file '", configName, "'!"});
  const std::string bbsType = readTextLine(file);
  caller.dropFileDir = readTextLine(file);
  readTextLine(file);  // lines 3 and 4 are not used
  readTextLine(file);
  caller.lockedRate = readNumber(file);
  if (textFileFailed(file)) {
    closeTextFile(file);
    setupFailure({messageMark, " Error in configuration file '", configName, "'!"});
  }
  for (int lineNumber = firstSettingLine; !atEndOfText(file); ++lineNumber) {
    const std::string line = readTextLine(file);
    if (textFileFailed(file)) break;
    readSettingLine(line, lineNumber, configName);
  }
  if (textFileFailed(file)) {
    closeTextFile(file);
    setupFailure({messageMark, " Error in configuration file '", configName, "'!"});
  }
  if (const int error = closeTextFile(file); error != 0) platform::runtimeError(error);
  applyCommandLineSettings();

  if (localLogonRequested()) {
    noteDropFileType("/L");
    localLogon();
    return;
  }

  // The readers put the file name right behind the directory. An empty
  // directory becomes "\", the root of the current drive.
  if ((caller.dropFileDir.empty() || (caller.dropFileDir.back() != '\\' && caller.dropFileDir.back() != '/')) &&
      caller.dropFileDir.size() < maxStringLength)
    caller.dropFileDir += directorySeparator(caller.dropFileDir);

  const std::string type = upperCase(bbsType);
  bool known = false;
  for (const BbsTypeName& entry : bbsTypes) {
    if (entry.name != type) continue;
    noteDropFileType(entry.name);
    readDropFile(entry.type);
    known = true;
    break;
  }
  if (!known) setupFailure({messageMark, " Error in configuration--invalid BBS type '", type, "'!"});

  if (caller.lockedRate != 0) {
    // The local screen is cleared when the visit starts, so the sysop finds
    // this on standard error too.
    const std::string message = std::string(messageMark) + " Serial port locked at: " + std::to_string(caller.lockedRate);
    writeLocal(message + "\r\n");
    platform::reportToStderr(message + "\n");
  }
}

}  // namespace door
