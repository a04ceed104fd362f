// The watcher's side of watching: finding the doors in the working
// directory, attaching to one and taking its screens.
#include "platform/watch.h"

#include "linux.h"
#include "platform/console.h"
#include "watch_protocol.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

namespace proto = watch_protocol;

// How long the list waits for a door to answer: a door answers from its
// input wait, and a door in a pause (2 s at the title and the end) or in a
// shell answers only after it.
constexpr int queryReplyMs = 3000;
// The most doors one directory is searched for.
constexpr std::size_t maxListedNodes = 256;

int connection = -1;
WatchStatus watched;

// True when the socket's other end is this user's or root's: a socket put in
// a shared directory by someone else must not be shown the sysop's keys.
bool ownPeer(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == geteuid() || peer.uid == 0;
}

int connectTo(int node, std::string& error) {
  const std::string name = proto::socketName(node);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int why = errno;
    close(fd);
    error = why == ENOENT || why == ECONNREFUSED ? "no door is running on node " + std::to_string(node)
                                                  : name + ": " + std::strerror(why);
    return -1;
  }
  if (!ownPeer(fd)) {
    close(fd);
    error = name + " belongs to another user";
    return -1;
  }
  return fd;
}

// Reads one message within the time; its length, 0 when the door closed the
// connection, -1 when nothing came.
ssize_t receiveWithin(int fd, std::uint8_t* buffer, std::size_t size, int ms) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, ms) <= 0) return -1;
  for (;;) {
    const ssize_t got = recv(fd, buffer, size, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? 0 : got;
  }
}

bool readField(const std::uint8_t*& at, const std::uint8_t* end, std::string& field) {
  if (at >= end) return false;
  const std::size_t length = *at++;
  if (static_cast<std::size_t>(end - at) < length) return false;
  field.assign(reinterpret_cast<const char*>(at), length);
  at += length;
  return true;
}

bool queryNode(int node, WatchedNode& found) {
  std::string error;
  const int fd = connectTo(node, error);
  if (fd < 0) return false;
  found.node = node;
  const char query = proto::queryMessage;
  std::array<std::uint8_t, proto::largestMessageBytes> reply{};
  ssize_t got = -1;
  if (send(fd, &query, 1, MSG_NOSIGNAL) == 1) got = receiveWithin(fd, reply.data(), reply.size(), queryReplyMs);
  close(fd);
  if (got <= 0 || reply[0] != static_cast<std::uint8_t>(proto::statusMessage)) return true;  // busy
  const std::uint8_t* at = reply.data() + 1;
  const std::uint8_t* end = reply.data() + got;
  std::string on, left;
  if (readField(at, end, found.status.caller) && readField(at, end, on) && readField(at, end, left) &&
      readField(at, end, found.status.activity)) {
    found.status.minutesOn = std::atoi(on.c_str());
    found.status.minutesLeft = std::atoi(left.c_str());
    found.answered = true;
  }
  return true;
}

// The node of a name ".qrib-node<N>.sock", or -1.
int nodeOfName(std::string_view name) {
  constexpr std::string_view prefix = ".qrib-node";
  constexpr std::string_view suffix = ".sock";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return -1;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.empty() || digits.size() > 5) return -1;
  int node = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    node = node * 10 + (c - '0');
  }
  return proto::socketName(node) == name ? node : -1;
}

}  // namespace

std::vector<WatchedNode> listWatchedNodes() {
  std::vector<int> nodes;
  if (DIR* directory = opendir(".")) {
    while (const dirent* entry = readdir(directory)) {
      const int node = nodeOfName(entry->d_name);
      if (node >= 0 && nodes.size() < maxListedNodes) nodes.push_back(node);
    }
    closedir(directory);
  }
  std::sort(nodes.begin(), nodes.end());
  std::vector<WatchedNode> found;
  for (int node : nodes) {
    WatchedNode entry;
    if (queryNode(node, entry)) found.push_back(entry);
  }
  return found;
}

bool attachToNode(int node, std::string& error) {
  const int fd = connectTo(node, error);
  if (fd < 0) return false;
  const char attach = proto::attachMessage;
  if (send(fd, &attach, 1, MSG_NOSIGNAL) != 1) {
    // A door closes a connection of another user at once, maybe before
    // this watcher has said a word.
    error = errno == EPIPE || errno == ECONNRESET
                ? "the door on node " + std::to_string(node) + " refused this watcher: only the door's own user may watch it"
                : std::strerror(errno);
    close(fd);
    return false;
  }
  connection = fd;
  return true;
}

WatchUpdate takeWatchUpdate() {
  if (connection < 0) return WatchUpdate::ended;
  std::array<std::uint8_t, proto::largestMessageBytes> message{};
  WatchUpdate update = WatchUpdate::none;
  // Only the newest screen counts; older ones are passed over.
  for (;;) {
    const ssize_t got = recv(connection, message.data(), message.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return update;
    if (got <= 0) {
      close(connection);
      connection = -1;
      return WatchUpdate::ended;
    }
    if (static_cast<std::size_t>(got) != proto::screenMessageBytes || message[0] != proto::screenMessage) continue;
    std::memcpy(videoMemory(), message.data() + proto::screenHeaderBytes, screenBytes);
    setWindow(1, 1, screenColumns, screenRows);
    moveTo(message[1], message[2]);
    setCursorShape((message[3] & proto::cursorVisibleFlag) != 0 ? normalCursorShape : hiddenCursorShape);
    watched.helpPage = (message[3] & proto::helpPageFlag) != 0;
    update = WatchUpdate::screen;
  }
}

const WatchStatus& watchedStatus() { return watched; }

void sendWatchKeys(std::string_view codes) {
  if (connection < 0 || codes.empty()) return;
  std::string message(1, proto::keysMessage);
  message.append(codes.substr(0, proto::largestMessageBytes - 1));
  send(connection, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void ignoreCtrlBreakKey() { linux_::ignoreCtrlBreak(); }

namespace linux_ {

int watchClientFd() { return connection; }

int watchFd() { return connection >= 0 ? connection : watchServerFd(); }

void watchReady() {
  // A watcher's screens are taken by takeWatchUpdate; only a door has work
  // to do here.
  if (connection < 0) watchServerReady();
}

}  // namespace linux_
}  // namespace platform
