// What the lower layers of the driver ask of supervision. Setup, the line
// and the terminal never include supervision's headers: they call these
// hooks, which supervision installs at start-up (installSupervision()). Until
// then each hook does nothing, and the caller's time never runs out.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

struct SupervisionHooks {
  // The status line, redrawn (clearFirst: its rows cleared first).
  void (*drawStatusLine)(bool clearFirst);
  // An extended key the sysop pressed, by its scan code.
  void (*handleSysopKey)(std::uint8_t scanCode);
  // The caller's whole minutes left, and the milliseconds until they may
  // next have fallen below 1.
  std::int16_t (*minutesRemaining)();
  std::int64_t (*msToTimeLimit)();
  // Gives the rest of the time slice away while a wait has nothing to do.
  void (*releaseTimeSlice)();
  // Runs in a wait that takes no text: while the line holds the door's
  // output back (the line's wait hook), and in the ANSI probe's wait.
  void (*sendWaitPass)(bool starts);
  // For the visit log: why the door ends (a reason, or an ending's message),
  // the BBS type whose drop file was read (or the path the "drop" setting
  // named), a setup failure's message.
  void (*noteEnding)(std::string_view reason);
  void (*noteEndingMessage)(std::string_view message);
  void (*noteDropFileType)(std::string_view bbsType);
  void (*logSetupFailure)(std::string_view message);
};

// The hooks as installed; each lower layer calls through these.
extern SupervisionHooks supervision;

// The hooks that do nothing (the state before supervision installs its own).
SupervisionHooks idleSupervision();

}  // namespace door
