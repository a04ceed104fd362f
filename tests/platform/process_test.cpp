// The start of the process: standard descriptors that the door was started
// without are opened on /dev/null before the door opens anything of its own.
#include "platform/process.h"
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using qrib_test::PtySession;
using qrib_test::SessionOptions;

bool isDevNull(int fd) {
  struct stat of{}, null{};
  return fstat(fd, &of) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(of.st_mode) && of.st_rdev == null.st_rdev;
}

struct Closed {
  const char* name;
  bool in, out, err;
};

void PrintTo(const Closed& row, std::ostream* os) { *os << row.name; }

class StartWithout : public ::testing::TestWithParam<Closed> {};

Closed closing{};

// Exit codes say which check failed, since the child has no test framework.
int startWithClosedDescriptors() {
  if (closing.in) close(STDIN_FILENO);
  if (closing.out) close(STDOUT_FILENO);
  if (closing.err) close(STDERR_FILENO);
  char name[] = "qrib";
  char* argv[] = {name, nullptr};
  platform::startProcess(1, argv);
  const bool closed[3] = {closing.in, closing.out, closing.err};
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) return 10 + fd;
    if (closed[fd] && !isDevNull(fd)) return 20 + fd;
    if (closed[fd] && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return 30 + fd;
  }
  // What the door opens from now on lands above them.
  const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
  return next > STDERR_FILENO ? 0 : 40;
}

TEST_P(StartWithout, TheMissingOnesAreOpenedOnDevNull) {
  closing = GetParam();
  SessionOptions options;
  options.sysopTerminal = false;
  PtySession child(options, startWithClosedDescriptors);
  EXPECT_EQ(child.waitForExit(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, StartWithout,
                         ::testing::Values(Closed{"InputAndOutput", true, true, false}, Closed{"All", true, true, true},
                                           Closed{"OnlyError", false, false, true}, Closed{"None", false, false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
