// The door value: the visit from the command line to the exit code.
#include "qrib/visit.h"

#include "driver/kit/attach.h"
#include "driver/kit/driver_calls.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/setup/command_line.h"
#include "driver/setup/door_identity.h"
#include "driver/setup/event_log.h"
#include "driver/setup/settings.h"
#include "driver/supervise/check.h"
#include "driver/supervise/lifecycle.h"
#include "driver/supervise/node_status.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"
#include "driver/supervise/watch_client.h"
#include "driver/term/file_display.h"
#include "driver/term/input.h"
#include "driver/term/output.h"
#include "platform/files.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "driver/supervise/door_files.h"
#include "qrib/text.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace qrib {
namespace {

// The door's files for --check, as the door's identity names them.
door::DoorFileList checkedFiles(std::vector<FileCheck> (*doorFiles)()) {
  if (doorFiles == nullptr) return nullptr;
  return [doorFiles] {
    std::vector<door::DoorFile> files;
    for (const FileCheck& file : doorFiles())
      files.push_back({file.name, file.found, file.why, static_cast<door::FileProblem>(file.problem)});
    return files;
  };
}

[[noreturn]] void printAndEnd(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  platform::exitProgram(0);
}

[[noreturn]] void check(std::vector<FileCheck> (*doorFiles)()) {
  const std::string report = door::runCheck(checkedFiles(doorFiles));
  // After a local logon the terminal is the presenter's: handed back first,
  // so that the report lands on the sysop's ordinary screen.
  if (platform::hasSysopTerminal()) platform::suspendPresenter();
  printAndEnd(door::checkOutput(report));
}

// A wait for a lock another node holds: a moment of tries a millisecond
// apart (most holds are one save, over in milliseconds), then steps short
// enough that a key or a hang-up is noticed at once, long enough to cost
// nothing, each ending in such a moment of tries again (so a hold that ends
// just after a step's try costs no whole step more).
constexpr int firstLockWaitMs = 20;
constexpr int lockStepMs = 250;

// The DOS error a program ends with when memory runs out.
constexpr int insufficientMemory = 8;
// A door built wrong (sysexits' EX_SOFTWARE), as the driver used with no
// supervision ends.
constexpr int misusedExitCode = 70;

// The shortest line a line read takes.
constexpr std::size_t firstLine = 1;

}  // namespace

FileCheck checkFile(std::string_view path) {
  const door::DoorFile file = door::checkDoorFile(path);
  return {file.name, file.found, file.why, static_cast<FileCheck::Problem>(file.problem)};
}

Door::Door(int argc, char** argv, Identity identity) : uncaught_(std::uncaught_exceptions()) {
  door::DoorIdentity own;
  own.name = identity.name;
  own.version = identity.version;
  own.summary = identity.summary;
  own.logName = identity.logName.empty() ? identity.name + ".log" : identity.logName;
  for (Setting& setting : identity.settings)
    own.settings.push_back({std::move(setting.name), std::move(setting.values), std::move(setting.defaultValue),
                            std::move(setting.help)});
  door::setDoorIdentity(std::move(own));
  platform::setProgramName(identity.name);
  const std::string name = identity.name;
  // A setting of the door's own under a name already taken would never be
  // read: the door's author is told at once, before any caller is.
  for (std::size_t i = 0; i < identity.settings.size(); ++i) {
    const std::string& setting = door::doorIdentity().settings[i].name;
    bool taken = std::any_of(door::settingRules.begin(), door::settingRules.end(),
                             [&](const door::SettingRule& rule) { return rule.name == setting; });
    for (std::size_t j = 0; j < i; ++j) taken = taken || door::doorIdentity().settings[j].name == setting;
    if (taken) {
      platform::reportToStderr(name + ": the door's setting \"" + setting +
                               "\" has the name of another setting (the driver's, or one given before)\n");
      platform::exitProgram(misusedExitCode);
    }
  }
  platform::startProcess(argc, argv);
  switch (door::doorCommandLine().action) {
    case door::CommandAction::help: printAndEnd(door::helpText());
    case door::CommandAction::version: printAndEnd(door::versionText());
    case door::CommandAction::check: check(identity.files);
    case door::CommandAction::watch: door::runWatcher(door::doorCommandLine().parameters);
    case door::CommandAction::visit: break;
  }
  try {
    door::driverStartup();
  } catch (const std::exception& failure) {
    // Memory the system would not give (a small ulimit -v).
    platform::reportToStderr(name + ": out of memory: " + failure.what() + "\n");
    platform::runtimeError(insufficientMemory);
  }
  door::setDoorTitle(identity.title.empty() ? identity.name : identity.title);
}

