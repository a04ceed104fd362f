// The load test's short version: eight doors of the real qrib binary at once
// on one board, forty scripted visits over pseudo-terminals (the line named
// in DOOR_COM1 and the line as standard input and output, in turn), and
// every board a visit listed and the board at the end checked against what
// the visits saved. Its figures are printed for the reader, never asserted:
// scripts/load-test.sh runs the long version.
#include "bench/load_visits.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

TEST(LoadVisits, EightDoorsAtOnceKeepTheBoardWhole) {
  qrib_load::LoadOptions options;
  options.doorBinary = QRIB_BINARY;
  options.nodeFiles = std::string(QRIB_SOURCE_DIR) + "/examples";
  options.doors = 8;
  options.visits = 40;
  options.rampMs = 3000;
  const qrib_load::LoadReport report = qrib_load::runLoad(options);
  std::cout << qrib_load::formatReport(report);

  EXPECT_EQ(report.visitsDone, 40);
  EXPECT_EQ(report.nonZeroExits, 0);
  EXPECT_EQ(report.timeouts, 0);
  EXPECT_EQ(report.scriptFailures, 0);
  EXPECT_EQ(report.problemCount, 0);  // the report above names them
  // The run did what it is for: entries were saved and listed back.
  EXPECT_GT(report.visitsSaved, 0);
  EXPECT_GT(report.largestListing, 0);
}

}  // namespace
