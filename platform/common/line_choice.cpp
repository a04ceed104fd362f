// Which line a visit uses. A value names one of: a device path, "stdio",
// "fd:N" (an inherited descriptor), or a listener to connect back to,
// "tcp:HOST:PORT" or "unix:PATH". $DOOR_COMn names the line behind COMn;
// unset (or empty), COMn is stdio, as most Linux BBSes hand a native door its
// caller on standard input and output. The driver may choose the line itself
// (a setting, the drop file's handle), which then wins over $DOOR_COMn.
#include "platform/line.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

// Descriptor numbers and ports are written in at most this many digits.
constexpr std::size_t maxDescriptorDigits = 9;
constexpr long highestPort = 65535;

// The descriptors above standard error open at start, in order; unnoted,
// every open descriptor counts as inherited.
std::vector<int> inherited;
bool inheritedNoted = false;

std::string chosenLine;
bool chosenTelnet = false;

bool allDigits(std::string_view text, std::size_t most) {
  if (text.empty() || text.size() > most) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool parseLineValue(std::string_view value, std::string& description, std::string& error) {
  if (value == "stdio") {
    description = "stdio";
    return true;
  }
  if (value.starts_with("fd:")) {
    const std::string_view digits = value.substr(3);
    if (!allDigits(digits, maxDescriptorDigits)) {
      error = "is not a descriptor number";
      return false;
    }
    description = "fd:" + std::to_string(std::stoi(std::string(digits)));
    return true;
  }
  if (value.starts_with("tcp:")) {
    const std::string_view rest = value.substr(4);
    const std::size_t colon = rest.rfind(':');
    std::string_view host = colon == std::string_view::npos ? std::string_view() : rest.substr(0, colon);
    const std::string_view port = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty() || !allDigits(port, 5) || std::stol(std::string(port)) < 1 ||
        std::stol(std::string(port)) > highestPort) {
      error = "is not tcp:HOST:PORT (a port 1 to 65535)";
      return false;
    }
    description = "tcp:" + std::string(host.find(':') == std::string_view::npos ? host : "[" + std::string(host) + "]") +
                  ":" + std::to_string(std::stol(std::string(port)));
    return true;
  }
  if (value.starts_with("unix:")) {
    const std::string_view path = value.substr(5);
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
      error = "is not unix:PATH (a path of 1 to " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes)";
      return false;
    }
    description = std::string(value);
    return true;
  }
  if (value.empty() || value.front() != '/') {
    error = "is not a device path, stdio, fd:N, tcp:HOST:PORT or unix:PATH";
    return false;
  }
  description = std::string(value);
  return true;
}

bool lineVariableSet(int portNumber) {
  const char* value = std::getenv(("DOOR_COM" + std::to_string(portNumber)).c_str());
  return value != nullptr && *value != '\0';
}

bool describeLine(int portNumber, std::string& description, std::string& error) {
  const std::string variable = "DOOR_COM" + std::to_string(portNumber);
  if (!lineVariableSet(portNumber)) {
    description = "stdio";
    return true;
  }
  const std::string setting = std::getenv(variable.c_str());
  std::string reason;
  if (parseLineValue(setting, description, reason)) return true;
  error = variable + "=" + setting + " " + reason;
  return false;
}

void noteInheritedDescriptors() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return;
  const int own = dirfd(listing);
  inherited.clear();
  while (const dirent* item = readdir(listing)) {
    if (!allDigits(item->d_name, maxDescriptorDigits)) continue;
    const int fd = std::atoi(item->d_name);
    if (fd > STDERR_FILENO && fd != own) inherited.push_back(fd);
  }
  closedir(listing);
  std::sort(inherited.begin(), inherited.end());
  inheritedNoted = true;
}

DescriptorKind descriptorKind(int fd) {
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) return DescriptorKind::notOpen;
  if (inheritedNoted && fd > STDERR_FILENO && !std::binary_search(inherited.begin(), inherited.end(), fd))
    return DescriptorKind::notOpen;
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0)
    return type == SOCK_STREAM ? DescriptorKind::streamSocket : DescriptorKind::other;
  if (isatty(fd) != 0) return DescriptorKind::terminal;
  return DescriptorKind::other;
}

void chooseLine(std::string description, bool telnet) {
  chosenLine = std::move(description);
  chosenTelnet = telnet;
}

bool lineFor(int portNumber, std::string& description, std::string& error) {
  if (chosenLine.empty()) return describeLine(portNumber, description, error);
  description = chosenLine;
  return true;
}

bool lineTelnet() { return !chosenLine.empty() && chosenTelnet; }

}  // namespace platform
