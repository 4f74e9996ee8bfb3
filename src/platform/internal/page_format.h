// The layout of an atlas page file on the desktop (*.page), written by the
// atlas baker and read by the drawing system: raw ARGB8888 pixels (straight
// alpha, 32-bit words in little-endian order) cut into bands of rows, each
// band one zstd frame. Decoding runs at memory speed, several times faster than
// PNG, and a sprite is read from the bands it covers alone. All numbers are
// little-endian.
//
//   0   "RDPX"
//   4   u32 version (kPageVersion)
//   8   u32 width, u32 height
//   16  u32 rows per band, u32 band count
//   24  u64 offsets[bands + 1]: where each band's frame starts in the file; the
//       last is the file's end
#pragma once

#include <cstdint>

namespace rd::page {

inline constexpr char kMagic[4] = {'R', 'D', 'P', 'X'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kHeaderBytes = 24;
inline constexpr uint32_t kBandRows = 64;
inline constexpr const char* kExtension = ".page";

}  // namespace rd::page
