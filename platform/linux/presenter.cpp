// The presenter: headless for now; the ncurses presenter replaces this.
#include "platform/presenter.h"

#include "linux.h"
#include "platform/console.h"
#include "../common/internal.h"

namespace platform {

void startPresenter() {}
void forceHeadless() {}
void presentScreen() {}
bool hasSysopTerminal() { return false; }
void suspendPresenter() {}
void resumePresenter() {}
void ringBell() {}
void setCursorShape(std::uint16_t shape) { storeCursorShape(shape); }
int textModeAtStart() { return 3; }

namespace linux_ {
void stopPresenter() {}
}  // namespace linux_

}  // namespace platform
