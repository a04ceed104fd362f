// The probe of a line set to charset "auto": once the caller has answered the
// ANSI probe, the door asks whether the caller's terminal takes a two-byte
// UTF-8 character as one column, while the ANSI probe reads the rest of its
// answer (which then takes the column test's two reports as well).
#pragma once

#include <cstdint>
#include <string>

namespace door {

// A cursor-position report, ESC [ row ; column R.
struct CursorReport {
  int row = 0;
  int column = 0;
};

// Finds cursor-position reports in what the caller sends, byte by byte.
// Anything else between them is skipped.
struct ReportReader {
  enum class Step : std::uint8_t { idle, escape, row, column };
  Step step = Step::idle;
  int row = 0;
  int column = 0;
};
// True when the byte completes a report, which is then in report.
bool readReport(ReportReader& reader, std::uint8_t byte, CursorReport& report);

// What the caller sends while the ANSI probe reads the rest of its answer:
// the answer itself (the first report), then the two reports of the column
// test, which goes out as soon as the first report is complete.
struct CharsetProbe {
  ReportReader reader;
  int reports = 0;
  bool sent = false;
  CursorReport before;  // the cursor before the test character
  CursorReport after;   // and after it
};

// Sent to the caller only (the local screen never shows it): a report of
// where the cursor is, a carriage return, "é" as UTF-8, and another report.
// A UTF-8 terminal then stands in column 2, one that shows the two bytes as
// two characters in column 3.
inline constexpr const char* columnTest = "\x1b[6n\r\xc3\xa9\x1b[6n";

// Takes one byte of the answer; sends the column test after the first report.
void charsetProbeTake(CharsetProbe& probe, std::uint8_t byte);

// After the ANSI probe's wait: settles the caller's charset (UTF-8
// only when the test character took one column on the cursor's row) and, when
// the test went out, blanks what it wrote and puts the cursor back.
void charsetProbeFinish(const CharsetProbe& probe);

// The bytes that undo the column test: a carriage return, blanks over the
// cells the test character took (both possible cells when that is unknown),
// and the cursor moved back to where the test found it.
std::string columnTestErase(const CharsetProbe& probe);

}  // namespace door
