// What the caller's charset costs: a large ANSI file (colours, frames, shades,
// accented letters) shown by showFile to a code page 437 caller and to a
// UTF-8 caller on a pseudo-terminal with nothing throttling it, next to cat
// of the same file to the same kind of line. The caller's side counts what
// arrives; each figure is the best of three runs.
#include "driver/serial/charset.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/setup/settings.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/file_display.h"
#include "platform/process.h"
#include "bench/cat_timing.h"

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int runs = 3;

double doorSeconds(const std::string& file, const char* charset, std::size_t bytes) {
  int master = -1, slave = -1;
  char name[256];
  openpty(&master, &slave, name, nullptr, nullptr);
  setenv("DOOR_COM1", name, 1);
  door::putSetting(*door::findSetting("charset"), charset);
  door::CallerRecord record = door::callerRecord();
  record.comPort = 1;
  record.baudRate = 115200;
  record.ansiEnabled = 0;  // the file's own sequences and line ends only
  record.minutesLeft = 600;  // the driver's checks run while the line holds the output
  door::useCallerRecord(std::move(record));
  door::noteDoorStartTime();
  door::openPort(1);
  std::size_t got = 0;
  const auto start = Clock::now();
  std::thread caller([&] { got = bench::drain(master, bytes); });
  door::showFile(file, false);
  door::closePort();
  close(slave);
  caller.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(master);
  if (got < bytes) std::fprintf(stderr, "door (%s): %zu of %zu bytes arrived\n", charset, got, bytes);
  return seconds;
}

template <typename Run>
double best(Run run) {
  double fastest = run();
  for (int i = 1; i < runs; ++i) fastest = std::min(fastest, run());
  return fastest;
}

// One line of ANSI art, 77 bytes and the line end: a colour, a frame with
// shades and blocks, accented text, and back to the default colour.
std::string artLine(std::size_t number) {
  static const std::string colours[] = {"\x1b[1;33;44m", "\x1b[0;36m", "\x1b[1;31;40m", "\x1b[0;32m"};
  std::string line = colours[number % 4] + "\xc9\xcd\xcd\xcd\xbb\xb0\xb1\xb2\xdb\xdc\xdf Caf\x82 cr\x88me \x9c\xe1 \x01\x10\x1e ";
  while (line.size() < 73) line += static_cast<char>(number % 2 == 0 ? '\xc4' : 'x');
  return line + "\x1b[0m\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 5;
  platform::startProcess(1, argv);
  door::installSupervision();  // the shown file's sends wait with the driver's checks
  std::string dir = (std::filesystem::temp_directory_path() / "qrib-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  const std::string file = dir + "/big.ans";
  std::string content;
  for (std::size_t number = 0; content.size() < megabytes * 1000000; ++number) content += artLine(number);
  std::ofstream(file, std::ios::binary) << content;
  // What a UTF-8 caller receives for the same file, and the conversion's
  // own cost, line by line as showFile sends it.
  std::string asUtf8;
  const double convert = best([&] {
    door::SendPhase phase = door::SendPhase::ground;
    asUtf8.clear();
    const auto start = Clock::now();
    for (std::size_t at = 0; at < content.size();) {
      const std::size_t end = content.find('\n', at) + 1;
      door::appendUtf8ForCaller(phase, std::string_view(content).substr(at, end - at), asUtf8);
      at = end;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  });

  const std::string utf8File = dir + "/big-utf8.ans";
  std::ofstream(utf8File, std::ios::binary) << asUtf8;

  const double cat = best([&] { return bench::catSeconds(file, content.size()); });
  const double catUtf8 = best([&] { return bench::catSeconds(utf8File, asUtf8.size()); });
  const double cp437 = best([&] { return doorSeconds(file, "cp437", content.size()); });
  const double utf8 = best([&] { return doorSeconds(file, "utf8", asUtf8.size()); });
  const auto rate = [](std::size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; };
  std::printf("%zu bytes of ANSI art to a pseudo-terminal (best of %d):\n", content.size(), runs);
  std::printf("  cat                    %.3f s  %6.1f MB/s\n", cat, rate(content.size(), cat));
  std::printf("  cat of its UTF-8 form  %.3f s  (%zu bytes)\n", catUtf8, asUtf8.size());
  std::printf("  door, CP437 caller     %.3f s  %6.1f MB/s  door/cat %.2f\n", cp437, rate(content.size(), cp437), cp437 / cat);
  std::printf("  door, UTF-8 caller     %.3f s  %6.1f MB/s of the file (%zu bytes sent)  door/cat %.2f  UTF-8/CP437 %.2f\n", utf8,
              rate(content.size(), utf8), asUtf8.size(), utf8 / cat, utf8 / cp437);
  std::printf("  the conversion alone   %.3f s  %6.1f MB/s\n", convert, rate(content.size(), convert));
  std::remove(file.c_str());
  std::remove(utf8File.c_str());
  rmdir(dir.c_str());
  return 0;
}
