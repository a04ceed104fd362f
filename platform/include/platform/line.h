// The caller's line behind COM1 to COM4: a serial device or pseudo-terminal,
// the door's standard input and output, or an inherited descriptor.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Called on the line's receive side (a thread of its own on Linux) with the
// bytes the line delivered; it plays the serial interrupt. It returns how many
// it took: the rest stay with the line (in the kernel's buffer) until the
// door has read enough to make room, so a flood is held back, never lost.
using LineReceiver = std::size_t (*)(const std::uint8_t* bytes, std::size_t count);
void setLineReceiver(LineReceiver receiver);

// While the flag is set (the caller sent XOFF) sending waits, with no time
// limit, until it clears or the carrier drops.
void setLineFlowGate(const std::atomic<bool>* paused);

// Opens the line behind COMn (1 to 4). False, with the reason in error,
// when its setting is unusable or the line cannot be opened.
bool lineOpen(int portNumber, std::string& error);
// Sends what is gathered, restores the line's modes and closes it. A serial
// device keeps DTR raised, so the call is not dropped.
void lineClose();

// Queues bytes for the caller, in order. They are sent before the door next
// waits or pauses, and whenever enough have gathered.
void lineSend(std::string_view bytes);
// Sends everything queued now. A line that takes nothing for the send budget
// (about 119 seconds) loses what is queued.
void lineFlush();

// The caller is still connected: the modem's DCD on a serial device; on a
// pseudo-terminal, a socket or standard input, until the far side hangs up.
bool lineCarrier();

// Programs a terminal line's speed (the nearest the device takes) and its
// character format; parity 0 none, 1 even, 2 odd. No effect on a socket or pipe.
void lineSetSpeed(long bitsPerSecond);
void lineSetFormat(int dataBits, int parity, int stopBits);

// How COMn would be reached: "stdio", a device path, or "fd:N", from
// $DOOR_COMn (stdio when unset). False, with the reason, when the setting is
// unusable.
bool describeLine(int portNumber, std::string& description, std::string& error);

}  // namespace platform
