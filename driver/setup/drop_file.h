// What every drop-file reader shares: the path, the existence test, the
// failure messages and the port rule applied after reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace door {

// DOS takes paths of at most 79 characters; a longer directory plus file
// name is cut there (and the file is then normally not found).
inline constexpr std::size_t maxPathLength = 79;

// True when the path is not empty and the file opens for reading and closes
// again. A file the door may read but not write (a BBS that writes its drop
// files as another user, or read-only) is found: the door only reads it.
bool fileExists(std::string_view dosPath);

// dropFileDir followed directly by the name, cut to maxPathLength.
std::string dropFilePath(std::string_view fileName);

// How a drop file is named in its messages. Most readers end the reading
// message with "!"; DOOR.SYS and DORINFO1.DEF have their own wording.
struct DropFileTexts {
  std::string_view name;
  std::string_view readingText = " ERROR reading from file: ";
  std::string_view readingEnd = "!";
};

// The existence test of a drop file before it is opened: a file that is
// really missing (it, or a directory on its path, does not exist) is
// dropFileNotFound; one that exists but cannot be read (its permissions, a
// directory in its place) is a setup failure naming the system's reason:
// "<dir><name> cannot be read: Permission denied".
void requireDropFile(std::string_view dosPath, const DropFileTexts& texts);

// For a path whose drive letter no DOOR_DRIVE_X variable resolves, the hint
// " (set DOOR_DRIVE_C to the directory C: stands for)"; empty otherwise.
std::string driveHint(std::string_view dosPath);

// The three failures, each naming the file as the directory was written
// followed by the name.
[[noreturn]] void dropFileNotFound(const DropFileTexts& texts);
[[noreturn]] void dropFileOpenFailed(const DropFileTexts& texts);
[[noreturn]] void dropFileReadFailed(const DropFileTexts& texts);

// The end of every reader. Port 0 is a local visit, so its rate becomes 0. A
// port outside 0 to 4 with a connect rate names a line the door cannot open:
// rather than run a visit the caller never sees, the door refuses it.
void finishDropFile();

}  // namespace door
