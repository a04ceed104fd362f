// Watching a headless door: qrib --watch in a tmux pane or on a
// pseudo-terminal, attached to a real door whose caller is on its standard
// input and output.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/watch_support.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qrib_test::DoorSysCaller;
using qrib_test::PtySession;
using qrib_test::SessionOptions;
using qrib_test::TermScreen;
using Node = qrib_test::NodeDirectory;

constexpr int stepMs = 15000;
const std::string probe = "\x1b[6n";
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string fiveLines = "one\rtwo\rthree\rfour\rfive\r";
// DOOR.SYS line 4 of the node directory is 0.
const std::string socketName = ".qrib-node0.sock";

bool tmuxAvailable() { return qrib_test::runCommand("command -v tmux") != ""; }

// The caller answers the probe and reaches the add prompt.
void toTheAddPrompt(PtySession& door) {
  ASSERT_TRUE(door.waitForOutput(probe, stepMs));
  door.send("\x1b[1;1R");
  ASSERT_TRUE(door.waitForOutput(addPrompt, stepMs));
}

// From the add prompt: an entry, saved; the door ends.
void addAnEntry(PtySession& door) {
  door.send("y");
  ASSERT_TRUE(door.waitForOutput("Make your mark!", stepMs));
  door.send(fiveLines);
  ASSERT_TRUE(door.waitForOutput("/n)", stepMs));
  door.send("\r");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

std::string newEntry() { return "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nBob Caller\r\n"; }

// A watcher on a pseudo-terminal of its own, in the node directory.
SessionOptions watcher(const Node& node, const std::string& nodeNumber = "0") {
  SessionOptions options;
  options.arguments = {"--watch", nodeNumber};
  options.workingDirectory = node.path().string();
  options.stderrToPipe = true;
  return options;
}

bool socketThere(const Node& node) { return fs::exists(fs::symlink_status(node.file(socketName))); }

TEST(Watch, TmuxPaneShowsTheCallersScreenAndTheStatusLineAndItsKeysActAsTheSysops) {
  if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  Node node;
  const std::string before = node.read("Qrib.dat");
  // With the shell on, an Alt+D that reached the door would give the caller
  // on its standard input a shell.
  SessionOptions options = node.overStdio();
  options.arguments.insert(options.arguments.begin(), {"--shell", "on"});
  PtySession door(options);
  toTheAddPrompt(door);

  // The shell stays after the watcher, to show how it ended.
  qrib_test::Tmux tmux(node.path(), std::string(QRIB_BINARY) + " --watch; echo \"watcher exit $?\"; sleep 600");
  ASSERT_TRUE(qrib_test::waitPolling(door, [&] { return tmux.text().find(addPrompt.substr(0, 30)) != std::string::npos; },
                                     stepMs))
      << tmux.text();

  // Rows 1 to 23: what the caller's terminal shows, cell by cell.
  TermScreen pane(25, 80);
  tmux.render(pane);
  TermScreen callerScreen(25, 80);
  qrib_test::renderCallerScreen(door.output(), callerScreen);
  for (int row = 1; row <= 23; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(qrib_test::seen(pane.cell(column, row)), qrib_test::seen(callerScreen.cell(column, row)))
          << "column " << column << ", row " << row << "\npane:\n"
          << pane.text() << "caller:\n"
          << callerScreen.text();
  // Rows 24 and 25: the status line, black on light grey.
  EXPECT_NE(pane.row(24).find("Bob Caller"), std::string::npos) << pane.text();
  EXPECT_NE(pane.row(25).find("Time Left : 30"), std::string::npos) << pane.text();
  EXPECT_EQ(qrib_test::seen(pane.cell(2, 24)), (qrib_test::SeenCell{"B", 0, 7}));

  // A second watcher, on a terminal of its own, watches the same node.
  PtySession second(watcher(node));
  ASSERT_TRUE(second.waitForText(25, "Time Left : 30", stepMs)) << second.screen().text() << second.errorOutput();

  // F7 gives five minutes: both watchers show it.
  tmux.sendKeys("F7");
  EXPECT_TRUE(qrib_test::waitPolling(door, [&] { return tmux.text().find("Time Left : 35") != std::string::npos; },
                                     stepMs))
      << tmux.text();
  EXPECT_TRUE(second.waitForText(25, "Time Left : 35", stepMs)) << second.screen().text();
  second.send("\x1d");
  EXPECT_EQ(second.waitForExit(stepMs), 0);
  // The help page says what a watcher's keys do.
  tmux.sendKeys("Home");
  EXPECT_TRUE(qrib_test::waitPolling(door, [&] { return tmux.text().find("[^]] Detach") != std::string::npos; },
                                     stepMs))
      << tmux.text();
  EXPECT_NE(tmux.text().find("[ALT]+[D],[^C] Off Here"), std::string::npos) << tmux.text();
  tmux.sendKeys("Home");

  // F10: chat; what the sysop types in the watcher reaches the caller.
  tmux.sendKeys("F10");
  ASSERT_TRUE(door.waitForOutput(" Chat Mode ", stepMs));
  tmux.sendKeys("hello from the sysop", true);
  EXPECT_TRUE(door.waitForOutput("hello from the sysop", stepMs));
  EXPECT_TRUE(qrib_test::waitPolling(door, [&] { return tmux.text().find("hello from the sysop") != std::string::npos; },
                                     stepMs));
  tmux.sendKeys("Escape");
  ASSERT_TRUE(door.waitForOutput(addPrompt.substr(0, 20), stepMs));

  // Ctrl+C and Alt+D do nothing from a watcher.
  tmux.sendKeys("C-c");
  tmux.sendKeys("M-d");
  // The detach key: the watcher ends, the door carries on.
  tmux.sendKeys("C-]");
  EXPECT_TRUE(qrib_test::waitPolling(door, [&] { return tmux.text().find("watcher exit 0") != std::string::npos; },
                                     stepMs))
      << tmux.text();
  EXPECT_NE(tmux.text().find("Detached from node 0; the door goes on."), std::string::npos) << tmux.text();
  EXPECT_EQ(door.output().find("dropped to DOS"), std::string::npos);
  ASSERT_FALSE(door.exited());
  addAnEntry(door);
  EXPECT_EQ(node.read("Qrib.dat"), before + newEntry());
  const std::string log = node.read("Qrib.log");
  for (const char* event : {"watcher attached: 1 watching", "watcher attached: 2 watching",
                            "sysop gave 5 minutes: time left 35 min", "watcher detached: 1 watching",
                            "sysop chat started", "sysop chat ended", "watcher detached: 0 watching",
                            "entry saved: by \"Bob Caller\"", "visit ended: visit completed, exit code 0"})
    EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
  EXPECT_EQ(log.find("shell"), std::string::npos) << log;
  EXPECT_FALSE(socketThere(node)) << "the socket outlived the door";
}

// A whole visit, the caller's bytes and how long it took.
struct VisitRecord {
  std::string bytes;
  std::chrono::milliseconds took;
};

VisitRecord visit(Node& node, const std::function<void(PtySession&)>& atTheProbe) {
  PtySession door(node.overStdio());
  EXPECT_TRUE(door.waitForOutput(probe, stepMs));
  atTheProbe(door);
  const auto start = std::chrono::steady_clock::now();
  door.send("\x1b[1;1R");
  EXPECT_TRUE(door.waitForOutput(addPrompt, stepMs));
  addAnEntry(door);
  return {door.output(), std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

TEST(Watch, StoppedWatcherCostsTheVisitNothing) {
  Node plainNode;
  const VisitRecord plain = visit(plainNode, [](PtySession&) {});

  Node node;
  std::unique_ptr<PtySession> stopped;
  const VisitRecord watched = visit(node, [&](PtySession&) {
    stopped = std::make_unique<PtySession>(watcher(node));
    ASSERT_TRUE(stopped->waitForText(24, "Bob Caller", stepMs)) << stopped->screen().text();
    ASSERT_EQ(kill(stopped->pid(), SIGSTOP), 0);
  });
  EXPECT_EQ(watched.bytes, plain.bytes);
  // The door never waited for the watcher: the visit took as long as one
  // nobody watched (its pauses are most of it), with room for a loaded machine.
  EXPECT_LT(watched.took.count(), plain.took.count() + 3000) << "plain " << plain.took.count() << " ms";
  EXPECT_NE(node.read("Qrib.log").find("visit ended: visit completed"), std::string::npos);
  kill(stopped->pid(), SIGCONT);
  // Woken, it finds the door gone.
  EXPECT_EQ(stopped->waitForExit(stepMs), 0);
  EXPECT_TRUE(stopped->waitForText("has ended", stepMs)) << stopped->screen().text();
}

TEST(Watch, SocketIsTheUsersOnlyAndRefusesAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the watcher as another user";
  Node node;
  PtySession door(node.overStdio());
  toTheAddPrompt(door);
  struct stat info{};
  ASSERT_EQ(lstat(node.file(socketName).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, geteuid());

  // nobody may reach the directory; the socket's mode stops it first, and
  // with the mode opened up, the door's check of the peer does.
  chmod(node.path().c_str(), 0755);
  SessionOptions asNobody = watcher(node);
  asNobody.launcher = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  {
    PtySession refused(asNobody);
    EXPECT_EQ(refused.waitForExit(stepMs), 1);
    EXPECT_NE(refused.errorOutput().find("Permission denied"), std::string::npos) << refused.errorOutput();
  }
  chmod(node.file(socketName).c_str(), 0666);
  {
    PtySession refused(asNobody);
    EXPECT_EQ(refused.waitForExit(stepMs), 1);
    // Refused before or after it asked to watch.
    const auto toldSo = [&] {
      return refused.screen().text().find("refused this watcher") != std::string::npos ||
             refused.errorOutput().find("refused this watcher") != std::string::npos;
    };
    EXPECT_TRUE(refused.waitUntil(toldSo, stepMs)) << refused.screen().text() << refused.errorOutput();
    EXPECT_EQ(refused.screen().text().find("Bob Caller"), std::string::npos) << "another user saw the screen";
  }
  EXPECT_NE(node.read("Qrib.log").find("watcher refused: a connection from another user"), std::string::npos);
  addAnEntry(door);
}

// A watcher that is not qrib --watch: the door itself drops Alt+D and Ctrl+C
// from a watcher's socket, whatever sends them.
TEST(Watch, DoorDropsAltDAndCtrlCFromAWatchersSocket) {
  Node node;
  SessionOptions options = node.overStdio();
  options.arguments.insert(options.arguments.begin(), {"--shell", "on"});
  PtySession door(options);
  toTheAddPrompt(door);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = node.file(socketName).string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(send(fd, "W", 1, 0), 1);
  // Alt+D, Ctrl+C, then F7 to show the keys were read.
  const char keys[] = {'K', 0, 0x20, 3, 0, 0x41};
  ASSERT_EQ(send(fd, keys, sizeof keys, 0), static_cast<ssize_t>(sizeof keys));
  const auto logged = [&] { return node.read("Qrib.log").find("sysop gave 5 minutes") != std::string::npos; };
  EXPECT_TRUE(qrib_test::waitPolling(door, logged, stepMs)) << node.read("Qrib.log");
  close(fd);
  EXPECT_EQ(door.output().find("dropped to DOS"), std::string::npos);
  EXPECT_FALSE(door.exited()) << "Ctrl+C from a watcher ended the door";
  addAnEntry(door);
  EXPECT_EQ(node.read("Qrib.log").find("shell"), std::string::npos) << node.read("Qrib.log");
}

TEST(Watch, KilledDoorsSocketDoesNotStopTheNextDoorAndALiveOneIsLeftAlone) {
  Node node;
  {
    PtySession killed(node.overStdio());
    ASSERT_TRUE(killed.waitForOutput(probe, stepMs));
    ASSERT_TRUE(socketThere(node));
    kill(killed.pid(), SIGKILL);
    EXPECT_EQ(killed.waitForExit(stepMs), 128 + SIGKILL);
  }
  ASSERT_TRUE(socketThere(node)) << "a killed door cannot remove its socket";

  PtySession door(node.overStdio());
  toTheAddPrompt(door);
  // A second door on the same node while the first runs: it runs, unwatched.
  {
    PtySession second(node.overStdio());
    EXPECT_TRUE(second.waitForErrorOutput("another door is running on this node", stepMs)) << second.errorOutput();
    second.send("\x1b[1;1R");
    EXPECT_TRUE(second.waitForOutput(addPrompt, stepMs));
    second.send("n");
    EXPECT_EQ(second.waitForExit(stepMs), 0);
  }
  ASSERT_TRUE(socketThere(node)) << "the second door took the first one's socket away";
  PtySession watching(watcher(node));
  EXPECT_TRUE(watching.waitForText(24, "Bob Caller", stepMs)) << watching.screen().text() << watching.errorOutput();
  addAnEntry(door);
  EXPECT_EQ(watching.waitForExit(stepMs), 0);
}

// Another user's hand in the door's directory: whoever can rename there
// swaps the new socket at its temporary name (the node's name and the
// door's process id) for a symlink to a file, trying without pause while
// each door starts, as an attacker would. The door changes nothing through
// such a link (the file keeps its mode) and never offers what it did not bind.
TEST(Watch, SocketSwappedForASymlinkWhileDoorsStartChangesNothingThroughIt) {
  Node node;
  const fs::path target = node.file("target");
  node.write("target", "not the door's\n");
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  std::atomic<pid_t> starting{0};  // the door whose socket is to be swapped
  std::atomic<bool> done{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!done.load()) {
      const pid_t pid = starting.load();
      if (pid == 0) {
        starting.wait(0);
        continue;
      }
      // A link made beside it and renamed over the name, in one step.
      const std::string path = node.file(socketName + "." + std::to_string(pid)).string();
      const std::string link = path + ".link";
      if (symlink(target.c_str(), link.c_str()) == 0 && rename(link.c_str(), path.c_str()) == 0) ++swaps;
    }
  });
  int unwatched = 0;  // doors that found the link after binding
  for (int start = 0; start < 100; ++start) {
    PtySession door(node.overStdio());
    starting.store(door.pid());
    starting.notify_one();
    ASSERT_TRUE(door.waitForOutput(probe, stepMs));
    starting.store(0);
    // What the door left at the node's name is its socket, or it said it
    // runs unwatched.
    struct stat info{};
    const bool socketPlaced = lstat(node.file(socketName).c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    kill(door.pid(), SIGKILL);
    door.waitForExit(stepMs);
    const bool toldUnwatched = door.errorOutput().find("no watching") != std::string::npos;
    if (door.errorOutput().find("was changed under the door") != std::string::npos) ++unwatched;
    EXPECT_TRUE(socketPlaced || toldUnwatched) << door.errorOutput();
    fs::remove(node.file(socketName));  // each door starts afresh
  }
  done.store(true);
  starting.store(-1);
  starting.notify_one();
  swapper.join();
  struct stat info{};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u) << swaps.load() << " links renamed in";
  EXPECT_GT(unwatched, 0) << "no door found its socket swapped: the test missed its race";
}

// A directory where others may rename gets no socket, and both the sysop's
// standard error and the log say why; the sticky bit keeps others' hands off
// the door's own entries, so that is safe.
TEST(Watch, DirectoryOthersMayWriteGetsNoSocket) {
  struct Case {
    const char* name;
    mode_t mode;
    bool nobodyOwns;
    std::string refusal;  // empty: the door is watched
  };
  const std::string othersWrite = "others may write the door's directory";
  const std::string anotherUser = "the door's directory belongs to another user";
  std::vector<Case> cases = {
      {"OwnersOnly", 0700, false, ""},
      {"GroupMayWrite", 0770, false, othersWrite},
      {"EveryoneMayWrite", 0777, false, othersWrite},
      {"EveryoneMayWriteWithTheStickyBit", 01777, false, ""},
  };
  if (geteuid() == 0) cases.push_back({"AnotherUsersDirectory", 0755, true, anotherUser});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    ASSERT_EQ(chmod(node.path().c_str(), c.mode), 0);
    if (c.nobodyOwns) {
      ASSERT_EQ(chown(node.path().c_str(), 65534, 65534), 0);
    }
    PtySession door(node.overStdio());
    toTheAddPrompt(door);
    EXPECT_EQ(socketThere(node), c.refusal.empty());
    const std::string log = node.read("Qrib.log");
    if (c.refusal.empty()) {
      EXPECT_EQ(door.errorOutput().find("no watching"), std::string::npos) << door.errorOutput();
      EXPECT_EQ(log.find("no watching"), std::string::npos) << log;
    } else {
      EXPECT_NE(door.errorOutput().find("no watching: " + c.refusal), std::string::npos) << door.errorOutput();
      EXPECT_NE(log.find("no watching: " + c.refusal), std::string::npos) << log;
    }
    kill(door.pid(), SIGKILL);
    door.waitForExit(stepMs);
  }
}

// Another node in the door directory: its drop file in a directory of its
// own, a configuration file of its own; caller is in code page 437.
void addNode(const Node& node, const std::string& number, const std::string& caller) {
  fs::create_directory(node.file("drop" + number));
  std::string doorSys;
  for (int line = 1; line <= 38; ++line) {
    std::string text = "0";
    if (line == 1) text = "COM1:";
    if (line == 2) text = "2400";
    if (line == 4) text = number;
    if (line == 10) text = caller;
    if (line == 15) text = "10";
    if (line == 19) text = number + "0";
    if (line == 20) text = "GR";
    doorSys += text + "\r\n";
  }
  node.write("drop" + number + "/DOOR.SYS", doorSys);
  node.write("node" + number + ".cfg", "GAP\r\n" + node.file("drop" + number).string() + "\r\n\r\n\r\n0\r\n");
}

SessionOptions nodeDoor(const Node& node, const std::string& number) {
  SessionOptions options = node.overStdio();
  options.arguments = {node.file("node" + number + ".cfg").string()};
  return options;
}

// Names with letters beyond ASCII line up in the list as on the screen, and
// the watcher's help page leaves the caller's charset in view.
TEST(Watch, ListLinesUpNamesByTheirWidthAndTheHelpPageKeepsTheCharset) {
  Node node;
  addNode(node, "1", "Zo\x89 Kim");   // Zoë
  addNode(node, "2", "\x9Anal Ay");   // Ünal
  std::vector<std::unique_ptr<PtySession>> doors;
  for (const std::string number : {"1", "2"}) {
    doors.push_back(std::make_unique<PtySession>(nodeDoor(node, number)));
    toTheAddPrompt(*doors.back());
  }
  SessionOptions list = watcher(node);
  list.arguments = {"--watch"};
  PtySession chooser(list);
  ASSERT_TRUE(chooser.waitForText("Watch which node?", stepMs)) << chooser.screen().text();
  const std::string shown = chooser.screen().text();
  const std::string rest = std::string(26 - 7, ' ') + "0    ";
  EXPECT_NE(shown.find("1     Zo\xC3\xAB Kim" + rest + "10    asking whether to add"), std::string::npos) << shown;
  EXPECT_NE(shown.find("2     \xC3\x9Cnal Ay" + rest + "20    asking whether to add"), std::string::npos) << shown;
  chooser.send("2\r");
  ASSERT_TRUE(chooser.waitForText(24, "\xC3\x9Cnal Ay", stepMs)) << chooser.screen().text();
  chooser.send("\x1b[H");  // Home: the help page
  ASSERT_TRUE(chooser.waitForText(25, "[^]] Detach", stepMs)) << chooser.screen().text();
  EXPECT_NE(chooser.screen().row(25).find("Charset: CP437"), std::string::npos) << chooser.screen().text();
  EXPECT_NE(chooser.screen().row(25).find("[F10] Chat Mode"), std::string::npos) << chooser.screen().text();
  chooser.send("\x1d");
  EXPECT_EQ(chooser.waitForExit(stepMs), 0);
  for (auto& door : doors) {
    kill(door->pid(), SIGKILL);
    door->waitForExit(stepMs);
  }
}

TEST(Watch, WithoutANodeListsTheDoorsAndAttachesToTheOneChosen) {
  Node node;
  // Two nodes in one door directory.
  for (const std::string number : {"1", "2"}) addNode(node, number, "Caller Number" + number);
  {
    SessionOptions none = watcher(node);
    none.arguments = {"--watch"};
    PtySession nobodyHere(none);
    EXPECT_EQ(nobodyHere.waitForExit(stepMs), 1);
    EXPECT_NE(nobodyHere.output().find("No door is running in this directory."), std::string::npos);
  }
  std::vector<std::unique_ptr<PtySession>> doors;
  for (const std::string number : {"1", "2"}) {
    doors.push_back(std::make_unique<PtySession>(nodeDoor(node, number)));
    toTheAddPrompt(*doors.back());
  }
  SessionOptions list = watcher(node);
  list.arguments = {"--watch"};
  PtySession chooser(list);
  ASSERT_TRUE(chooser.waitForText("Watch which node?", stepMs)) << chooser.screen().text();
  const std::string shown = chooser.screen().text();
  EXPECT_NE(shown.find("1     Caller Number1            0    10    asking whether to add"), std::string::npos) << shown;
  EXPECT_NE(shown.find("2     Caller Number2            0    20    asking whether to add"), std::string::npos) << shown;
  chooser.send("2\r");
  EXPECT_TRUE(chooser.waitForText(24, "Caller Number2", stepMs)) << chooser.screen().text();
  chooser.send("\x1d");
  EXPECT_EQ(chooser.waitForExit(stepMs), 0);
  for (auto& door : doors) {
    door->send("n");
    EXPECT_EQ(door->waitForExit(stepMs), 0);
  }
}

}  // namespace
