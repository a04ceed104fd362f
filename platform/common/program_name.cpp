// The name the platform's reports begin with.
#include "platform/process.h"

namespace platform {
namespace {

std::string& heldName() {
  static std::string name = "qrib";
  return name;
}

}  // namespace

void setProgramName(std::string_view name) { heldName() = name; }

const std::string& programName() { return heldName(); }

}  // namespace platform
