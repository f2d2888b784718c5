// viewer-picture - a PNG of a screen the viewer showed.
//
//   viewer-picture DUMP INDEX OUT.png
//
// DUMP holds 80x25 screens of 4002 bytes each (the cells, then the
// cursor's column and row), as KEYFEED.COM keeps them in SCREENS.BIN; the
// screen at INDEX (from 0) is put on the emulated PC's page and drawn as
// a VGA shows it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "pcemu.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: viewer-picture DUMP INDEX OUT.png\n");
    return 2;
  }
  constexpr std::size_t kScreen = 80 * 25 * 2 + 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), {}};
  const std::size_t at = std::strtoul(argv[2], nullptr, 10) * kScreen;
  if (at + kScreen > all.size()) {
    std::fprintf(stderr, "viewer-picture: %s holds no screen %s\n", argv[1],
                 argv[2]);
    return 1;
  }
  pcemu::set_console(-1);  // the picture only, never the terminal
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      const std::size_t i = at + std::size_t(row * 80 + col) * 2;
      pcemu::set_cell(0, row, col,
                      uint16_t(uint8_t(all[i]) | uint8_t(all[i + 1]) << 8));
    }
  const std::string error = pcemu::write_picture(argv[3], 0);
  if (!error.empty()) {
    std::fprintf(stderr, "viewer-picture: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
