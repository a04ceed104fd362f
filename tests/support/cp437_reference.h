// Code page 437 as sources independent of the door have it: for tests that
// check the door's tables and play a code page 437 terminal.
#pragma once

#include <string>

namespace qrib_test {

struct Reference {
  char32_t ch;
  const char* utf8;
};

// Bytes 128 to 255, generated once from Python's codec:
//   for b in range(128, 256): c = bytes([b]).decode("cp437"); print(hex(ord(c)), c.encode("utf-8"))
inline const Reference pythonCp437[128] = {
    {0x00C7, "\xc3\x87"}, {0x00FC, "\xc3\xbc"}, {0x00E9, "\xc3\xa9"}, {0x00E2, "\xc3\xa2"},
    {0x00E4, "\xc3\xa4"}, {0x00E0, "\xc3\xa0"}, {0x00E5, "\xc3\xa5"}, {0x00E7, "\xc3\xa7"},
    {0x00EA, "\xc3\xaa"}, {0x00EB, "\xc3\xab"}, {0x00E8, "\xc3\xa8"}, {0x00EF, "\xc3\xaf"},
    {0x00EE, "\xc3\xae"}, {0x00EC, "\xc3\xac"}, {0x00C4, "\xc3\x84"}, {0x00C5, "\xc3\x85"},
    {0x00C9, "\xc3\x89"}, {0x00E6, "\xc3\xa6"}, {0x00C6, "\xc3\x86"}, {0x00F4, "\xc3\xb4"},
    {0x00F6, "\xc3\xb6"}, {0x00F2, "\xc3\xb2"}, {0x00FB, "\xc3\xbb"}, {0x00F9, "\xc3\xb9"},
    {0x00FF, "\xc3\xbf"}, {0x00D6, "\xc3\x96"}, {0x00DC, "\xc3\x9c"}, {0x00A2, "\xc2\xa2"},
    {0x00A3, "\xc2\xa3"}, {0x00A5, "\xc2\xa5"}, {0x20A7, "\xe2\x82\xa7"}, {0x0192, "\xc6\x92"},
    {0x00E1, "\xc3\xa1"}, {0x00ED, "\xc3\xad"}, {0x00F3, "\xc3\xb3"}, {0x00FA, "\xc3\xba"},
    {0x00F1, "\xc3\xb1"}, {0x00D1, "\xc3\x91"}, {0x00AA, "\xc2\xaa"}, {0x00BA, "\xc2\xba"},
    {0x00BF, "\xc2\xbf"}, {0x2310, "\xe2\x8c\x90"}, {0x00AC, "\xc2\xac"}, {0x00BD, "\xc2\xbd"},
    {0x00BC, "\xc2\xbc"}, {0x00A1, "\xc2\xa1"}, {0x00AB, "\xc2\xab"}, {0x00BB, "\xc2\xbb"},
    {0x2591, "\xe2\x96\x91"}, {0x2592, "\xe2\x96\x92"}, {0x2593, "\xe2\x96\x93"}, {0x2502, "\xe2\x94\x82"},
    {0x2524, "\xe2\x94\xa4"}, {0x2561, "\xe2\x95\xa1"}, {0x2562, "\xe2\x95\xa2"}, {0x2556, "\xe2\x95\x96"},
    {0x2555, "\xe2\x95\x95"}, {0x2563, "\xe2\x95\xa3"}, {0x2551, "\xe2\x95\x91"}, {0x2557, "\xe2\x95\x97"},
    {0x255D, "\xe2\x95\x9d"}, {0x255C, "\xe2\x95\x9c"}, {0x255B, "\xe2\x95\x9b"}, {0x2510, "\xe2\x94\x90"},
    {0x2514, "\xe2\x94\x94"}, {0x2534, "\xe2\x94\xb4"}, {0x252C, "\xe2\x94\xac"}, {0x251C, "\xe2\x94\x9c"},
    {0x2500, "\xe2\x94\x80"}, {0x253C, "\xe2\x94\xbc"}, {0x255E, "\xe2\x95\x9e"}, {0x255F, "\xe2\x95\x9f"},
    {0x255A, "\xe2\x95\x9a"}, {0x2554, "\xe2\x95\x94"}, {0x2569, "\xe2\x95\xa9"}, {0x2566, "\xe2\x95\xa6"},
    {0x2560, "\xe2\x95\xa0"}, {0x2550, "\xe2\x95\x90"}, {0x256C, "\xe2\x95\xac"}, {0x2567, "\xe2\x95\xa7"},
    {0x2568, "\xe2\x95\xa8"}, {0x2564, "\xe2\x95\xa4"}, {0x2565, "\xe2\x95\xa5"}, {0x2559, "\xe2\x95\x99"},
    {0x2558, "\xe2\x95\x98"}, {0x2552, "\xe2\x95\x92"}, {0x2553, "\xe2\x95\x93"}, {0x256B, "\xe2\x95\xab"},
    {0x256A, "\xe2\x95\xaa"}, {0x2518, "\xe2\x94\x98"}, {0x250C, "\xe2\x94\x8c"}, {0x2588, "\xe2\x96\x88"},
    {0x2584, "\xe2\x96\x84"}, {0x258C, "\xe2\x96\x8c"}, {0x2590, "\xe2\x96\x90"}, {0x2580, "\xe2\x96\x80"},
    {0x03B1, "\xce\xb1"}, {0x00DF, "\xc3\x9f"}, {0x0393, "\xce\x93"}, {0x03C0, "\xcf\x80"},
    {0x03A3, "\xce\xa3"}, {0x03C3, "\xcf\x83"}, {0x00B5, "\xc2\xb5"}, {0x03C4, "\xcf\x84"},
    {0x03A6, "\xce\xa6"}, {0x0398, "\xce\x98"}, {0x03A9, "\xce\xa9"}, {0x03B4, "\xce\xb4"},
    {0x221E, "\xe2\x88\x9e"}, {0x03C6, "\xcf\x86"}, {0x03B5, "\xce\xb5"}, {0x2229, "\xe2\x88\xa9"},
    {0x2261, "\xe2\x89\xa1"}, {0x00B1, "\xc2\xb1"}, {0x2265, "\xe2\x89\xa5"}, {0x2264, "\xe2\x89\xa4"},
    {0x2320, "\xe2\x8c\xa0"}, {0x2321, "\xe2\x8c\xa1"}, {0x00F7, "\xc3\xb7"}, {0x2248, "\xe2\x89\x88"},
    {0x00B0, "\xc2\xb0"}, {0x2219, "\xe2\x88\x99"}, {0x00B7, "\xc2\xb7"}, {0x221A, "\xe2\x88\x9a"},
    {0x207F, "\xe2\x81\xbf"}, {0x00B2, "\xc2\xb2"}, {0x25A0, "\xe2\x96\xa0"}, {0x00A0, "\xc2\xa0"},
};

// Bytes 1 to 31 and 127: the PC's character generator draws pictures there,
// which the codecs above map to controls instead. The usual table of them.
inline const Reference pcPictures[32] = {
    {0x263A, "\xe2\x98\xba"}, {0x263B, "\xe2\x98\xbb"}, {0x2665, "\xe2\x99\xa5"}, {0x2666, "\xe2\x99\xa6"},  // 1-4 ☺☻♥♦
    {0x2663, "\xe2\x99\xa3"}, {0x2660, "\xe2\x99\xa0"}, {0x2022, "\xe2\x80\xa2"}, {0x25D8, "\xe2\x97\x98"},  // 5-8 ♣♠•◘
    {0x25CB, "\xe2\x97\x8b"}, {0x25D9, "\xe2\x97\x99"}, {0x2642, "\xe2\x99\x82"}, {0x2640, "\xe2\x99\x80"},  // 9-12 ○◙♂♀
    {0x266A, "\xe2\x99\xaa"}, {0x266B, "\xe2\x99\xab"}, {0x263C, "\xe2\x98\xbc"}, {0x25BA, "\xe2\x96\xba"},  // 13-16 ♪♫☼►
    {0x25C4, "\xe2\x97\x84"}, {0x2195, "\xe2\x86\x95"}, {0x203C, "\xe2\x80\xbc"}, {0x00B6, "\xc2\xb6"},      // 17-20 ◄↕‼¶
    {0x00A7, "\xc2\xa7"},     {0x25AC, "\xe2\x96\xac"}, {0x21A8, "\xe2\x86\xa8"}, {0x2191, "\xe2\x86\x91"},  // 21-24 §▬↨↑
    {0x2193, "\xe2\x86\x93"}, {0x2192, "\xe2\x86\x92"}, {0x2190, "\xe2\x86\x90"}, {0x221F, "\xe2\x88\x9f"},  // 25-28 ↓→←∟
    {0x2194, "\xe2\x86\x94"}, {0x25B2, "\xe2\x96\xb2"}, {0x25BC, "\xe2\x96\xbc"}, {0x2302, "\xe2\x8c\x82"},  // 29-31 ↔▲▼, 127 ⌂
};

// The UTF-8 of the glyph a code page 437 terminal shows for a byte written
// as a character (0 as a blank, as the PC shows it).
inline std::string referenceGlyph(unsigned char byte) {
  if (byte >= 0x80) return pythonCp437[byte - 0x80].utf8;
  if (byte == 0x7F) return pcPictures[31].utf8;
  if (byte == 0) return " ";
  if (byte < 0x20) return pcPictures[byte - 1].utf8;
  return std::string(1, static_cast<char>(byte));
}

}  // namespace qrib_test
