// The Qrib: a graffiti board door.
#include "app/door_main.h"
#include "driver/supervise/lifecycle.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  platform::startProcess(argc, argv);
  door::driverStartup();
  qrib::runDoor();
  platform::exitProgram(0);
}
