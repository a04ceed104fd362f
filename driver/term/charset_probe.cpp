// The probe of a line set to charset "auto".
#include "driver/term/charset_probe.h"

#include "driver/serial/charset.h"
#include "driver/serial/uart.h"

namespace door {
namespace {

constexpr std::uint8_t escByte = 0x1B;
// Rows and columns of any terminal fit; more digits are counted no further,
// so a stream of digits cannot overflow.
constexpr int maxReportNumber = 9999;
// Reports in the answer: the ANSI probe's, then the column test's two.
constexpr int probeAnswerReport = 1;
constexpr int beforeReport = 2;
constexpr int afterReport = 3;
// The column the cursor reaches when the test character took one column.
constexpr int oneColumnAfter = 2;
// The cells the test character may have taken: one (UTF-8) or two.
constexpr int mostTestCells = 2;

void addDigit(int& number, std::uint8_t byte) {
  if (number < maxReportNumber) number = number * 10 + (byte - '0');
}

bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

bool readReport(ReportReader& reader, std::uint8_t byte, CursorReport& report) {
  using Step = ReportReader::Step;
  switch (reader.step) {
    case Step::idle:
      break;
    case Step::escape:
      if (byte == '[') {
        reader.step = Step::row;
        reader.row = 0;
        reader.column = 0;
        return false;
      }
      break;
    case Step::row:
      if (isDigit(byte)) {
        addDigit(reader.row, byte);
        return false;
      }
      if (byte == ';') {
        reader.step = Step::column;
        return false;
      }
      break;
    case Step::column:
      if (isDigit(byte)) {
        addDigit(reader.column, byte);
        return false;
      }
      if (byte == 'R') {
        reader.step = Step::idle;
        report = {reader.row, reader.column};
        return true;
      }
      break;
  }
  reader.step = byte == escByte ? Step::escape : Step::idle;
  return false;
}

void charsetProbeTake(CharsetProbe& probe, std::uint8_t byte) {
  CursorReport report;
  if (!readReport(probe.reader, byte, report)) return;
  ++probe.reports;
  if (probe.reports == probeAnswerReport && !probe.sent) {
    // Straight to the line: the column test is the caller's terminal's
    // business, and the local screen must not show it.
    sendText(columnTest);
    probe.sent = true;
  } else if (probe.reports == beforeReport) {
    probe.before = report;
  } else if (probe.reports == afterReport) {
    probe.after = report;
  }
}

std::string columnTestErase(const CharsetProbe& probe) {
  const bool measured = probe.reports >= afterReport && probe.after.row == probe.before.row;
  const int cells = measured && probe.after.column == oneColumnAfter ? 1 : mostTestCells;
  std::string erase(1 + static_cast<std::size_t>(cells), ' ');
  erase.front() = '\r';
  if (probe.reports >= beforeReport)
    erase += "\x1b[" + std::to_string(probe.before.row) + ";" + std::to_string(probe.before.column) + "H";
  else
    erase += "\r";
  return erase;
}

void charsetProbeFinish(const CharsetProbe& probe) {
  if (!probe.sent) {
    settleCallerCharset(Charset::cp437);
    return;
  }
  const bool oneColumn = probe.reports >= afterReport && probe.after.row == probe.before.row &&
                         probe.after.column == oneColumnAfter;
  // Erased while the line is still on code page 437: the bytes are ASCII.
  sendText(columnTestErase(probe));
  settleCallerCharset(oneColumn ? Charset::utf8 : Charset::cp437);
}

}  // namespace door
