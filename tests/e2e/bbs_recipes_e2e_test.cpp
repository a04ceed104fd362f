// One whole visit per recipe of the README's table of BBSes (doc/bbs.md in full):
// each BBS's drop file as it writes it, the descriptors it hands the door, and
// the launch line exactly as the README gives it, with the BBS's own
// substitutions filled in. Each visit saves an entry; each hang-up ends the
// door at once. The README must show every launch line as tested here.
#include "tests/e2e/bbs_launch.h"
#include "tests/e2e/node_directory.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <tuple>
#include <utility>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qrib_test::LaunchedDoor;
using qrib_test::LaunchOptions;
using qrib_test::StandardFiles;

constexpr int stepMs = 15000;
// The descriptor number a BBS hands its socket over as.
constexpr int handedSocket = 7;
constexpr int nodeNumber = 3;

// How the BBS hands the door its caller.
enum class Hands {
  terminal,                 // a pseudo-terminal as standard input and output
  terminalAndLeakedSocket,  // the same, with the BBS's own socket left open too
  socketStandardClosed,     // an inherited socket, standard descriptors closed
  socketStandardNull,       // an inherited socket, standard input /dev/null
  tcpConnectBack,           // a loopback TCP listener the door connects to
  unixConnectBack,          // a Unix socket listener the door connects to
};

// The drop file the BBS writes for the visit.
enum class Drop {
  door32,         // DOOR32.SYS, minutes left on line 9
  door32Seconds,  // DOOR32.SYS as WWIV 5 writes it: seconds left on line 9
  doorSys,        // DOOR.SYS as WWIV 5 writes it (LF lines, minutes on line 19)
};

// Where the BBS starts the door.
enum class StartsIn {
  doorDirectory,  // the door's own directory, as the recipe sets it
  bbsDirectory,   // the BBS's own directory (WWIV's chains)
};

struct Recipe {
  const char* name;
  // The launch line as the README shows it. "qrib" is the binary and
  // /opt/qrib the door's directory; %n and %P stand for the node directory
  // with its slash, %f, %E, %R and {dropFilePath} for the drop file's path,
  // %H for the handed socket's number, {srvPort} for the listener's port and
  // %Z for WWIV's listener (the Unix socket's path, or the TCP port). A
  // script (examples/bbs/) is run with the node number and the socket's
  // descriptor, as the BBS runs it.
  const char* launch;
  const char* nodeSubdirectory;  // where the BBS keeps the node's drop files
  const char* dropName;          // the drop file's name as the BBS writes it
  Drop drop;
  const char* commType;          // DOOR32.SYS line 1
  const char* handle;            // line 2; "%h": the handed socket's number
  const char* lineEnd;
  Hands hands;
  bool rawTelnet;  // the caller's stream is the caller's own telnet connection
  StartsIn startsIn = StartsIn::doorDirectory;
  const char* shell = nullptr;  // the shell the BBS runs the line through (SHELL -c LINE)
  bool killedOnHangUp = false;  // the BBS ends the door with SIGKILL on a hang-up (WWIV's listen modes)
};

