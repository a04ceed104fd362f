// A real telnet client's stream through the door's telnet layer, on the
// caller's own telnet connection handed over as a socket (comm type 2): the
// client's negotiation at connect, Enter as CR NUL and as CR LF, a window-size
// change in the middle of an entry line, a byte 255 typed, and a title screen
// that holds byte 255. The entry is stored clean, and once the doubled 255s
// are taken back, the caller receives exactly what a plain line gets.
#include "tests/e2e/bbs_launch.h"
#include "tests/e2e/fixtures/netkit_telnet.h"
#include "tests/e2e/node_directory.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

namespace telnet = qrib_test::netkit_telnet;
using qrib_test::LaunchedDoor;
using qrib_test::LaunchOptions;

constexpr int stepMs = 15000;
constexpr int handedSocket = 7;

// A title with byte 255 (a blank in code page 437) among its text.
const std::string title = "\x1b[0;1;33mThe \xff wall \xff\xff of fame\x1b[0m\r\n";

struct Visit {
  std::string received;
  std::string board;
  int exitCode = 0;
};

// One visit over a handed-over TCP socket. With telnet, the caller speaks as
// the captured client does; without, it sends the same text plainly.
Visit visitOverASocket(bool withTelnet, const std::string& enter) {
  qrib_test::NodeDirectory node;
  node.write("title.ans", title);
  node.write("door32.sys", std::string(withTelnet ? "2" : "0") + "\r\n" + std::to_string(handedSocket) +
                               "\r\n38400\r\nBBS\r\n1\r\nBob Caller\r\nbob\r\n50\r\n30\r\n1\r\n1\r\n");
  auto [doorSide, callerSide] = qrib_test::tcpPair();
  LaunchOptions options;
  options.arguments = {"--drop", "door32.sys"};
  options.directory = node.path();
  options.standardFiles = qrib_test::StandardFiles::closed;
  options.inherited = {{doorSide, handedSocket}};
  LaunchedDoor door(options);
  close(doorSide);
  door.setCaller(callerSide);
  const std::string plainEnter = "\r";
  const std::string& lineEnd = withTelnet ? enter : plainEnter;
  Visit visit;
  if (withTelnet) door.send(telnet::atConnect);
  EXPECT_TRUE(door.waitForCaller("\x1b[6n", stepMs));
  door.send("\x1b[1;1R");
  EXPECT_TRUE(door.waitForCaller("Do you wish to add to the Qrib? ", stepMs));
  door.send("y");
  EXPECT_TRUE(door.waitForCaller("Make your mark!", stepMs));
  door.send("ab" + (withTelnet ? telnet::resize : "") + "c" + lineEnd);
  EXPECT_TRUE(door.waitForCaller("abc\x1b[0;37;40m\r\n", stepMs));
  door.send("x" + (withTelnet ? telnet::typed255 : std::string("\xff")) + "y" + lineEnd);
  EXPECT_TRUE(door.waitForCaller(withTelnet ? "x\xff\xffy\x1b[0;37;40m\r\n" : "x\xffy\x1b[0;37;40m\r\n", stepMs));
  for (const char* line : {"three", "four", "five"}) {
    door.send(line + lineEnd);
    EXPECT_TRUE(door.waitForCaller(std::string(line) + "\x1b[0;37;40m\r\n", stepMs));
  }
  EXPECT_TRUE(door.waitForCaller("/n)", stepMs));
  door.send(lineEnd);
  EXPECT_TRUE(door.waitForCaller("The Qrib 5.3", stepMs));
  visit.exitCode = door.waitForExit(stepMs);
  visit.received = door.received();
  visit.board = node.read("Qrib.dat");
  return visit;
}

// The door's bytes with every doubled 255 taken back; false when a 255
// stands alone (which a telnet client would take as a command).
bool undoubled(const std::string& wire, std::string& plain) {
  plain.clear();
  for (std::size_t i = 0; i < wire.size(); ++i) {
    plain += wire[i];
    if (static_cast<unsigned char>(wire[i]) != 255) continue;
    if (i + 1 >= wire.size() || static_cast<unsigned char>(wire[i + 1]) != 255) return false;
    ++i;
  }
  return true;
}

struct EnterCase {
  const char* name;
  std::string enter;
};

class RealTelnetClient : public ::testing::TestWithParam<EnterCase> {};

TEST_P(RealTelnetClient, EntryStoredCleanAndTheCallerSeesWhatAPlainLineShows) {
  const Visit overTelnet = visitOverASocket(true, GetParam().enter);
  const Visit plain = visitOverASocket(false, "\r");
  EXPECT_EQ(overTelnet.exitCode, 0);
  EXPECT_EQ(plain.exitCode, 0);
  const std::string entry = "abc\r\nx\xffy\r\nthree\r\nfour\r\nfive\r\nBob Caller\r\n";
  EXPECT_EQ(overTelnet.board.substr(overTelnet.board.size() - entry.size()), entry);
  EXPECT_EQ(overTelnet.board, plain.board);
  std::string taken;
  ASSERT_TRUE(undoubled(overTelnet.received, taken)) << "a lone 255 reached the caller";
  EXPECT_NE(overTelnet.received.find("The \xff\xff wall \xff\xff\xff\xff of fame"), std::string::npos);
  EXPECT_EQ(taken.size(), plain.received.size());
  EXPECT_TRUE(taken == plain.received) << "first difference at byte "
                                       << std::mismatch(taken.begin(), taken.end(), plain.received.begin(),
                                                        plain.received.end()).first - taken.begin();
}

INSTANTIATE_TEST_SUITE_P(Enter, RealTelnetClient,
                         ::testing::Values(EnterCase{"CrNul", telnet::enterCrNul}, EnterCase{"CrLf", telnet::enterCrLf}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// XON and XOFF reach the driver through the telnet layer, also when the
// client's commands stand round them: XOFF holds the door's output, XON lets
// it go on.
TEST(RealTelnetClientFlow, XoffAndXonWorkThroughTheLayer) {
  qrib_test::NodeDirectory node;
  node.write("door32.sys", "2\r\n" + std::to_string(handedSocket) +
                               "\r\n38400\r\nBBS\r\n1\r\nBob Caller\r\nbob\r\n50\r\n30\r\n1\r\n1\r\n");
  auto [doorSide, callerSide] = qrib_test::tcpPair();
  LaunchOptions options;
  options.arguments = {"--drop", "door32.sys"};
  options.directory = node.path();
  options.standardFiles = qrib_test::StandardFiles::closed;
  options.inherited = {{doorSide, handedSocket}};
  LaunchedDoor door(options);
  close(doorSide);
  door.setCaller(callerSide);
  door.send(telnet::atConnect);
  ASSERT_TRUE(door.waitForCaller("\x1b[6n", stepMs));
  // The probe's answer, a no-operation command, then XOFF.
  door.send(std::string("\x1b[1;1R\xff\xf1\x13", 9));
  const std::size_t held = door.received().size();
  // The title is due right after the answer; for two and a half seconds
  // the door sends nothing.
  const std::pair<const LaunchedDoor*, std::size_t> since{&door, held};
  EXPECT_FALSE(door.waitUntil(
      [](const LaunchedDoor& d, const void* context) {
        return d.received().size() > static_cast<const std::pair<const LaunchedDoor*, std::size_t>*>(context)->second;
      },
      &since, 2500));
  door.send(telnet::resize + "\x11");
  ASSERT_TRUE(door.waitForCaller("Do you wish to add to the Qrib? ", stepMs));
  door.send("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

}  // namespace
