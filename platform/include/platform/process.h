// The program's one exit path, the command line and the environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ExitHandler = void (*)();

// Called once by main() before anything else: makes sure descriptors 0 to 2
// are open (on /dev/null where they were closed, so that nothing the door
// opens later takes their place), keeps the command line and routes SIGINT,
// SIGTERM and SIGHUP to the exit path.
void startProcess(int argc, char** argv);

// Installs the handler that runs exactly once on every ending.
void setExitHandler(ExitHandler handler);

// Ends the program: runs the exit handler once (unless it is already running),
// then ends the process with the code. Every ending of the door comes here.
[[noreturn]] void exitProgram(int code);

// An unhandled input or output error: the exit handler runs, then
// "Runtime error N" is reported on the local console and on standard error
// (after the sysop's screen is given back), and N is the exit code.
[[noreturn]] void runtimeError(int dosErrorNumber);
// The same, naming what failed: the line "qrib: OPERATION FILE: REASON"
// ("qrib: writing Qrib.dat: No space left on device") comes before
// "Runtime error N" on standard error and is in the visit log's ending line;
// the reason is the system's for the file call that failed with N. The
// number and the exit code are those of runtimeError(N).
[[noreturn]] void runtimeError(int dosErrorNumber, std::string_view operation, std::string_view fileName);

// How the program is ending, as the exit handler finds it: the code and what
// started the ending (the first of them, when one ending leads to another).
enum class EndingCause { exitCall, runtimeError, ctrlBreak, signal };
struct ProgramEnding {
  EndingCause cause = EndingCause::exitCall;
  int code = 0;
  int signalNumber = 0;  // for EndingCause::signal
  std::string context;   // for EndingCause::runtimeError: what failed, when named
};
const ProgramEnding& programEnding();

// Ctrl+Break at the sysop's keyboard: "^C" and a new line on the local
// screen, then the exit path with code 255.
[[noreturn]] void ctrlBreak();

// The name the platform's reports on standard error begin with ("qrib: "):
// the door's, set before start-up.
void setProgramName(std::string_view name);

// Writes text to standard error as UTF-8 (the bytes are code page 437), with
// control bytes other than line ends and tabs escaped as \xHH. Used for
// diagnostics a sysop finds in the BBS's log; never standard output.
void reportToStderr(std::string_view cp437Text);

// Standard error is the very file standard input or output is (one terminal,
// socket, pipe or file): what the door writes there reaches whoever is on
// the other end of its standard input and output.
bool stderrSharesStandardIo();

// While a sink is set, reportToStderr hands each report (code page 437, as
// given) to it in place of writing it: standard error is then the caller's
// line, and the sink takes the report to the sysop. nullptr writes again.
using ReportSink = void (*)(std::string_view cp437Text);
void divertReports(ReportSink sink);

// Bytes on standard error as they are, diverted or not: the one plain line a
// caller is shown in place of the sysop's message.
void writeStandardError(std::string_view bytes);

// Runs a command interpreter with an empty command line in the foreground on
// the sysop's terminal and waits for it to end; false when it could not be
// started. The banner (code page 437, one line) is shown on that terminal
// first. The interpreter has the terminal as standard input, output and
// error, and no other descriptor of the door's (the caller's line, files,
// the door's own pipes). The door's own signal handling is set aside while
// it runs.
bool runCommandInterpreter(const std::string& program, std::string_view banner);

// The current directory, and changing it (0 or a DOS error number).
std::string currentDirectory();
int changeDirectory(const std::string& path);

// The command-line parameters after the program name.
const std::vector<std::string>& commandLine();

// An environment variable, or nullptr when it is not set.
const char* environment(const char* name);

}  // namespace platform
