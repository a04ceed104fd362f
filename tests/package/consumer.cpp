// Uses the installed public headers both ways they can be named and calls
// into the driver and its platform, so a missing header, include directory
// or library of the installed package fails to compile or link here; and
// includes nothing else, so a public header that needs an uninstalled one
// fails too.
#include <qrib/qrib.h>

#include <cstdio>
#include <string>

#include "qrib/file.h"
#include "qrib/text.h"

int main() {
  const bool text = qrib::upperCase("qrib") == "QRIB" && qrib::toCp437("═é") == "\xCD\x82" &&
                    qrib::toUtf8("\xCD") == "═";
  // From the Linux platform itself: a missing file, as an error of its kind.
  const auto missing = qrib::TextFile::open("no such file.txt");
  const bool files = !missing.ok() && missing.error().kind() == qrib::ErrorKind::notFound &&
                     !qrib::checkFile("no such file.txt").found;
  const auto start = qrib::monotonicTime();
  const bool clock = (qrib::monotonicTime() - start).count() < 100;
  std::printf("driver %s, platform %s\n", text ? "ok" : "wrong", files && clock ? "ok" : "wrong");
  return text && files && clock ? 0 : 1;
}
