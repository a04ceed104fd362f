// What the throughput and echo benchmarks share: a door's driver started in a
// child process with a pseudo-terminal as the caller's line, headless or with
// a second pseudo-terminal as the sysop's terminal, and the caller's side
// that reads what arrives.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace bench {

// The kind of line the caller is on: a raw pseudo-terminal, or a loopback
// TCP socket handed to the door as fd:N, with or without the telnet layer.
enum class LineKind { pty, socket, telnetSocket };

struct DoorChild {
  pid_t pid = -1;
  int line = -1;   // the caller's side of the line
  int sysop = -1;  // the sysop's terminal (master side), -1 when headless
};

// Forks a child that sets the driver up as start-up does (a remote ANSI caller
// or a plain one on the line, the output window, the status line; the
// sysop's screen when withScreen) and then runs visit. The child ends when
// visit returns. The parent gets both masters; with a sysop's terminal a
// thread drains it until the child has gone.
DoorChild startDoor(bool withScreen, bool ansiCaller, const std::function<void()>& visit, char** argv,
                    LineKind kind = LineKind::pty);

// A connected pair of loopback TCP sockets; false when none can be had.
bool tcpPair(int& near, int& far);

// Both ends of a fresh line of this kind: near is the caller's side.
bool linePair(LineKind kind, int& near, int& far);

// Forks as startDoor does for the sysop's screen: the child in a session of
// its own on a second pseudo-terminal of 80 x 25 (its master in terminal),
// which a thread of the parent drains until finishDoor. 0 in the child.
pid_t forkOnTerminal(int& terminal);

// Waits for the child and closes what the parent holds of it; returns the
// processor time the child used, in seconds.
double finishDoor(DoorChild& child);

// Waits for a child and returns the processor time it used, in seconds.
double cpuOfChild(pid_t pid);

// The voluntary context switches of every thread of a process so far: each
// is one time a thread went to sleep, so the difference over a stretch is
// the wake-ups it cost.
long sleepsOf(pid_t pid);

// A raw pseudo-terminal pair; returns false when none can be had.
bool rawPty(int& master, int& slave);

// Seconds of the monotonic clock.
double now();

}  // namespace bench
