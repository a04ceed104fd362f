// The choice of the caller's line and of the telnet layer from the line
// setting, $DOOR_COMn and DOOR32.SYS's comm type and handle, checked against
// descriptors this process really holds.
#include "setup_fixture.h"

#include "driver/setup/settings.h"
#include "driver/supervise/caller_setup.h"
#include "platform/line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using namespace testing_setup;

class LineChoiceOrder : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    unsetenv("DOOR_COM1");
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_), 0);
    testing_door::arrangeCaller([&](door::CallerRecord& caller) {
      caller.comPort = 1;
      caller.baudRate = 38400;
    });
  }
  void TearDown() override {
    unsetenv("DOOR_COM1");
    close(pair_[0]);
    close(pair_[1]);
    platform::chooseLine("", false);
    SetupTest::TearDown();
  }
  void setting(const char* name, const char* value) { door::putSetting(*door::findSetting(name), value); }
  int socket() const { return pair_[0]; }
  int pair_[2] = {-1, -1};
};

struct ChoiceCase {
  const char* name;
  int commType;
  int handle;  // -2: the socket's number
  const char* line;       // the line setting; nullptr: not given
  const char* telnet;     // the telnet setting; nullptr: not given
  const char* doorCom1;   // nullptr: unset
  const char* expected;   // "SOCKET": fd:<the socket>
  bool telnetOn;
};

const ChoiceCase choiceCases[] = {
    {"HandedSocketWithCommType2", 2, -2, nullptr, nullptr, nullptr, "SOCKET", true},
    {"HandedSocketWithCommType0", 0, -2, nullptr, nullptr, nullptr, "SOCKET", false},
    {"TelnetOffWins", 2, -2, nullptr, "off", nullptr, "SOCKET", false},
    {"TelnetOnForStdio", 0, -1, nullptr, "on", nullptr, "stdio", true},
    {"MinusOneIsStdio", 2, -1, nullptr, nullptr, nullptr, "stdio", false},
    {"ZeroIsStdio", 2, 0, nullptr, nullptr, nullptr, "stdio", false},
    {"StandardDescriptorIsStdio", 2, 1, nullptr, nullptr, nullptr, "stdio", false},
    {"ClosedHandleIsStdio", 2, 999, nullptr, nullptr, nullptr, "stdio", false},
    {"LineSettingWinsOverAll", 2, -2, "unix:/run/bbs.sock", nullptr, "/dev/ttyS1", "unix:/run/bbs.sock", false},
    {"LineAutoLeavesTheChoice", 2, -2, "auto", nullptr, nullptr, "SOCKET", true},
    {"DoorComWinsOverTheHandle", 2, -2, nullptr, nullptr, "fd:0", "fd:0", false},
    {"NoDoor32IsStdio", -1, -1, nullptr, nullptr, nullptr, "stdio", false},
};

class LineChoiceCases : public LineChoiceOrder, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LineChoiceCases, PicksTheLineAndTelnet) {
  const ChoiceCase& c = GetParam();
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.commType = static_cast<std::int16_t>(c.commType);
    caller.commHandle = c.handle == -2 ? socket() : c.handle;
  });
  if (c.line != nullptr) setting("line", c.line);
  if (c.telnet != nullptr) setting("telnet", c.telnet);
  if (c.doorCom1 != nullptr) setenv("DOOR_COM1", c.doorCom1, 1);
  const std::string expected = std::string(c.expected) == "SOCKET" ? "fd:" + std::to_string(socket()) : c.expected;
  std::string line;
  ASSERT_EQ(endingOf([&] { line = door::chooseCallerLine(); }), std::nullopt);
  EXPECT_EQ(line, expected);
  EXPECT_EQ(door::callerLineTelnet(), c.telnetOn);
  // What the line opens is the choice, whatever $DOOR_COM1 says.
  std::string opened, error;
  ASSERT_TRUE(platform::lineFor(1, opened, error)) << error;
  EXPECT_EQ(opened, expected);
  EXPECT_EQ(platform::lineTelnet(), c.telnetOn);
}

INSTANTIATE_TEST_SUITE_P(Choices, LineChoiceCases, ::testing::ValuesIn(choiceCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(LineChoiceOrder, HandleThatIsARegularFileIsStdio) {
  const int file = open(dir().c_str(), O_RDONLY | O_CLOEXEC);
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.commType = 2;
    caller.commHandle = file;
  });
  EXPECT_EQ(door::chooseCallerLine(), "stdio");
  EXPECT_FALSE(door::callerLineTelnet());
  close(file);
}

TEST_F(LineChoiceOrder, LocalVisitChoosesNothing) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.baudRate = 0;
    caller.commHandle = socket();
  });
  setting("line", "tcp:127.0.0.1:23");
  EXPECT_EQ(door::chooseCallerLine(), "local");
  std::string opened, error;
  ASSERT_TRUE(platform::lineFor(1, opened, error));
  EXPECT_EQ(opened, "stdio");  // back to $DOOR_COM1, which is unset
}

TEST_F(LineChoiceOrder, BadLineSettingIsASetupFailureNamingIt) {
  setting("line", "ttyS1");
  expectFailure([] { door::chooseCallerLine(); },
                "\xFE ERROR: Setting 'line' ttyS1 is not a device path, stdio, fd:N, tcp:HOST:PORT or unix:PATH!");
}

}  // namespace
