// The local date and time for log lines.
#include "platform/log_file.h"

#include <time.h>

#include <array>

namespace platform {

std::string localDateTime() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> text{};
  const std::size_t length = strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text.data(), length);
}

}  // namespace platform
