// What the fuzz targets share: a scratch directory made once per process,
// cheap file writes, invariant checks that name what broke, and a leak test
// for descriptors.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// The directory the fuzzer was started in; every check returns there before
// it aborts, so libFuzzer writes its crash file where it was asked to.
inline int startDirectory() {
  static const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// Ends the run when an invariant does not hold.
inline void check(bool holds, const char* what) {
  if (holds) return;
  if (startDirectory() >= 0) {
    [[maybe_unused]] const int back = fchdir(startDirectory());
  }
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Where scratch directories go: $TMPDIR when set, else memory (/dev/shm)
// where there is one, since the board's saves sync the disk on every input.
inline std::filesystem::path scratchRoot() {
  const char* chosen = std::getenv("TMPDIR");
  if ((chosen == nullptr || *chosen == '\0') && access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// One scratch directory per fuzzing process, removed when it ends normally.
// The name is never destroyed: the removal at exit still needs it.
inline const std::string& scratchDirectory() {
  static const std::string* const path = [] {
    startDirectory();
    auto* pattern = new std::string((scratchRoot() / "qrib-fuzz-XXXXXX").string());
    check(mkdtemp(pattern->data()) != nullptr, "a scratch directory can be made");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchDirectory(), ignored);
    });
    return pattern;
  }();
  return *path;
}

inline std::string scratchPath(std::string_view name) { return scratchDirectory() + "/" + std::string(name); }

// The whole file, replaced: one open, one write, one close.
inline void writeFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "a scratch file can be written");
  check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "a scratch file takes its bytes");
  close(fd);
}

inline std::string readFile(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

// Removes every entry of a scratch directory (no subdirectories in it).
inline void emptyDirectory(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || entry->d_type == DT_DIR) continue;
    unlink((path + "/" + std::string(name)).c_str());
  }
  closedir(dir);
}

// The names in a directory, sorted, "." and ".." left out.
inline std::string directoryListing(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  return listing;
}

// The lowest free descriptor: the same before and after an input, or the
// code under test left a file open.
inline int lowestFreeDescriptor() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd;
}

// The current directory is the scratch directory while it lives.
class InScratchDirectory {
 public:
  explicit InScratchDirectory(const std::string& path) {
    check(chdir(path.c_str()) == 0, "the scratch directory can be entered");
  }
  ~InScratchDirectory() { [[maybe_unused]] const int back = fchdir(startDirectory()); }
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;
};

// Consumes an input front to back.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  std::string_view take(std::size_t n) {
    const std::string_view part = bytes_.substr(0, n);
    bytes_.remove_prefix(part.size());
    return part;
  }
  std::string_view rest() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

}  // namespace fuzzing
