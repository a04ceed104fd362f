// Uses the installed public headers both ways they can be named and calls
// into the driver and its platform, so a missing header, include directory
// or library of the installed package fails to compile or link here; and
// includes nothing else, so a public header that needs an uninstalled one
// fails too.
#include <qrib/door.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "qrib/caller.h"
#include "qrib/text_file.h"

int main() {
  const bool upper = door::upperCase("qrib") == "QRIB";
  // The record before start-up: a local visit, and the title a door sets.
  door::setDoorTitle("Consumer");
  const bool record = !door::remoteVisit() && door::callerRecord().doorTitle == "Consumer";
  const bool version = door::versionText().find("0.1") != std::string::npos;
  // From the Linux platform itself: a missing file, by its DOS error.
  door::TextFile file;
  const bool files = door::openTextFile(file, "no such file.txt") == platform::dosError::fileNotFound;
  const std::uint16_t tick = platform::tickCount();
  const bool clock = static_cast<std::uint16_t>(platform::tickCount() - tick) < 100;
  std::printf("driver %s, platform %s\n", upper && record && version ? "ok" : "wrong", files && clock ? "ok" : "wrong");
  return upper && record && version && files && clock ? 0 : 1;
}
