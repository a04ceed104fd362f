// The local logon.
#include "driver/setup/local_logon.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/setup_failure.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/wait.h"

#include <string>

namespace door {
namespace {

constexpr std::uint8_t enterKey = 13;
constexpr std::uint8_t backspaceKey = 8;

}  // namespace

std::string readLocalLine(std::size_t maxLength) {
  std::string line;
  bool scanCodeNext = false;  // the second half of an extended key
  for (;;) {
    if (!platform::keyPressed()) {
      platform::waitForInput(logonWaitMs);
      continue;
    }
    const std::uint8_t key = platform::readKey();
    if (scanCodeNext) {
      scanCodeNext = false;
      continue;
    }
    if (key == 0) {
      scanCodeNext = true;
    } else if (key == enterKey) {
      writeLocal("\r\n");
      return line;
    } else if (key == backspaceKey) {
      if (line.empty()) continue;
      line.pop_back();
      writeLocal("\b \b");
    } else if (key >= ' ' && line.size() < maxLength) {
      line += static_cast<char>(key);
      platform::consoleWrite(key);
    }
  }
}

void localLogon() {
  platform::startPresenter();
  if (!platform::hasSysopTerminal()) {
    // Standard input and output are a terminal whose type cannot be drawn
    // on: that is what the sysop must correct.
    if (const std::string& problem = platform::sysopTerminalTypeProblem(); !problem.empty())
      setupFailure({messageMark, " ERROR: Local logon needs a terminal type that can place the cursor: ", problem,
                    " (set TERM to the terminal's type, such as xterm)!"});
    setupFailure({messageMark, " ERROR: Local logon needs a terminal on standard input and output!"});
  }
  writeLocal(messageMark);
  writeLocal(" Local Logon\r\n");
  do {
    writeLocal(messageMark);
    writeLocal(" Please enter your name: ");
    caller().userName = readLocalLine(maxStringLength);
  } while (caller().userName.empty());
}

}  // namespace door
