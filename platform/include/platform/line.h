// The caller's line behind COM1 to COM4: a serial device or pseudo-terminal,
// the door's standard input and output, an inherited descriptor, or a socket
// connected back to the BBS.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Called on the line's receive side with the bytes the line delivered, one
// call at a time and in the line's order; it plays the serial interrupt. On
// Linux that is the door's own thread: a wait that blocks on the line, or
// sending as it looks at the line before a piece. It returns how many
// it took: the rest are offered again, with what has come since, until the
// door has read enough to make room, so a flood is held back, never lost.
// The line is still read and watched for a hang-up meanwhile.
using LineReceiver = std::size_t (*)(const std::uint8_t* bytes, std::size_t count);
void setLineReceiver(LineReceiver receiver);

// While the flag is set (the caller sent XOFF) sending waits, with no time
// limit, until it clears or the carrier drops.
void setLineFlowGate(const std::atomic<bool>* paused);

// Opens the line behind COMn (1 to 4). False, with the reason in error,
// when its setting is unusable or the line cannot be opened.
bool lineOpen(int portNumber, std::string& error);
// Sends what is gathered, restores the line's modes and closes it. A serial
// device keeps DTR raised, so the call is not dropped. Closing never waits
// long: what the line (or the caller's XOFF) still holds back after a short
// bound is dropped.
void lineClose();

// What sending left undone. Sending never waits for the line itself: where
// the line holds output back (the caller's XOFF, or a line that takes
// nothing now) it leaves the rest queued and says so (held), and the caller
// runs its wait (lineWaitToSend, with its own checks between: the time
// limit, the idle limit, the sysop's keys) and sends again until nothing is
// held. starts: the hold begins with this call (the line took bytes since
// the last one, or none was held).
struct LineSendWait {
  bool held = false;
  bool starts = false;
};

// Queues bytes for the caller, in order, and writes the full pieces gathered
// while the line takes them; held when whole pieces are still queued. What is
// left of a piece goes with the next send or flush.
[[nodiscard]] LineSendWait lineSend(std::string_view bytes);
// Writes the full pieces queued, as lineSend does (to go on after a wait).
[[nodiscard]] LineSendWait lineSendPieces();
// Writes everything queued; held while some of it is still queued. Each time
// the line takes nothing for the whole send budget (about 119 seconds) one
// unit at the head of the queue is dropped: a byte, or a whole escape
// sequence not yet begun.
[[nodiscard]] LineSendWait lineFlush();
// The wait the last send left: blocks until the line may take bytes or the
// caller's flow state may have changed, the sysop's keyboard, a watcher or a
// signal wants attention, or at most a second (less as the budget runs
// out). Returns at once when the last send held nothing. Signals that end
// the door are acted on by the wait itself. While the program ends, sending
// waits no longer than closing does, and holds nothing.
void lineWaitToSend();
// Sends what the line takes within ms milliseconds, waiting itself; the
// rest stays queued.
void lineFlushFor(int ms);

// The caller is still connected: the modem's DCD on a serial device; on a
// pseudo-terminal, a socket or standard input, until the far side hangs up.
bool lineCarrier();

// Programs a terminal line's speed (the nearest the device takes) and its
// character format; parity 0 none, 1 even, 2 odd. No effect on a socket or pipe.
void lineSetSpeed(long bitsPerSecond);
void lineSetFormat(int dataBits, int parity, int stopBits);

// A line value: a device path, "stdio", "fd:N", "tcp:HOST:PORT" or
// "unix:PATH" (the last two connect back to a listener the BBS opened). Gives
// it in the form lineOpen takes, or false with the reason (a phrase such as
// "is not a descriptor number", for the caller to put behind the value).
bool parseLineValue(std::string_view value, std::string& description, std::string& error);

// $DOOR_COMn is set and not empty.
bool lineVariableSet(int portNumber);

// How COMn would be reached, from $DOOR_COMn (stdio when unset). False, with
// the reason naming the variable and its value, when the setting is unusable.
bool describeLine(int portNumber, std::string& description, std::string& error);

// What an inherited descriptor is, looked at without changing it. Once the
// program has noted what it inherited, a descriptor it opened itself (its
// signal pipe, a file) counts as not open: it was never handed over.
enum class DescriptorKind { notOpen, streamSocket, terminal, other };
DescriptorKind descriptorKind(int fd);

// Notes which descriptors above standard error are open: called at start,
// before the program opens any of its own.
void noteInheritedDescriptors();

// The driver's own choice of line (a description parseLineValue gave), and
// whether a telnet layer sits at its edge: lineOpen then opens this line for
// any port, in place of $DOOR_COMn. An empty description takes the choice back.
void chooseLine(std::string description, bool telnet);
// The line lineOpen opens for COMn: the chosen one, else describeLine's.
bool lineFor(int portNumber, std::string& description, std::string& error);
// The chosen line carries telnet.
bool lineTelnet();

}  // namespace platform
