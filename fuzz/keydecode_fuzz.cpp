// The sysop key decoder fed any byte stream, whole and cut into pieces the
// input chooses: every cut gives the same keys, an extended key's 0 is always
// followed by a scan code the door knows, and every Ctrl+C byte, and nothing
// else, is a Ctrl+Break.
#include "platform/common/keydecode.h"
#include "platform/keyboard.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using platform::KeyEvent;

std::vector<KeyEvent> decode(std::string_view bytes, std::size_t seed) {
  platform::KeyDecoder decoder;
  std::vector<KeyEvent> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t piece = seed == 0 ? bytes.size() : 1 + (seed + at * 7) % 5;
    decoder.feed(bytes.substr(at, piece), out);
    at += piece;
  }
  decoder.pauseElapsed(out);
  return out;
}

bool knownScanCode(KeyEvent code) {
  if (code >= platform::scan::f1 && code <= platform::scan::f10) return true;
  if (code >= platform::scan::home && code <= platform::scan::del && code != 0x4A && code != 0x4C && code != 0x4E)
    return true;
  // Alt+letter: Q to P, A to L, Z to M.
  return (code >= 0x10 && code <= 0x19) || (code >= 0x1E && code <= 0x26) || (code >= 0x2C && code <= 0x32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<KeyEvent> whole = decode(bytes, 0);
  for (std::size_t seed = 1; seed <= 3; ++seed)
    if (decode(bytes, seed) != whole) std::abort();
  const auto breaks = static_cast<std::size_t>(std::count(whole.begin(), whole.end(), platform::ctrlBreakEvent));
  if (breaks != static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\x03'))) std::abort();
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] > platform::ctrlBreakEvent) std::abort();
    if (whole[i] != 0) continue;
    if (i + 1 >= whole.size() || !knownScanCode(whole[i + 1])) std::abort();
    ++i;
  }
  return 0;
}
