// The door's side of watching: the node's socket, the watchers attached to
// it, and the screens sent to them. Everything runs in the main line, from
// the input wait (one epoll descriptor in its poll) and from presentScreen;
// nothing here waits on a watcher (only the start waits, a bounded time, for
// the directory's lock).
#include "platform/watch.h"

#include "linux.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "watch_protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

namespace proto = watch_protocol;

// Several sysops may watch one node; a connection beyond this many is
// refused, so nothing can make the door hold descriptors without bound.
constexpr std::size_t maxWatchers = 16;
// Connections a door that is busy (a pause) lets wait for it.
constexpr int listenBacklog = 8;
// The events one pass of the wait takes from epoll, and the messages it
// reads from one watcher; more wait for the next pass, so a watcher that
// sends without pause cannot hold the door in here.
constexpr int eventsPerPass = 32;
constexpr int messagesPerPass = 64;
// Only the sysop may read the screen or type at it.
constexpr mode_t socketMode = 0600;
// How long a door waits for the directory's lock: 20 tries 5 ms apart.
constexpr int lockAttempts = 20;
constexpr int lockRetryMs = 5;

using Screen = std::array<std::uint8_t, proto::screenMessageBytes>;

struct Watcher {
  int fd = -1;
  bool attached = false;  // asked for screens (a query does not)
  bool pending = false;   // the screen changed but the socket had no room
  bool armed = false;     // EPOLLOUT asked for: a wake once the socket drains
  bool sentValid = false;
  Screen sent{};          // the screen this watcher was sent last
};

int listenFd = -1;
int epollFd = -1;
int directoryFd = -1;  // the working directory at the start: the socket's home
std::string name;
ino_t socketInode = 0;
dev_t socketDevice = 0;
std::vector<Watcher> watchers;
WatchStatus status;
WatchEventHandler eventHandler = nullptr;

void report(const std::string& text) { reportToStderr("qrib: " + text + "\n"); }

int attachedCount() {
  return static_cast<int>(std::count_if(watchers.begin(), watchers.end(), [](const Watcher& w) { return w.attached; }));
}

void tell(WatchEvent event) {
  if (eventHandler != nullptr) eventHandler(event, attachedCount());
}

void currentScreen(Screen& screen) {
  screen[0] = static_cast<std::uint8_t>(proto::screenMessage);
  screen[1] = static_cast<std::uint8_t>(windowLeft() + cursorColumn() - 1);
  screen[2] = static_cast<std::uint8_t>(windowTop() + cursorRow() - 1);
  std::uint8_t flags = 0;
  if ((cursorShape() & hiddenCursorShape) == 0) flags |= proto::cursorVisibleFlag;
  if (status.helpPage) flags |= proto::helpPageFlag;
  screen[3] = flags;
  std::memcpy(screen.data() + proto::screenHeaderBytes, videoMemory(), screenBytes);
}

void watchFor(Watcher& watcher, bool writable) {
  if (watcher.armed == writable) return;
  watcher.armed = writable;
  epoll_event event{};
  event.events = EPOLLIN | (writable ? EPOLLOUT : 0u);
  event.data.fd = watcher.fd;
  epoll_ctl(epollFd, EPOLL_CTL_MOD, watcher.fd, &event);
}

// The event is told before the connection closes, so that whoever waits
// for the close finds it in the log.
void drop(Watcher& watcher) {
  if (watcher.fd < 0) return;
  if (watcher.attached) {
    watcher.attached = false;
    tell(WatchEvent::detached);
  }
  epoll_ctl(epollFd, EPOLL_CTL_DEL, watcher.fd, nullptr);
  close(watcher.fd);
  watcher.fd = -1;
}

void sweep() {
  watchers.erase(std::remove_if(watchers.begin(), watchers.end(), [](const Watcher& w) { return w.fd < 0; }),
                 watchers.end());
}

// Sends the screen when the socket has room now; otherwise the watcher waits
// for its socket to drain (EPOLLOUT) and then gets the screen of that moment.
// A watcher that is stopped or slow costs one failed send per change until
// its socket drains, and no wake-up at all.
void offer(Watcher& watcher, const Screen& screen) {
  if (!watcher.attached || watcher.fd < 0 || watcher.pending) return;
  if (watcher.sentValid && watcher.sent == screen) {
    watchFor(watcher, false);
    return;
  }
  const ssize_t sent = send(watcher.fd, screen.data(), screen.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent == static_cast<ssize_t>(screen.size())) {
    watcher.sent = screen;
    watcher.sentValid = true;
    watchFor(watcher, false);
    return;
  }
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)) {
    watcher.pending = true;
    watchFor(watcher, true);
    return;
  }
  drop(watcher);
}

