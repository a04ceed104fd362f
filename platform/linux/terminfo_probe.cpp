// A look at the terminfo entry of the sysop's terminal before the screen
// starts. Kept apart: <term.h> defines macros (columns, lines, ...) that
// would clash with ordinary names elsewhere.
#include "linux.h"

#include <unistd.h>

#include <curses.h>
#include <term.h>

namespace platform::linux_ {

int terminalColours() {
  TERMINAL* const saved = cur_term;
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return -1;
  const int count = tigetnum("colors");
  del_curterm(set_curterm(saved));
  return count < 0 ? 0 : count;
}

bool terminalTypeKnown() {
  TERMINAL* const saved = cur_term;
  int error = 0;
  const bool known = setupterm(nullptr, STDOUT_FILENO, &error) == OK;
  if (known) del_curterm(set_curterm(saved));
  return known || error == 1;  // 1: a hardcopy terminal, known but no screen
}

}  // namespace platform::linux_
