// The visit log.
#include "driver/supervise/visit_log.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/event_log.h"
#include "driver/setup/settings.h"
#include "driver/supervise/supervise_state.h"
#include "driver/supervise/time_accounting.h"
#include "platform/process.h"

#include <array>
#include <csignal>

namespace door {
namespace {

struct DropFileName {
  std::string_view bbsType;
  std::string_view fileName;
};
constexpr std::array dropFileNames = {
    DropFileName{"GAP", "DOOR.SYS"},     DropFileName{"PCB", "PCBOARD.SYS"}, DropFileName{"SF", "SFDOORS.DAT"},
    DropFileName{"RBBS", "DORINFO1.DEF"}, DropFileName{"WC", "CALLINFO.BBS"}, DropFileName{"TRIBBS", "TRIBBS.SYS"},
    DropFileName{"WWIV", "CHAIN.TXT"},   DropFileName{"DOOR32", "DOOR32.SYS"},
    DropFileName{"/L", "none (local logon)"},
};

// The input wait's endings, by the message the caller is shown.
struct WaitEnding {
  std::string_view message;
  std::string_view reason;
};
constexpr std::array waitEndings = {
    WaitEnding{"Loss of Carrier Detected!  Returning to BBS!", "carrier loss"},
    WaitEnding{"Keyboard input time has expired!", "inactivity"},
    WaitEnding{"Sorry, your time has expired!", "time used up"},
};

// The drop file by the BBS type that named it; a path the "drop" setting
// gave is shown as the sysop wrote it.
std::string dropFileName(std::string_view typeOrPath) {
  if (typeOrPath.empty()) return "unknown";
  for (const DropFileName& entry : dropFileNames)
    if (entry.bbsType == typeOrPath) return std::string(entry.fileName);
  return logQuoted(typeOrPath);
}

std::string onOff(bool on) { return on ? "on" : "off"; }

// The signal's name, for the ending line.
std::string_view signalName(int number) {
  switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

}  // namespace

void noteDropFileType(std::string_view bbsType) { superviseState().dropFileType = bbsType; }

void logVisitStart(std::string_view line) {
  noteNodeKnown();
  const std::string charset = settingValue("charset").empty() ? std::string("cp437") : settingValue("charset");
  logEvent("visit started: caller " + logQuoted(caller().userName) + ", alias " + logQuoted(caller().alias) +
           ", security " + std::to_string(caller().securityLevel) + ", rate " + std::to_string(caller().baudRate) +
           (caller().lockedRate != 0 ? " (locked at " + std::to_string(caller().lockedRate) + ")" : std::string()) +
           ", line " + logQuoted(line) + ", ANSI " + onOff(caller().ansiEnabled) + ", charset " + charset +
           ", time left " + std::to_string(minutesRemaining()) + " min, drop file " +
           dropFileName(superviseState().dropFileType));
}

void logSetupFailure(std::string_view message) {
  noteEnding("setup failure");
  logEvent("setup failure: " + logQuoted(message));
}

void noteEnding(std::string_view reason) {
  if (superviseState().endingReason.empty()) superviseState().endingReason = reason;
}

void noteEndingMessage(std::string_view message) {
  for (const WaitEnding& ending : waitEndings)
    if (ending.message == message) return noteEnding(ending.reason);
  noteEnding(message);
}

void logVisitEnd() {
  if (checkLogged()) return;  // a check is no visit
  const platform::ProgramEnding& ending = platform::programEnding();
  std::string reason;
  switch (ending.cause) {
    case platform::EndingCause::exitCall:
      reason = superviseState().endingReason.empty() ? std::string("ended") : superviseState().endingReason;
      break;
    case platform::EndingCause::runtimeError:
      reason = "runtime error " + std::to_string(ending.code);
      if (!ending.context.empty()) reason += " (" + ending.context + ")";
      break;
    case platform::EndingCause::ctrlBreak:
      reason = "Ctrl+Break";
      break;
    case platform::EndingCause::signal:
      reason = std::string(signalName(ending.signalNumber)) +
               (ending.signalNumber == SIGINT ? " (as Ctrl+Break)" : " (as a carrier loss)");
      break;
  }
  logEvent("visit ended: " + reason + ", exit code " + std::to_string(ending.code));
}

}  // namespace door
