// DOS paths of any bytes (as configuration, drop and settings files give
// them) resolved on a tree whose names differ only in letter case: the
// result has no backslash, keeps every component but for letter case, finds
// a component whenever its directory holds it in any case (the exact name
// first, else the first in byte order), keeps the spelling of the rest, and
// resolving it again changes nothing.
//
// Input: one byte of options (1: DOOR_DRIVE_C names the tree), then the path.
// Paths with a zero byte are passed over: no file name can hold one.
#include "fuzz_support.h"
#include "platform/files.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fuzzing::check;

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool exists(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0;
}

// The first name of dir in byte order that matches ignoring case.
std::string firstMatch(const std::string& dir, const std::string& name) {
  std::string best;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, error)) {
    const std::string candidate = entry.path().filename().string();
    if (sameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  return best;
}

const std::string& tree() {
  static const std::string* const root = [] {
    auto* path = new std::string(fuzzing::scratchPath("tree"));
    for (const char* dir : {"", "/BBS", "/BBS/Node1", "/BBS/NODE1", "/bbs", "/a b", "/\x8e"})
      mkdir((*path + dir).c_str(), 0755);
    for (const char* file : {"/Qrib.dat", "/qrib.DAT", "/BBS/Node1/DOOR.SYS", "/BBS/Node1/door.cfg",
                             "/BBS/NODE1/Door.Sys", "/a b/x", "/\x8e/\x84"})
      fuzzing::writeFile(*path + file, "x");
    return path;
  }();
  return *root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input input(data, size);
  const unsigned options = input.byte();
  const std::string dosPath(input.rest());
  if (dosPath.find('\0') != std::string::npos) return 0;
  if ((options & 1) != 0)
    setenv("DOOR_DRIVE_C", tree().c_str(), 1);
  else
    unsetenv("DOOR_DRIVE_C");

  fuzzing::InScratchDirectory inside(tree());
  const std::string resolved = platform::resolveDosPath(dosPath);
  check(resolved.find('\\') == std::string::npos, "a resolved path has no backslash");
  check(platform::resolveDosPath(dosPath) == resolved, "resolving is the same every time");

  // What the path names after its drive, and where that starts.
  std::string_view rest = dosPath;
  std::string start;
  const bool drive = rest.size() >= 2 && rest[1] == ':' &&
                     ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  if (drive) rest.remove_prefix(2);
  if (drive && (dosPath[0] == 'C' || dosPath[0] == 'c') && (options & 1) != 0)
    start = tree() + "/";
  else if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
    start = "/";
  check(resolved.compare(0, start.size(), start) == 0, "a drive or a leading separator gives the path's root");

  const std::vector<std::string> asked = components(rest);
  const std::vector<std::string> got = components(std::string_view(resolved).substr(start.size()));
  check(asked.size() == got.size(), "every component is kept");
  std::string at = start;
  bool found = true;
  for (std::size_t i = 0; i < asked.size() && i < got.size(); ++i) {
    check(sameIgnoringCase(asked[i], got[i]), "a component changes only in letter case");
    if (asked[i] == "." || asked[i] == ".." || !found) {
      check(got[i] == asked[i], "a component not looked up keeps its spelling");
    } else if (exists(at + asked[i])) {
      check(got[i] == asked[i], "an exact name is taken as it is");
    } else {
      const std::string match = firstMatch(at, asked[i]);
      check(got[i] == (match.empty() ? asked[i] : match), "a name is found in any case, the first in byte order");
      found = !match.empty();
    }
    at += got[i] + "/";
  }
  if (resolved.size() < 2 || resolved[1] != ':')
    check(platform::resolveDosPath(resolved) == resolved, "a resolved path resolves to itself");
  return 0;
}