void appendField(std::string& message, std::string_view text) {
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  message += static_cast<char>(length);
  message.append(text.substr(0, length));
}

void answerQuery(Watcher& watcher) {
  std::string message(1, proto::statusMessage);
  appendField(message, status.caller);
  appendField(message, std::to_string(status.minutesOn));
  appendField(message, std::to_string(status.minutesLeft));
  appendField(message, status.activity);
  send(watcher.fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  drop(watcher);
}

// A watcher's keys, as the sysop's keyboard would give them, except the two
// that must never come from a watcher: Alt+D (a shell on a node nobody sits
// at) and Ctrl+C (the door's Ctrl+Break).
void takeKeys(const std::uint8_t* codes, std::size_t count) {
  std::string keys;
  for (std::size_t i = 0; i < count; ++i) {
    if (codes[i] == 0) {
      if (i + 1 >= count) break;
      const std::uint8_t scanCode = codes[++i];
      if (scanCode == scan::altD) continue;
      keys += '\0';
      keys += static_cast<char>(scanCode);
    } else if (codes[i] != 0x03) {
      keys += static_cast<char>(codes[i]);
    }
  }
  linux_::queueKeys(keys);
}

void readFrom(Watcher& watcher) {
  std::array<std::uint8_t, proto::largestMessageBytes> message{};
  for (int messages = 0; messages < messagesPerPass; ++messages) {
    const ssize_t got = recv(watcher.fd, message.data(), message.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) return drop(watcher);
    switch (static_cast<char>(message[0])) {
      case proto::attachMessage:
        if (!watcher.attached) {
          watcher.attached = true;
          tell(WatchEvent::attached);
        }
        break;
      case proto::queryMessage:
        return answerQuery(watcher);
      case proto::keysMessage:
        if (watcher.attached) takeKeys(message.data() + 1, static_cast<std::size_t>(got - 1));
        break;
      default:
        break;  // a message this door does not know is ignored
    }
  }
}

bool sameUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == geteuid() || peer.uid == 0;
}

void acceptWatchers() {
  for (;;) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: none left; anything else: try at the next wake
    if (!sameUser(fd)) {
      tell(WatchEvent::refused);
      close(fd);
      continue;
    }
    if (watchers.size() >= maxWatchers) {
      close(fd);
      continue;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
      close(fd);
      continue;
    }
    Watcher& watcher = watchers.emplace_back();
    watcher.fd = fd;
  }
}

Watcher* watcherOf(int fd) {
  for (Watcher& watcher : watchers)
    if (watcher.fd == fd) return &watcher;
  return nullptr;
}

void closeServer() {
  if (listenFd >= 0) close(listenFd);
  if (epollFd >= 0) close(epollFd);
  if (directoryFd >= 0) close(directoryFd);
  listenFd = epollFd = directoryFd = -1;
}

// What is at the socket's name now: nothing, a socket nobody answers on (a
// killed door's), or something to leave alone.
enum class Existing { none, stale, live, other };

Existing existingSocket(std::string& why) {
  struct stat info{};
  if (fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Existing::none;
  if (!S_ISSOCK(info.st_mode)) {
    why = name + " is there and is not a socket";
    return Existing::other;
  }
  const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (probe < 0) return Existing::other;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int result = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  close(probe);
  if (result == 0) {
    why = "another door is running on this node (it answers on " + name + ")";
    return Existing::live;
  }
  if (error == ECONNREFUSED || error == ENOENT) return Existing::stale;
  why = name + ": " + std::strerror(error);
  return Existing::other;
}

// Why others could swap what the door puts in its directory, or "" when
// they cannot: a directory that another user owns, or that its group or
// everyone may write without the sticky bit (which keeps others from
// renaming or removing the door's own entries).
std::string othersMayWrite() {
  struct stat info{};
  if (fstat(directoryFd, &info) != 0) return std::string("the door's directory: ") + std::strerror(errno);
  if (info.st_uid != geteuid() && info.st_uid != 0) return "the door's directory belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
    return "others may write the door's directory (it is group- or world-writable without the sticky bit)";
  return "";
}

// Puts a new socket at the node's name; false, with the reason, when this
// door must run unwatched. Runs under the directory's lock.
bool placeSocket(std::string& why) {
  if (const Existing existing = existingSocket(why); existing == Existing::live || existing == Existing::other)
    return false;
  // Bound under a name of its own, with the umask giving it its mode from
  // the start, and only then renamed over the node's name: a watcher never
  // finds a socket of a looser mode, and a killed door's socket is replaced
  // in one step. Nothing is done by the name but the rename: what is there
  // is checked first to be this user's socket of that mode, never changed.
  const std::string temporary = name + "." + std::to_string(getpid());
  unlinkat(directoryFd, temporary.c_str(), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, temporary.c_str(), temporary.size() + 1);
  const mode_t previousMask = umask(static_cast<mode_t>(~socketMode & 0777));
  const int bound = bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(previousMask);
  struct stat info{};
  if (bound != 0 || fstatat(directoryFd, temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    why = name + ": " + std::strerror(errno);
    if (bound == 0) unlinkat(directoryFd, temporary.c_str(), 0);
    return false;
  }
  if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 07777) != socketMode) {
    why = temporary + " was changed under the door";
    return false;  // not this door's: left alone
  }
  if (listen(listenFd, listenBacklog) != 0 || renameat(directoryFd, temporary.c_str(), directoryFd, name.c_str()) != 0) {
    why = name + ": " + std::strerror(errno);
    unlinkat(directoryFd, temporary.c_str(), 0);
    return false;
  }
  // The same again at the node's name, in case it was swapped before the
  // rename; something else there is left alone.
  struct stat placed{};
  if (fstatat(directoryFd, name.c_str(), &placed, AT_SYMLINK_NOFOLLOW) != 0 || placed.st_ino != info.st_ino ||
      placed.st_dev != info.st_dev) {
    why = name + " was changed under the door";
    return false;
  }
  socketInode = info.st_ino;
  socketDevice = info.st_dev;
  return true;
}

