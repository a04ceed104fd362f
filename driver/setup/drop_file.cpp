// What every drop-file reader shares.
#include "driver/setup/drop_file.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/setup_failure.h"
#include "driver/setup/strings.h"
#include "platform/files.h"

namespace door {

bool fileExists(std::string_view dosPath) {
  if (dosPath.empty()) return false;
  int fd = -1;
  if (platform::openFile(dosPath, platform::OpenMode::read, fd) != 0) return false;
  return platform::closeFile(fd) == 0;
}

void requireDropFile(std::string_view dosPath, const DropFileTexts& texts) {
  if (fileExists(dosPath)) return;
  if (dosPath.empty() || platform::lastFailureWasMissingFile()) dropFileNotFound(texts);
  setupFailure({messageMark, " ERROR: ", caller().dropFileDir, texts.name, " cannot be read: ",
                platform::lastFileFailure().reason});
}

std::string driveHint(std::string_view dosPath) {
  const std::string variable = platform::unresolvedDriveVariable(dosPath);
  if (variable.empty()) return {};
  return " (set " + variable + " to the directory " + std::string(1, variable.back()) + ": stands for)";
}

std::string dropFilePath(std::string_view fileName) {
  std::string path = caller().dropFileDir;
  path += fileName;
  if (path.size() > maxPathLength) path.resize(maxPathLength);
  return path;
}

void dropFileNotFound(const DropFileTexts& texts) {
  setupFailure({messageMark, " ERROR: ", caller().dropFileDir, texts.name, " not found!", driveHint(caller().dropFileDir)});
}

void dropFileOpenFailed(const DropFileTexts& texts) {
  setupFailure({messageMark, " ERROR opening file:  ", caller().dropFileDir, texts.name, "!"});
}

void dropFileReadFailed(const DropFileTexts& texts) {
  setupFailure({messageMark, texts.readingText, caller().dropFileDir, texts.name, texts.readingEnd});
}

void finishDropFile() {
  if (caller().comPort == 0) caller().baudRate = 0;
  if ((caller().comPort < 0 || caller().comPort > 4) && caller().baudRate != 0)
    setupFailure({messageMark, " ERROR: Drop file names serial port ", std::to_string(caller().comPort),
                  ", which this door cannot open!"});
}

}  // namespace door