const Recipe recipes[] = {
    {"SynchronetNative", "qrib --drop %f", "node3", "DOOR32.SYS", Drop::door32, "0", "-1", "\n", Hands::terminal, false},
    {"SynchronetSocket", "qrib --drop %f --telnet off", "node3", "DOOR32.SYS", Drop::door32, "2", "%h", "\n",
     Hands::socketStandardClosed, false},
    {"Mystic", "qrib --dir /opt/qrib --drop %Pdoor32.sys", "temp3", "door32.sys", Drop::door32, "2", "0", "\r\n",
     Hands::terminal, false, StartsIn::bbsDirectory, "/bin/sh"},
    {"EnigmaStdio", "qrib --drop {dropFilePath}", "drop/node3", "door32.sys", Drop::door32, "2", "-1", "\r\n",
     Hands::terminal, false},
    {"EnigmaStdioWithoutCwd", "qrib --dir /opt/qrib --drop {dropFilePath}", "drop/node3", "door32.sys", Drop::door32,
     "2", "-1", "\r\n", Hands::terminal, false, StartsIn::bbsDirectory},
    {"EnigmaSocket", "qrib --drop {dropFilePath} --line tcp:127.0.0.1:{srvPort}", "drop/node3", "door32.sys",
     Drop::door32, "2", "-1", "\r\n", Hands::tcpConnectBack, false},
    {"WwivStdio", "qrib --dir /opt/qrib --drop %R", "temp3", "door.sys", Drop::doorSys, "", "", "\n",
     Hands::terminalAndLeakedSocket, false, StartsIn::bbsDirectory, "/bin/bash"},
    {"WwivSocket", "qrib --dir /opt/qrib --drop %R --line fd:%H --telnet on", "temp3", "door.sys", Drop::doorSys, "",
     "", "\n", Hands::socketStandardClosed, true, StartsIn::bbsDirectory, "/bin/bash"},
    {"WwivListenSocket", "qrib --dir /opt/qrib --drop %R --line unix:%Z", "temp3", "door.sys", Drop::doorSys, "", "",
     "\n", Hands::unixConnectBack, false, StartsIn::bbsDirectory, "/bin/bash", true},
    {"WwivListenTcp", "qrib --dir /opt/qrib --drop %R --line tcp:127.0.0.1:%Z", "temp3", "door.sys", Drop::doorSys,
     "", "", "\n", Hands::tcpConnectBack, false, StartsIn::bbsDirectory, "/bin/bash", true},
    {"Talisman", "examples/bbs/talisman-qrib.sh", "3", "door32.sys", Drop::door32, "0", "0", "\n", Hands::terminal,
     false},
    {"Magicka", "examples/bbs/magicka-qrib.sh", "node3", "door32.sys", Drop::door32, "2", "%h", "\r\n",
     Hands::socketStandardNull, true},
};

// The minutes the caller has left, as each drop file carries them.
constexpr int minutesLeft = 29;

