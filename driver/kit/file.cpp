// Shared files and text files as values that close themselves.
#include "qrib/file.h"

#include "driver/kit/driver_calls.h"
#include "driver/setup/text_file.h"
#include "platform/file_probe.h"
#include "platform/files.h"

#include <utility>

namespace qrib {
namespace {

Result<> status(int number) {
  if (number != 0) return kit::fileError(number);
  return {};
}

}  // namespace

Result<SharedFile> SharedFile::tryOpen(std::string_view path, Lock lock) { return openWithin(path, lock, 0); }

Result<SharedFile> SharedFile::openWithin(std::string_view path, Lock lock, int ms) {
  int fd = -1;
  bool busy = false;
  if (const int error = platform::openLockedWithin(path, lock == Lock::exclusive, ms, fd, busy); error != 0)
    return kit::fileError(error);
  if (busy) return Error(ErrorKind::busy, "held by another process", platform::dosError::accessDenied);
  return SharedFile(fd);
}

SharedFile::SharedFile(SharedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)platform::closeFile(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SharedFile::~SharedFile() {
  if (fd_ >= 0) (void)platform::closeFile(fd_);
}

Result<> SharedFile::append(std::string_view bytes) { return status(platform::writeFile(fd_, bytes)); }

Result<std::int64_t> SharedFile::size() {
  std::int64_t size = 0;
  if (const int error = platform::fileSize(fd_, size); error != 0) return kit::fileError(error);
  return size;
}

Result<std::string> SharedFile::readAt(std::int64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  if (const int error = platform::readFileAt(fd_, offset, bytes.data(), count, got); error != 0)
    return kit::fileError(error);
  bytes.resize(got);
  return bytes;
}

Result<> SharedFile::truncate(std::int64_t size) { return status(platform::truncateFile(fd_, size)); }
Result<> SharedFile::sync() { return status(platform::syncFile(fd_)); }
Result<> SharedFile::cutFront(std::string_view path, std::int64_t cut) {
  return status(platform::cutFileFront(path, fd_, cut));
}
Result<> SharedFile::unlock() { return status(platform::unlockFile(fd_)); }

Result<> SharedFile::close() {
  if (fd_ < 0) return {};
  return status(platform::closeFile(std::exchange(fd_, -1)));
}

Result<> probeAppend(std::string_view path) {
  std::string reason;
  if (const int error = platform::probeAppend(path, reason); error != 0)
    return Error(kit::fileError(error).kind(), reason, error);
  return {};
}

bool appendOnly(std::string_view path) { return platform::appendOnlyFile(path); }

struct TextFile::State {
  door::TextFile file;
  bool ownsFile = true;  // false: a shared file's, closed by its owner
};

TextFile::TextFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
TextFile::TextFile(TextFile&& other) noexcept = default;
TextFile& TextFile::operator=(TextFile&& other) noexcept = default;

TextFile::~TextFile() {
  if (state_ && state_->ownsFile && state_->file.fd >= 0) (void)door::closeTextFile(state_->file);
}

Result<TextFile> TextFile::open(std::string_view path) {
  auto state = std::make_unique<State>();
  if (const int error = door::openTextFile(state->file, path); error != 0) return kit::fileError(error);
  return TextFile(std::move(state));
}

TextFile TextFile::reading(SharedFile& file, std::int64_t length) {
  auto state = std::make_unique<State>();
  state->file.fd = file.fd_;
  state->file.bytesLeft = length;
  state->file.positioned = true;
  state->ownsFile = false;
  return TextFile(std::move(state));
}

Result<> TextFile::close() {
  if (!state_->ownsFile || state_->file.fd < 0) {
    state_->file.endOfText = true;
    return {};
  }
  return qrib::status(door::closeTextFile(state_->file));
}

std::int64_t TextFile::taken() const { return door::textTaken(state_->file); }

void TextFile::skipByteOrderMark() { door::skipByteOrderMark(state_->file); }
std::string TextFile::line(std::size_t limit) { return door::readTextLine(state_->file, limit); }
void TextFile::line(std::string& into, std::size_t limit) { door::readTextLine(state_->file, limit, into); }
std::int32_t TextFile::number() { return door::readNumber(state_->file); }
bool TextFile::atEnd() { return door::atEndOfText(state_->file); }
Result<> TextFile::status() const { return qrib::status(state_->file.error); }
std::int32_t TextFile::lineNumber() const { return state_->file.line; }
const std::string& TextFile::numberText() const { return state_->file.numberText; }
std::int32_t TextFile::numberLine() const { return state_->file.numberLine; }

}  // namespace qrib
