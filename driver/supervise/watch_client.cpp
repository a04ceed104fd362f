// The watcher.
#include "driver/supervise/watch_client.h"
#include "driver/setup/door_identity.h"

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "platform/watch.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

namespace door {
namespace {

constexpr int usageExitCode = 2;
constexpr int nothingToWatchExitCode = 1;
// The watcher blocks until the door sends a screen or the sysop types; it
// has nothing of its own to do at any time, so it never wakes by itself
// before this.
constexpr int watcherWaitMs = 24 * 60 * 60 * 1000;

// The watcher's lines on the help page (rows 24 and 25), in the status
// line's colours: over the door's Alt+D entry, and in the gap row 25 leaves
// between the chat key and the caller's charset.
constexpr std::uint8_t statusAttribute = 0x70;
struct HelpText {
  int column;
  int row;
  std::string_view text;
};
constexpr HelpText watcherHelp[] = {
    {30, 24, "[ALT]+[D],[^C] Off Here"},
    {48, 25, "[^]] Detach"},
};

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void fail(const std::string& text, int code) {
  platform::reportToStderr(doorIdentity().name + ": " + text + "\n");
  platform::exitProgram(code);
}

bool parseNode(const std::string& text, int& node) {
  if (text.empty() || text.size() > 5) return false;
  node = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    node = node * 10 + (c - '0');
  }
  return true;
}

// Pads UTF-8 text to a width in cells on the screen: one a character, as
// every glyph of code page 437 (and the \xHH of a control byte) takes.
std::string padded(std::string text, std::size_t width) {
  std::size_t cells = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++cells;
  if (cells < width) text.append(width - cells, ' ');
  return text;
}

std::string listLine(const platform::WatchedNode& entry) {
  std::string line = padded(std::to_string(entry.node), 6);
  if (!entry.answered) return line + "(busy: it did not answer)\n";
  line += padded(platform::cp437ToLogText(entry.status.caller), 26);
  line += padded(std::to_string(entry.status.minutesOn), 5);
  line += padded(std::to_string(entry.status.minutesLeft), 6);
  return line + platform::cp437ToLogText(entry.status.activity) + "\n";
}

// The node to watch: the one given, the only one running, or the sysop's
// choice from the list.
int chooseNode(const std::vector<std::string>& parameters) {
  int node = 0;
  if (parameters.size() > 1)
    fail("--watch takes at most one node (" + doorIdentity().name + " --help lists the options)", usageExitCode);
  if (parameters.size() == 1) {
    if (!parseNode(parameters[0], node)) fail("'" + parameters[0] + "' is not a node number", usageExitCode);
    return node;
  }
  const std::vector<platform::WatchedNode> nodes = platform::listWatchedNodes();
  if (nodes.empty()) {
    print("No door is running in this directory.\n");
    platform::exitProgram(nothingToWatchExitCode);
  }
  if (nodes.size() == 1) return nodes.front().node;
  std::string list = "Node  Caller                    On   Left  Doing\n";
  for (const platform::WatchedNode& entry : nodes) list += listLine(entry);
  print(list + "Watch which node? ");
  std::string answer;
  if (!std::getline(std::cin, answer)) platform::exitProgram(nothingToWatchExitCode);
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  if (!parseNode(answer, node)) fail("'" + answer + "' is not a node number", nothingToWatchExitCode);
  for (const platform::WatchedNode& entry : nodes)
    if (entry.node == node) return node;
  fail("no door is running on node " + answer, nothingToWatchExitCode);
}

[[noreturn]] void leave(const std::string& text, int code = 0) {
  platform::suspendPresenter();
  print(text);
  platform::exitProgram(code);
}

// The sysop's keys go to the door as they come, but for the detach key and
// the two keys no watcher may use.
void forwardKeys(int node) {
  std::string keys;
  while (platform::keyPressed()) {
    const std::uint8_t code = platform::readKey();
    if (code == platform::detachKey) {
      platform::sendWatchKeys(keys);
      leave("Detached from node " + std::to_string(node) + "; the door goes on.\n");
    }
    if (code != 0) {
      keys += static_cast<char>(code);
      continue;
    }
    const std::uint8_t scanCode = platform::readKey();
    if (scanCode == platform::scan::altD) continue;
    keys += '\0';
    keys += static_cast<char>(scanCode);
  }
  platform::sendWatchKeys(keys);
}

}  // namespace

void drawWatcherHelp() {
  std::uint8_t* cells = platform::videoMemory();
  for (const HelpText& help : watcherHelp) {
    for (std::size_t i = 0; i < help.text.size(); ++i) {
      const auto at = static_cast<std::size_t>(((help.row - 1) * platform::screenColumns + help.column - 1) * 2) + i * 2;
      cells[at] = static_cast<std::uint8_t>(help.text[i]);
      cells[at + 1] = statusAttribute;
    }
  }
}

void runWatcher(const std::vector<std::string>& parameters) {
  const int node = chooseNode(parameters);
  // The terminal first: a watcher that could not show the screen would only
  // come and go in the door's log.
  platform::startPresenter();
  if (!platform::hasSysopTerminal()) fail("--watch needs a terminal on standard input and output", nothingToWatchExitCode);
  std::string error;
  if (!platform::attachToNode(node, error)) fail("cannot watch: " + error, nothingToWatchExitCode);
  platform::ignoreCtrlBreakKey();
  platform::resetConsole();
  bool shown = false;
  for (;;) {
    platform::waitForInput(watcherWaitMs);
    switch (platform::takeWatchUpdate()) {
      case platform::WatchUpdate::ended:
        // A door sends its screen as soon as a watcher attaches; one that
        // hangs up first did not take this watcher.
        if (!shown)
          leave("The door on node " + std::to_string(node) +
                    " refused this watcher: only the door's own user may watch it.\n",
                nothingToWatchExitCode);
        leave("The door on node " + std::to_string(node) + " has ended.\n");
      case platform::WatchUpdate::screen:
        shown = true;
        if (platform::watchedStatus().helpPage) drawWatcherHelp();
        break;
      case platform::WatchUpdate::none:
        break;
    }
    forwardKeys(node);
  }
}

}  // namespace door
