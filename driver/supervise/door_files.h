// The door's own files as qrib --check reports them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// What a problem with one of the door's files does to a visit.
enum class FileProblem { none, spoilsVisit, endsVisit };

// One of the door's own files (a door's settings, title screens, data) as
// --check finds it: whether it opens for reading, in words what was found or
// why not, and what a problem with it would do to a visit.
struct DoorFile {
  std::string name;
  bool found = false;
  std::string why;
  FileProblem problem = FileProblem::none;
};

// A file found or not, by opening it for reading: why is "found", "not
// found" (it or its directory is missing) or "cannot be read: REASON" (the
// system's reason); the problem is none. A door adds what it knows.
DoorFile checkDoorFile(std::string_view name);

// The door's own files, checked, asked for once the door's directory is
// entered.
using DoorFileList = std::function<std::vector<DoorFile>()>;

}  // namespace door
