// DOS paths on a Linux file system: separators, drive letters and names that
// ignore letter case.
#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

bool exists(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0;
}

char foldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldCase(x) == foldCase(y); });
}

// The entry of dir whose name matches name without regard to letter case; the
// first in byte order when several do, so the choice does not depend on the
// order the file system lists them in.
std::string findIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) return {};
  std::string best;
  while (const dirent* entry = readdir(handle)) {
    std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (sameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  closedir(handle);
  return best;
}

bool hasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string driveVariable(char drive) { return std::string("DOOR_DRIVE_") + foldCase(drive); }

}  // namespace

std::string unresolvedDriveVariable(std::string_view dosPath) {
  if (!hasDriveLetter(dosPath)) return {};
  const std::string variable = driveVariable(dosPath[0]);
  const char* root = std::getenv(variable.c_str());
  return root == nullptr || *root == '\0' ? variable : std::string();
}

std::string resolveDosPath(std::string_view dosPath) {
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');

  std::string result;
  if (hasDriveLetter(path)) {
    const std::string variable = driveVariable(path[0]);
    path.erase(0, 2);
    if (const char* root = std::getenv(variable.c_str()); root != nullptr && *root != '\0') {
      result = root;
      if (result.back() != '/') result += '/';
      if (!path.empty() && path.front() == '/') path.erase(0, 1);
    }
  }

  std::size_t pos = 0;
  if (result.empty() && !path.empty() && path.front() == '/') {
    result.assign(1, '/');
    pos = 1;
  }
  bool lookUp = true;  // false once a component was not found
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (component.empty()) continue;
    if (!result.empty() && result.back() != '/') result += '/';
    if (lookUp && component != "." && component != ".." && !exists(result + component)) {
      std::string found = findIgnoringCase(result, component);
      if (found.empty())
        lookUp = false;
      else
        component = found;
    }
    result += component;
  }
  if (!path.empty() && path.back() == '/' && !result.empty() && result.back() != '/') result += '/';
  return result;
}

}  // namespace platform