// DOOR.SYS as WWIV 5 writes it for a caller on node 3: LF line ends, seconds
// left on line 18 and minutes on line 19, the real name on lines 10 and 13.
std::string wwivDoorSys() {
  const std::vector<std::string> lines = {
      "COM1", "38400", "8", std::to_string(nodeNumber), "38400", "Y", "N", "N", "N", "Bob Caller", "Springfield, IL",
      "555-0100", "Bob Caller", "X", "50", "12", "01/02/27", std::to_string(60 * minutesLeft),
      std::to_string(minutesLeft), "GR", "25", "N", "1,2,3", "0", "12/31/99", "1", "Y", "0", "0", "0", "0",
      "01/01/80", "/wwiv/data", "/wwiv/gfiles", "The Sysop", "bobby", "00:01", "Y", "N", "N", "7", "0", "01/02/27",
      "15:30", "00:01", "99", "0", "0", "0", "", "0", "0"};
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The caller's telnet client: its answers to the BBS's negotiation at connect
// (window size, terminal type), a window-size update, and Enter as CR NUL.
const std::string telnetHello = std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xfb\x18", 15);
const std::string windowUpdate = std::string("\xff\xfa\x1f\x00\x84\x00\x2c\xff\xf0", 9);
const std::string typedLines[5] = {"Hello from the BBS", "second", "", "fourth line", "fifth"};

// A launch: the node's directories, the drop file, the descriptors and the
// door, with the test holding the caller's side.
class Launch {
 public:
  // A launch in a node directory of its own, or in the one of an earlier
  // launch (the same node's next visit).
  explicit Launch(const Recipe& recipe, qrib_test::NodeDirectory* earlier = nullptr)
      : recipe_(recipe),
        owned_(earlier == nullptr ? std::make_unique<qrib_test::NodeDirectory>() : nullptr),
        node_(earlier == nullptr ? *owned_ : *earlier) {
    nodeDir_ = node_.path() / "bbs" / recipe.nodeSubdirectory;
    fs::create_directories(nodeDir_);
    LaunchOptions options;
    options.directory = recipe.startsIn == StartsIn::doorDirectory ? node_.path() : node_.path() / "bbs";
    int doorSide = -1;
    switch (recipe.hands) {
      case Hands::terminal: options.standardFiles = StandardFiles::callerTerminal; break;
      case Hands::terminalAndLeakedSocket:
        options.standardFiles = StandardFiles::callerTerminal;
        std::tie(doorSide, bbsSide_) = qrib_test::tcpPair();
        break;
      case Hands::socketStandardClosed:
      case Hands::socketStandardNull:
        options.standardFiles =
            recipe.hands == Hands::socketStandardClosed ? StandardFiles::closed : StandardFiles::nullAndPipes;
        std::tie(doorSide, callerSide_) = qrib_test::tcpPair();
        break;
      case Hands::tcpConnectBack: listener_ = qrib_test::tcpListener(port_); break;
      case Hands::unixConnectBack:
        socketPath_ = (node_.path() / "bbs" / "n3.sock").string();
        fs::remove(socketPath_);
        listener_ = qrib_test::unixListener(socketPath_);
        break;
    }
    if (doorSide >= 0) options.inherited = {{doorSide, handedSocket}};

    dropPath_ = nodeDir_ / recipe.dropName;
    if (recipe.drop == Drop::doorSys) {
      qrib_test::writeBytes(dropPath_, wwivDoorSys());
    } else {
      const std::string handle = std::string(recipe.handle) == "%h" ? std::to_string(handedSocket) : recipe.handle;
      const std::string left = std::to_string(recipe.drop == Drop::door32Seconds ? 60 * minutesLeft : minutesLeft);
      std::string door32;
      for (const std::string& line : {std::string(recipe.commType), handle, std::string("38400"),
                                      std::string("Some BBS 5.0"), std::string("12"), std::string("Bob Caller"),
                                      std::string("bobby"), std::string("50"), left, std::string("1"),
                                      std::to_string(nodeNumber)})
        door32 += line + recipe.lineEnd;
      qrib_test::writeBytes(dropPath_, door32);
    }

    const std::string launch = recipe.launch;
    const std::string binaryDir = fs::path(qrib_test::qribBinary()).parent_path().string();
    const char* path = std::getenv("PATH");
    const std::string searchPath = binaryDir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    if (launch.starts_with("examples/")) {
      options.program = "/bin/sh";
      options.arguments = {(fs::path(QRIB_SOURCE_DIR) / launch).string(), std::to_string(nodeNumber)};
      if (doorSide >= 0) options.arguments.push_back(std::to_string(handedSocket));
      options.environment = {{"PATH", searchPath},
                             {"QRIB_DIR", node_.path().string()},
                             {"MAGICKA_DIR", (node_.path() / "bbs").string()},
                             {"TALISMAN_NODES", (node_.path() / "bbs").string()}};
    } else {
      std::string line = launch;
      replaceAll(line, "/opt/qrib", node_.path().string());
      replaceAll(line, "%n", nodeDir_.string() + "/");
      replaceAll(line, "%P", nodeDir_.string() + "/");
      for (const char* drop : {"%f", "%E", "%R", "{dropFilePath}"}) replaceAll(line, drop, dropPath_.string());
      replaceAll(line, "%H", std::to_string(handedSocket));
      replaceAll(line, "{srvPort}", std::to_string(port_));
      replaceAll(line, "%Z", recipe.hands == Hands::unixConnectBack ? socketPath_ : std::to_string(port_));
      if (recipe.shell != nullptr) {
        // WWIV and Mystic run the command line through a shell.
        options.program = recipe.shell;
        options.arguments = {"-c", line};
        options.environment = {{"PATH", searchPath}};
      } else {
        options.arguments = words(line);
        EXPECT_EQ(options.arguments.front(), "qrib");
        options.arguments.erase(options.arguments.begin());
      }
    }
    door_ = std::make_unique<LaunchedDoor>(options);
    // WWIV keeps its own socket to the caller; a socket door's BBS keeps no copy.
    if (recipe.hands == Hands::terminalAndLeakedSocket)
      bbsCopy_ = doorSide;
    else if (doorSide >= 0)
      close(doorSide);
    if (callerSide_ >= 0) door_->setCaller(std::exchange(callerSide_, -1));
    if (listener_ >= 0) {
      const int accepted = qrib_test::acceptWithin(listener_, stepMs);
      EXPECT_GE(accepted, 0) << "the door did not connect back";
      if (accepted >= 0) door_->setCaller(accepted);
    }
  }
  ~Launch() {
    for (int fd : {listener_, bbsSide_, callerSide_, bbsCopy_})
      if (fd >= 0) close(fd);
  }

  LaunchedDoor& door() { return *door_; }
  qrib_test::NodeDirectory& node() { return node_; }
  int bbsSide() const { return bbsSide_; }

  void send(const std::string& bytes) { door_->send(bytes); }
  std::string enter() const { return recipe_.rawTelnet ? std::string("\r\0", 2) : std::string("\r"); }

 private:
  const Recipe& recipe_;
  std::unique_ptr<qrib_test::NodeDirectory> owned_;
  qrib_test::NodeDirectory& node_;
  fs::path nodeDir_;
  fs::path dropPath_;
  std::unique_ptr<LaunchedDoor> door_;
  int listener_ = -1;
  int port_ = 0;
  std::string socketPath_;
  int bbsSide_ = -1;
  int callerSide_ = -1;
  int bbsCopy_ = -1;
};

// The visit log's lines, one string each.
std::vector<std::string> logLines(const qrib_test::NodeDirectory& node) {
  std::vector<std::string> lines;
  if (!fs::exists(node.file("Qrib.log"))) return lines;
  std::istringstream in(node.read("Qrib.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class UnderTheBbs : public ::testing::TestWithParam<Recipe> {};

TEST_P(UnderTheBbs, WholeVisitSavesAnEntry) {
  Launch launch(GetParam());
  LaunchedDoor& door = launch.door();
  ASSERT_GE(door.caller(), 0);
  const std::string before = launch.node().read("Qrib.dat");
  ASSERT_TRUE(door.waitForCaller("\x1b[6n", stepMs)) << door.err();
  launch.send((GetParam().rawTelnet ? telnetHello : "") + "\x1b[1;1R");
  ASSERT_TRUE(door.waitForCaller("Do you wish to add to the Qrib? ", stepMs)) << door.received();
  launch.send("y");
  ASSERT_TRUE(door.waitForCaller("Make your mark!", stepMs));
  for (const std::string& line : typedLines) {
    if (GetParam().rawTelnet && line == "second")
      launch.send("sec" + windowUpdate + "ond" + launch.enter());  // the caller resizes the window mid-line
    else
      launch.send(line + launch.enter());
    ASSERT_TRUE(door.waitForCaller(line + "\x1b[0;37;40m\r\n", stepMs)) << line;
  }
  ASSERT_TRUE(door.waitForCaller("/n)", stepMs));
  launch.send(launch.enter());
  ASSERT_TRUE(door.waitForCaller("The Qrib 5.3", stepMs));
  EXPECT_EQ(door.waitForExit(stepMs), 0) << door.err();
  std::string entry;
  for (const std::string& line : typedLines) entry += line + "\r\n";
  EXPECT_EQ(launch.node().read("Qrib.dat"), before + entry + "Bob Caller\r\n");
  EXPECT_EQ(door.out(), "");  // nothing but the caller's bytes ever on standard output
  // The log is the door's own, in its directory wherever the BBS started it,
  // and the time left is the caller's minutes.
  const std::vector<std::string> log = logLines(launch.node());
  EXPECT_TRUE(anyLineHas(log, "time left " + std::to_string(minutesLeft) + " min")) << launch.node().read("Qrib.log");
  EXPECT_TRUE(anyLineHas(log, "visit ended: visit completed, exit code 0"));
  if (launch.bbsSide() >= 0) {
    // The BBS's own socket was left alone (nothing sent, not shut down): the
    // caller was on the terminal.
    char byte = 0;
    EXPECT_EQ(recv(launch.bbsSide(), &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
  }
}

TEST_P(UnderTheBbs, HangUpEndsTheDoorAtOnce) {
  Launch launch(GetParam());
  LaunchedDoor& door = launch.door();
  ASSERT_GE(door.caller(), 0);
  const std::string before = launch.node().read("Qrib.dat");
  ASSERT_TRUE(door.waitForCaller("\x1b[6n", stepMs)) << door.err();
  launch.send("\x1b[1;1R");
  ASSERT_TRUE(door.waitForCaller("Do you wish to add to the Qrib? ", stepMs));
  launch.send("yhalf a li");
  ASSERT_TRUE(door.waitForCaller("half a li", stepMs));
  const auto hungUp = std::chrono::steady_clock::now();
  door.hangUp();
  const int code = door.waitForExit(stepMs);
  // A shell that does not exec the line (Mystic's /bin/sh) leads the
  // terminal's session and is ended by the hang-up's SIGHUP; the door, in
  // its process group, gets the same signal and ends as on a carrier loss.
  if (GetParam().shell != nullptr && std::string(GetParam().shell) == "/bin/sh")
    EXPECT_TRUE(code == 0 || code == 128 + SIGHUP) << code;
  else
    EXPECT_EQ(code, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hungUp).count();
  RecordProperty("hangUpMs", static_cast<int>(seconds * 1000));
  // A second or two; the bound is generous for a loaded machine.
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(launch.node().read("Qrib.dat"), before);
}

// WWIV's listen modes end the door with SIGKILL when the caller hangs up: the
// visit's log has no ending line and the node's watch socket stays behind,
// and the node's next visit still runs (its socket takes the old one's place).
class KilledByTheBbs : public ::testing::TestWithParam<Recipe> {};

TEST_P(KilledByTheBbs, OnHangUpTheNodeStillWorks) {
  qrib_test::NodeDirectory* node = nullptr;
  std::unique_ptr<Launch> first = std::make_unique<Launch>(GetParam());
  node = &first->node();
  ASSERT_TRUE(first->door().waitForCaller("\x1b[6n", stepMs)) << first->door().err();
  first->send("\x1b[1;1R");
  ASSERT_TRUE(first->door().waitForCaller("Do you wish to add to the Qrib? ", stepMs));
  // WWIV's kill comes as the caller goes, before the door can see the
  // hang-up itself (the order that leaves the most behind).
  first->door().signal(SIGKILL);
  first->door().hangUp();
  EXPECT_EQ(first->door().waitForExit(stepMs), 128 + SIGKILL);
  std::vector<std::string> log = logLines(*node);
  EXPECT_TRUE(anyLineHas(log, "visit started"));
  EXPECT_FALSE(anyLineHas(log, "visit ended"));

  const std::string before = node->read("Qrib.dat");
  Launch second(GetParam(), node);
  LaunchedDoor& door = second.door();
  ASSERT_TRUE(door.waitForCaller("\x1b[6n", stepMs)) << door.err();
  second.send("\x1b[1;1R");
  ASSERT_TRUE(door.waitForCaller("Do you wish to add to the Qrib? ", stepMs));
  second.send("y");
  ASSERT_TRUE(door.waitForCaller("Make your mark!", stepMs));
  for (const std::string& line : typedLines) {
    second.send(line + second.enter());
    ASSERT_TRUE(door.waitForCaller(line + "\x1b[0;37;40m\r\n", stepMs)) << line;
  }
  ASSERT_TRUE(door.waitForCaller("/n)", stepMs));
  second.send(second.enter());
  EXPECT_EQ(door.waitForExit(stepMs), 0) << door.err();
  std::string entry;
  for (const std::string& line : typedLines) entry += line + "\r\n";
  EXPECT_EQ(node->read("Qrib.dat"), before + entry + "Bob Caller\r\n");
  log = logLines(*node);
  EXPECT_TRUE(anyLineHas(log, "visit ended: visit completed, exit code 0"));
  // One watch socket for the node: the killed door's was replaced.
  int sockets = 0;
  for (const fs::directory_entry& file : fs::directory_iterator(node->path()))
    if (file.path().filename().string().starts_with(".qrib-node")) ++sockets;
  EXPECT_LE(sockets, 1);
  first.reset();
}

INSTANTIATE_TEST_SUITE_P(Recipes, UnderTheBbs, ::testing::ValuesIn(recipes),
                         [](const auto& p) { return std::string(p.param.name); });

std::vector<Recipe> killingRecipes() {
  std::vector<Recipe> killing;
  for (const Recipe& recipe : recipes)
    if (recipe.killedOnHangUp) killing.push_back(recipe);
  return killing;
}

INSTANTIATE_TEST_SUITE_P(Recipes, KilledByTheBbs, ::testing::ValuesIn(killingRecipes()),
                         [](const auto& p) { return std::string(p.param.name); });

// The README's table of BBSes shows each launch line exactly as tested, at
// the start of its cell, and so do the recipes in full (doc/bbs.md).
TEST(RecipesInTheReadme, ShowEveryLaunchLine) {
  const std::string readme = qrib_test::readFile(fs::path(QRIB_SOURCE_DIR) / "README.md");
  const std::string recipesInFull = qrib_test::readFile(fs::path(QRIB_SOURCE_DIR) / "doc" / "bbs.md");
  ASSERT_FALSE(recipesInFull.empty());
  for (const Recipe& recipe : recipes) {
    EXPECT_NE(readme.find(std::string("| `") + recipe.launch + "`"), std::string::npos) << recipe.name;
    EXPECT_NE(recipesInFull.find(recipe.launch), std::string::npos) << recipe.name;
  }
}

}  // namespace
