// A log that many doors append to at once: each line is one write(2) on a
// descriptor opened with O_APPEND, so lines from different nodes never mix.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The longest log line written; a longer one is cut (and still ends with a
// line end), so one line is always one write.
inline constexpr std::size_t maxLogLineBytes = 1024;

// Appends one line (the line end is added) to the file at path, created with
// mode 0640 when missing. Only a regular file is written: a symbolic link, a
// FIFO or a device is refused, and opening never blocks. False, with the
// reason in error, when the line could not be written whole.
bool appendLogLine(const std::string& path, std::string_view line, std::string& error);

// The local date and time, "YYYY-MM-DD HH:MM:SS".
std::string localDateTime();

}  // namespace platform
