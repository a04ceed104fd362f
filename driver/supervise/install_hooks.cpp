#include "driver/supervise/install_hooks.h"

#include "driver/core/supervision_hooks.h"
#include "driver/supervise/multitasker.h"
#include "driver/supervise/wait_pass.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/supervise_state.h"
#include "driver/supervise/sysop_keys.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"

namespace door {

namespace {

// Supervision's own checks keep their state in its part of the driver's
// state, so the object itself holds nothing.
class VisitSupervision final : public Supervision {
 public:
  void drawStatusLine(bool clearFirst) override { door::drawStatusLine(clearFirst); }
  void handleSysopKey(std::uint8_t scanCode) override { door::handleSysopKey(scanCode); }
  std::int16_t minutesRemaining() override { return door::minutesRemaining(); }
  std::int64_t msToTimeLimit() override { return door::msToTimeLimit(); }
  // A wait releases its slice only under a multitasker that was found.
  void releaseTimeSlice() override {
    if (superviseState().multitaskerKind != 0) door::releaseTimeSlice();
  }
  std::int64_t waitPass(bool starts, bool sending) override { return door::waitPass(starts, sending); }
  void sendWaitEnded() override { door::sendWaitEnded(); }
  void noteEnding(std::string_view reason) override { door::noteEnding(reason); }
  void noteEndingMessage(std::string_view message) override { door::noteEndingMessage(message); }
  void noteDropFileType(std::string_view bbsType) override { door::noteDropFileType(bbsType); }
  void logSetupFailure(std::string_view message) override { door::logSetupFailure(message); }
};

}  // namespace

Supervision& visitSupervision() {
  static VisitSupervision checks;
  return checks;
}

void installSupervision() { registerSupervision(visitSupervision()); }

}  // namespace door
