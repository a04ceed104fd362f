// What a door sees: this file includes qrib/qrib.h and nothing else of the
// driver or the platform, and names every operation the public headers
// declare, so one that the libraries do not define with the same
// parameters fails to link here. The list is also the kit's size: one entry
// per operation a door can call.
#include "qrib/qrib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Operation {
  const char* name;
  bool defined;
};

template <typename Pointer>
Operation operation(const char* name, Pointer address) {
  return {name, address != nullptr};
}

using qrib::Door;
using qrib::SharedFile;
using qrib::TextFile;

const std::vector<Operation>& publicOperations() {
  static const std::vector<Operation> operations = {
      // qrib/visit.h
      operation("caller", &Door::caller),
      operation("setting", &Door::setting),
      operation("write", &Door::write),
      operation("writeLine", &Door::writeLine),
      operation("writeCp437", &Door::writeCp437),
      operation("writeLineCp437", &Door::writeLineCp437),
      operation("color", static_cast<void (Door::*)(qrib::Color, qrib::Color)>(&Door::color)),
      operation("color(numbers)", static_cast<void (Door::*)(int, int)>(&Door::color)),
      operation("clearScreen", &Door::clearScreen),
      operation("showFile", &Door::showFile),
      operation("probeAnsi", &Door::probeAnsi),
      operation("readKey", &Door::readKey),
      operation("readLineCp437", &Door::readLineCp437),
      operation("readLine", &Door::readLine),
      operation("wait", &Door::wait),
      operation("pause", &Door::pause),
      operation("timeLeft", &Door::timeLeft),
      operation("openShared", &Door::openShared),
      operation("log", &Door::log),
      operation("quoted", &Door::quoted),
      operation("activity", &Door::activity),
      operation("tellSysop", &Door::tellSysop),
      operation("setExitCode", &Door::setExitCode),
      operation("exitCode", &Door::exitCode),
      operation("noteEnding", &Door::noteEnding),
      operation("end", &Door::end),
      operation("fail", static_cast<void (Door::*)(const qrib::Error&, std::string_view, std::string_view)>(&Door::fail)),
      operation("fail(error)", static_cast<void (Door::*)(const qrib::Error&)>(&Door::fail)),
      operation("checkFile", &qrib::checkFile),
      operation("monotonicTime", &qrib::monotonicTime),
      // qrib/text.h
      operation("toCp437", &qrib::toCp437),
      operation("toUtf8", &qrib::toUtf8),
      operation("upperCase(text)", static_cast<std::string (*)(std::string)>(&qrib::upperCase)),
      operation("upperCase(byte)", static_cast<char (*)(char)>(&qrib::upperCase)),
      // qrib/file.h
      operation("SharedFile::tryOpen", &SharedFile::tryOpen),
      operation("SharedFile::append", &SharedFile::append),
      operation("SharedFile::size", &SharedFile::size),
      operation("SharedFile::readAt", &SharedFile::readAt),
      operation("SharedFile::truncate", &SharedFile::truncate),
      operation("SharedFile::sync", &SharedFile::sync),
      operation("SharedFile::cutFront", &SharedFile::cutFront),
      operation("SharedFile::unlock", &SharedFile::unlock),
      operation("SharedFile::close", &SharedFile::close),
      operation("probeAppend", &qrib::probeAppend),
      operation("appendOnly", &qrib::appendOnly),
      operation("TextFile::open", &TextFile::open),
      operation("TextFile::reading", &TextFile::reading),
      operation("TextFile::skipByteOrderMark", &TextFile::skipByteOrderMark),
      operation("TextFile::line", static_cast<std::string (TextFile::*)(std::size_t)>(&TextFile::line)),
      operation("TextFile::line(into)", static_cast<void (TextFile::*)(std::string&, std::size_t)>(&TextFile::line)),
      operation("TextFile::number", &TextFile::number),
      operation("TextFile::atEnd", &TextFile::atEnd),
      operation("TextFile::close", &TextFile::close),
      operation("TextFile::status", &TextFile::status),
      operation("TextFile::taken", &TextFile::taken),
      operation("TextFile::lineNumber", &TextFile::lineNumber),
      operation("TextFile::numberText", &TextFile::numberText),
      operation("TextFile::numberLine", &TextFile::numberLine),
  };
  return operations;
}

TEST(PublicOperations, EveryOneTheHeadersDeclareIsInTheLibraries) {
  for (const Operation& op : publicOperations()) EXPECT_TRUE(op.defined) << op.name;
}

}  // namespace