Door::Door(Attached) : attached_(true) {}

Door kit::Attach::door(const Identity& identity) {
  door::setDoorTitle(identity.title.empty() ? identity.name : identity.title);
  return Door(Door::Attached{});
}

Door::~Door() noexcept(false) {
  if (attached_) return;
  if (std::uncaught_exceptions() > uncaught_) {
    platform::reportToStderr(door::doorIdentity().name + ": ended by an exception\n");
    platform::runtimeError(insufficientMemory);
  }
  door::noteEnding("visit completed");
  platform::exitProgram(exitCode_);
}

const Caller& Door::caller() const {
  const door::CallerRecord& record = door::callerRecord();
  caller_.name = record.userName;
  caller_.firstName = record.firstName;
  caller_.alias = record.alias;
  caller_.city = record.city;
  caller_.securityLevel = record.securityLevel;
  caller_.node = record.nodeNumber;
  caller_.remote = door::remoteVisit();
  caller_.ansi = record.ansiEnabled;
  return caller_;
}

std::string Door::setting(std::string_view name) const { return door::settingValue(name); }

void Door::write(std::string_view utf8) { door::writeText(toCp437(utf8)); }
void Door::writeLine(std::string_view utf8) { door::writeLine(toCp437(utf8)); }
void Door::writeCp437(std::string_view bytes) { door::writeText(bytes); }
void Door::writeLineCp437(std::string_view bytes) { door::writeLine(bytes); }

void Door::color(Color foreground, Color background) {
  door::setColor(static_cast<int>(foreground), static_cast<int>(background));
}

void Door::color(int foreground, int background) { door::setColor(foreground, background); }

void Door::clearScreen() { door::clearScreen(); }

void Door::showFile(std::string_view path, bool pause) { door::showFile(path, pause); }

bool Door::probeAnsi() { return door::detectAnsi(); }

char Door::readKey() { return static_cast<char>(door::getKey()); }

std::string Door::readLineCp437(std::size_t maxLength) {
  std::string line;
  door::readLine(line, static_cast<int>(std::clamp<std::size_t>(maxLength, firstLine, door::maxStringLength)));
  return line;
}

std::string Door::readLine(std::size_t maxLength) { return toUtf8(readLineCp437(maxLength)); }

void Door::wait(std::chrono::milliseconds time) { door::waitWithChecks(static_cast<int>(time.count())); }

void Door::pause(std::chrono::milliseconds time) { door::pauseMs(static_cast<int>(time.count())); }

std::chrono::minutes Door::timeLeft() const { return std::chrono::minutes(door::minutesRemaining()); }

Result<SharedFile> Door::openShared(std::string_view path, Lock lock, std::chrono::milliseconds bound) {
  const std::chrono::milliseconds deadline = monotonicTime() + bound;
  Result<SharedFile> file = SharedFile::openWithin(path, lock, std::min<int>(firstLockWaitMs, static_cast<int>(bound.count())));
  for (;;) {
    if (file.ok() || file.error().kind() != ErrorKind::busy) return file;
    const std::chrono::milliseconds left = deadline - monotonicTime();
    if (left.count() <= 0) return file;
    wait(std::min(left, std::chrono::milliseconds(lockStepMs)));
    file = SharedFile::openWithin(path, lock, firstLockWaitMs);
  }
}

void Door::log(std::string_view utf8) { door::logEvent(utf8); }

std::string Door::quoted(std::string_view cp437) { return door::logQuoted(cp437); }

void Door::activity(std::string_view words) { door::setDoorActivity(words); }

void Door::tellSysop(std::string_view utf8) { platform::reportToStderr(toCp437(utf8)); }

void Door::setExitCode(int code) { exitCode_ = code; }
int Door::exitCode() const { return exitCode_; }

void Door::noteEnding(std::string_view reason) { door::noteEnding(reason); }

void Door::end(int code, std::string_view reason) {
  door::noteEnding(reason);
  platform::exitProgram(code);
}

void Door::fail(const Error& error) { platform::runtimeError(error.exitCode()); }

void Door::fail(const Error& error, std::string_view operation, std::string_view file) {
  if (!error.reason().empty()) platform::noteFileFailure(error.exitCode(), error.reason());
  platform::runtimeError(error.exitCode(), operation, file);
}

}  // namespace qrib

namespace qrib {

std::chrono::milliseconds monotonicTime() { return std::chrono::milliseconds(kit::monotonicMs()); }

}  // namespace qrib