// Doors of the same directory take turns at testing, replacing and removing
// node sockets, so that two doors starting on one node at once cannot both
// take a killed door's socket for stale and one lose its socket to the
// other. The lock is held for a few system calls only; one held longer (by
// something else) is waited for a bounded time.
bool lockDirectory() {
  for (int attempt = 0; attempt < lockAttempts; ++attempt) {
    if (flock(directoryFd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    poll(nullptr, 0, lockRetryMs);
  }
  return false;
}

void unlockDirectory() { flock(directoryFd, LOCK_UN); }

}  // namespace

std::string startWatchServer(int node) {
  if (listenFd >= 0) return "";
  name = proto::socketName(node < 0 ? 0 : node);
  directoryFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  epollFd = epoll_create1(EPOLL_CLOEXEC);
  listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  std::string why;
  if (directoryFd < 0 || epollFd < 0 || listenFd < 0) {
    why = std::strerror(errno);
  } else if (why = othersMayWrite(); why.empty()) {
    if (!lockDirectory()) {
      why = "the door directory's lock is held";
    } else {
      placeSocket(why);
      unlockDirectory();
    }
  }
  if (!why.empty()) {
    report("no watching: " + why);
    closeServer();
    return why;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listenFd;
  epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &event);
  return "";
}

void setWatchStatus(const WatchStatus& newStatus) { status = newStatus; }

void setWatchEventHandler(WatchEventHandler handler) { eventHandler = handler; }

namespace linux_ {

int watchServerFd() { return listenFd >= 0 ? epollFd : -1; }

void watchServerReady() {
  if (listenFd < 0) return;
  std::array<epoll_event, eventsPerPass> events{};
  const int count = epoll_wait(epollFd, events.data(), eventsPerPass, 0);
  for (int i = 0; i < count; ++i) {
    const epoll_event& event = events[static_cast<std::size_t>(i)];
    if (event.data.fd == listenFd) {
      acceptWatchers();
      continue;
    }
    Watcher* watcher = watcherOf(event.data.fd);
    if (watcher == nullptr) continue;
    if ((event.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) readFrom(*watcher);
    if ((event.events & EPOLLOUT) != 0) watcher->pending = false;
  }
  // A watcher that just attached or whose socket drained gets the screen as
  // it is now.
  offerScreenToWatchers();
  sweep();
}

void offerScreenToWatchers() {
  if (listenFd < 0 || watchers.empty()) return;
  Screen screen{};
  currentScreen(screen);
  for (Watcher& watcher : watchers) offer(watcher, screen);
  sweep();
}

void stopWatchServer() {
  if (listenFd < 0) return;
  // Only the socket this door made: a door started later on the node may
  // have put its own there. A lock not had in its bounded wait does not
  // keep the socket: the test of the inode still holds.
  const bool locked = lockDirectory();
  struct stat info{};
  if (fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_ino == socketInode &&
      info.st_dev == socketDevice)
    unlinkat(directoryFd, name.c_str(), 0);
  if (locked) unlockDirectory();
  for (Watcher& watcher : watchers) {
    if (watcher.fd >= 0) close(watcher.fd);
    watcher.fd = -1;
  }
  watchers.clear();
  closeServer();
}

}  // namespace linux_
}  // namespace platform
