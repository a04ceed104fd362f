// Connect-back lines of the Linux line.
#pragma once

#include <string>

namespace platform::linux_ {

// Connects to "tcp:HOST:PORT" or "unix:PATH" (as parseLineValue gave it);
// the connected socket, or -1 with the reason naming the line.
int connectBack(const std::string& description, std::string& error);

}  // namespace platform::linux_
