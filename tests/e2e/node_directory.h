// A node directory for end-to-end visits: a copy of the sample screens,
// settings and board, and the drop file a BBS would write for the caller.
#pragma once

#include "tests/e2e/pty_session.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace qrib_test {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::filesystem::file_size(path), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the door as the unprivileged user nobody (needs root), its line
// (DOOR_COM1) handed to nobody first: for a fault of rights that root, whom
// mode bits do not stop, would never meet.
inline SessionOptions asNobody(SessionOptions options) {
  options.launcher = {"/bin/sh", "-c",
                      "chown nobody \"$DOOR_COM1\" && exec /usr/bin/setpriv --reuid=nobody --regid=nogroup "
                      "--clear-groups -- \"$@\"",
                      "sh"};
  return options;
}

// What the BBS tells the door about the caller, as DOOR.SYS carries it.
struct DoorSysCaller {
  std::string name = "Bob Caller";
  std::string port = "COM1:";
  std::string rate = "2400";
  std::string ansi = "GR";
  std::string security = "10";
  std::string minutes = "30";
  std::string lockedRate = "0";  // line 5 of door.cfg
};

class NodeDirectory {
 public:
  explicit NodeDirectory(const DoorSysCaller& caller = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qrib-node-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    for (const char* name : {"qribs.cfg", "title.ans", "title.asc", "Qrib.dat"})
      std::filesystem::copy_file(std::filesystem::path(QRIB_SOURCE_DIR) / "examples" / name, path_ / name);
    writeDropFile(caller);
  }
  ~NodeDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  NodeDirectory(const NodeDirectory&) = delete;
  NodeDirectory& operator=(const NodeDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }
  std::string config() const { return file("door.cfg").string(); }
  std::string read(const std::string& name) const { return readFile(path_ / name); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

  // A visit with the caller's line a pseudo-terminal named in DOOR_COM1.
  SessionOptions overDevice() const {
    SessionOptions options;
    options.arguments = {config()};
    options.workingDirectory = path_.string();
    options.callerLineVariable = "DOOR_COM1";
    return options;
  }
  // A visit with the caller on the door's standard input and output, its
  // standard error kept apart.
  SessionOptions overStdio() const {
    SessionOptions options;
    options.arguments = {config()};
    options.workingDirectory = path_.string();
    options.stderrToPipe = true;
    return options;
  }

  // door.cfg naming DOOR.SYS in this directory, and the DOOR.SYS itself.
  void writeDropFile(const DoorSysCaller& caller) const {
    write("door.cfg", "GAP\r\n" + path_.string() + "\r\n\r\n\r\n" + caller.lockedRate + "\r\n");
    std::string doorSys;
    for (int line = 1; line <= 38; ++line) {
      std::string text = "0";
      if (line == 1) text = caller.port;
      if (line == 2) text = caller.rate;
      if (line == 10) text = caller.name;
      if (line == 15) text = caller.security;
      if (line == 19) text = caller.minutes;
      if (line == 20) text = caller.ansi;
      doorSys += text + "\r\n";
    }
    write("DOOR.SYS", doorSys);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace qrib_test
