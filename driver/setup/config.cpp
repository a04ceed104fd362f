// The driver configuration file: five lines, BBS type, drop-file directory,
// two lines not used, and the locked port rate (0: not locked).
#include "driver/setup/config.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/drop_readers.h"
#include "driver/setup/local_logon.h"
#include "driver/setup/setup_failure.h"
#include "driver/setup/strings.h"
#include "driver/setup/text_file.h"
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

}  // namespace

void readDriverConfig() {
  const std::vector<std::string>& parameters = platform::commandLine();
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
  if (const int error = closeTextFile(file); error != 0) platform::runtimeError(error);

  if (parameters.size() >= 2 && upperCase(parameters[1]) == "/L") {
    localLogon();
    return;
  }

  // The readers put the file name right behind the directory. An empty
  // directory becomes "\", the root of the current drive.
  if ((caller.dropFileDir.empty() || caller.dropFileDir.back() != '\\') && caller.dropFileDir.size() < maxStringLength)
    caller.dropFileDir += '\\';

  const std::string type = upperCase(bbsType);
  bool known = false;
  for (const BbsTypeName& entry : bbsTypes) {
    if (entry.name != type) continue;
    readDropFile(entry.type);
    known = true;
    break;
  }
  if (!known) setupFailure({messageMark, " Error in configuration--invalid BBS type '", type, "'!"});

  if (caller.lockedRate != 0) {
    writeLocal(messageMark);
    writeLocal(" Serial port locked at: " + std::to_string(caller.lockedRate) + "\r\n");
  }
}

}  // namespace door
