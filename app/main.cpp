// The Qrib: a graffiti board door.
#include "app/door_main.h"
#include "app/visit.h"
#include "qrib/qrib.h"

#include <exception>
#include <string>

namespace {

// The runtime error a program ends with when memory runs out.
constexpr int insufficientMemory = 8;

}  // namespace

int main(int argc, char** argv) {
  qrib::Door door(argc, argv, graffiti::identity());
  try {
    graffiti::Visit visit(door);
    graffiti::runDoor(visit);
  } catch (const std::exception& failure) {
    // A thread or memory the system would not give (a small ulimit -v).
    door.tellSysop(std::string("qrib: out of memory or threads: ") + failure.what() + "\n");
    door.fail(qrib::Error(qrib::ErrorKind::other, {}, insufficientMemory));
  }
}
