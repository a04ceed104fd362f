// What the lower layers of the driver ask of supervision. Setup, the line
// and the terminal never include supervision's headers: they call the
// supervision registered here, which supervise/ registers at start-up (a test
// may register its own). Start-up refuses to run without one, and a lower
// layer that needs one before it is registered ends the program: nothing
// runs with the caller's time unchecked.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

// The checks and notes the lower layers call. The registered object is the
// context of every call: it holds whatever its checks need.
class Supervision {
 public:
  // The status line, redrawn (clearFirst: its rows cleared first).
  virtual void drawStatusLine(bool clearFirst) = 0;
  // An extended key the sysop pressed, by its scan code.
  virtual void handleSysopKey(std::uint8_t scanCode) = 0;
  // The caller's whole minutes left, and the milliseconds until they may
  // next have fallen below 1.
  virtual std::int16_t minutesRemaining() = 0;
  virtual std::int64_t msToTimeLimit() = 0;
  // Gives the rest of the time slice away while a wait has nothing to do.
  virtual void releaseTimeSlice() = 0;
  // Runs in a wait that takes no text: while the line holds the door's
  // output back (sending), in the ANSI probe's wait and in a door's timed
  // wait; starts on a wait's first pass. Returns how long the wait may block
  // before a pass has something to do again (milliseconds).
  virtual std::int64_t waitPass(bool starts, bool sending) = 0;
  // The wait of sending is over (nothing is held back now): what its passes
  // put off until then runs.
  virtual void sendWaitEnded() = 0;
  // For the visit log: why the door ends (a reason, or an ending's message),
  // the BBS type whose drop file was read (or the path the "drop" setting
  // named), a setup failure's message.
  virtual void noteEnding(std::string_view reason) = 0;
  virtual void noteEndingMessage(std::string_view message) = 0;
  virtual void noteDropFileType(std::string_view bbsType) = 0;
  virtual void logSetupFailure(std::string_view message) = 0;

 protected:
  Supervision() = default;
  Supervision(const Supervision&) = default;
  Supervision& operator=(const Supervision&) = default;
  ~Supervision() = default;
};

// Registers the supervision the driver calls from now on (it must outlive
// its registration; the driver's reset forgets it).
void registerSupervision(Supervision& checks);
bool supervisionRegistered();

// The registered supervision. Called before one is registered, it ends the
// program with a message on standard error.
Supervision& supervision();

}  // namespace door
