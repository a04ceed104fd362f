// Connect-back lines: the BBS listens (ENiGMA½'s socket mode on a loopback
// TCP port, WWIV's listen socket on a Unix socket path) and the door
// connects to it. The socket is the door's own and is closed at the end.
#include "connect_back.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::linux_ {
namespace {

// How long the door waits for the BBS's listener to take the connection: a
// listener on this machine answers at once; a wrong address must not hold
// the caller at a dead screen for the system's two-minute connect time-out.
constexpr int connectTimeoutMs = 5000;

// Connects a non-blocking socket, waiting at most connectTimeoutMs.
bool connectWithin(int fd, const sockaddr* address, socklen_t length, std::string& error) {
  if (connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS && errno != EINTR) {
    error = std::strerror(errno);
    return false;
  }
  pollfd ready{fd, POLLOUT, 0};
  int waited = 0;
  do waited = poll(&ready, 1, connectTimeoutMs);
  while (waited < 0 && errno == EINTR);
  if (waited == 0) {
    error = "no answer within " + std::to_string(connectTimeoutMs / 1000) + " seconds";
    return false;
  }
  int failure = 0;
  socklen_t size = sizeof failure;
  if (waited < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
  if (failure != 0) {
    error = std::strerror(failure);
    return false;
  }
  return true;
}

int connectTcp(const std::string& hostAndPort, std::string& error) {
  const std::size_t colon = hostAndPort.rfind(':');
  std::string host = hostAndPort.substr(0, colon);
  const std::string port = hostAndPort.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int failed = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failed != 0) {
    error = gai_strerror(failed);
    return -1;
  }
  int fd = -1;
  error = "no address";
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (connectWithin(fd, a->ai_addr, a->ai_addrlen, error)) break;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

int connectUnix(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());  // the length was checked with the value
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  int result = 0;
  do result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int connectBack(const std::string& description, std::string& error) {
  std::string reason;
  const int fd = description.starts_with("tcp:") ? connectTcp(description.substr(4), reason)
                                                 : connectUnix(description.substr(5), reason);
  if (fd < 0) error = description + ": " + reason;
  return fd;
}

}  // namespace platform::linux_
