// The PNG of a text page, decoded again and compared pixel by pixel with
// what a VGA shows: the console font's dots in the 16 PC colours.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pcemu.h"
#include "support/emulated_pc.h"
#include "support/png.h"
#include "support/tempdir.h"

namespace {

constexpr const char* kFont = "/usr/share/consolefonts/default8x16.psf.gz";

using Image = testing_support::Picture;
constexpr auto decode = testing_support::read_png;

// The 16 lines of glyph ch of the console font, read as the PSF file
// lays them out (a 4-byte header, then 16 bytes a glyph, in PC order).
std::vector<uint8_t> glyph(uint8_t ch) {
  gzFile f = gzopen(kFont, "rb");
  EXPECT_NE(f, nullptr) << kFont;
  std::vector<uint8_t> all(4 + 256 * 16);
  if (f != nullptr) {
    EXPECT_EQ(gzread(f, all.data(), unsigned(all.size())), int(all.size()));
    gzclose(f);
  }
  EXPECT_EQ(all[3], 16) << "not an 8x16 font";
  return {all.begin() + 4 + ch * 16, all.begin() + 4 + ch * 16 + 16};
}

// The first pixel of cell (row, col) that differs from want(x, y), with
// cells of `dots` by 16 pixels; empty when none does.
std::string differs(const Image& img, int row, int col, int dots,
                    const std::function<uint32_t(int, int)>& want) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < dots; ++x) {
      const uint32_t px = uint32_t(col * dots + x), py = uint32_t(row * 16 + y);
      if (px >= img.width || py >= img.height) return "outside the picture";
      const uint32_t got = img.at(px, py);
      if (got != want(x, y)) {
        std::ostringstream s;
        s << std::hex << "cell row " << std::dec << row << " column " << col
          << ", dot " << x << " of line " << y << ": " << std::hex << got
          << " where a VGA shows " << want(x, y);
        return s.str();
      }
    }
  }
  return "";
}

// A cell of glyph ch, fg on bg, 9 dots wide; the ninth repeats the eighth
// for line-drawing characters.
std::function<uint32_t(int, int)> cell_of(uint8_t ch, uint32_t fg, uint32_t bg,
                                          int stretch = 1) {
  const std::vector<uint8_t> g = glyph(ch);
  const bool extend = ch >= 0xC0 && ch <= 0xDF;
  return [=](int x, int y) {
    const int dot = x / stretch;
    const bool on = dot < 8 ? (g[size_t(y)] >> (7 - dot) & 1) != 0
                            : extend && (g[size_t(y)] & 1) != 0;
    return on ? fg : bg;
  };
}

class Picture : public testing_support::EmulatedPc {
 protected:
  std::string png() { return (dir_.path() / "page.png").string(); }
  testing_support::TempDir dir_;
};

TEST_F(Picture, CellsShowTheFontsDotsInThePcColours) {
  pcemu::set_cell(0, 0, 0, 0x1E41);    // A, yellow on blue
  pcemu::set_cell(0, 0, 1, 0x47DB);    // full block, grey on red
  pcemu::set_cell(0, 0, 2, 0x06C4);    // a horizontal line, brown
  pcemu::set_cell(0, 0, 3, 0x0F41);    // A, white: the ninth dot stays dark
  pcemu::set_cell(0, 24, 79, 0x7001);  // the face, black on grey
  pcemu::set_cell(0, 12, 40, 0x0000);  // 00h is blank, as is black on black
  pcemu::set_cell(1, 0, 0, 0x2F58);    // another page
  ASSERT_EQ(pcemu::write_picture(png(), 0), "");
  const Image img = decode(png());
  EXPECT_EQ(img.width, 720u);
  EXPECT_EQ(img.height, 400u);
  struct {
    int row, col;
    std::function<uint32_t(int, int)> want;
  } cases[] = {
      {0, 0, cell_of('A', 0xFFFF55, 0x0000AA)},
      {0, 1, [](int, int) { return 0xAAAAAAu; }},
      {0, 2, cell_of(0xC4, 0xAA5500, 0)},
      {0, 3, cell_of('A', 0xFFFFFF, 0)},
      {24, 79, cell_of(0x01, 0, 0xAAAAAA)},
      {12, 40, [](int, int) { return 0u; }},
      {1, 0, cell_of(' ', 0xAAAAAA, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(differs(img, c.row, c.col, 9, c.want), "");
  }
  // The ninth dot of the line is lit: it joins the next cell.
  int lit = 0;
  for (uint32_t y = 0; y < 16; ++y) lit += img.at(2 * 9 + 8, y) == 0xAA5500u;
  EXPECT_GT(lit, 0);

  ASSERT_EQ(pcemu::write_picture(png(), 1), "");
  EXPECT_EQ(differs(decode(png()), 0, 0, 9, cell_of('X', 0xFFFFFF, 0x00AA00)),
            "");
}

TEST_F(Picture, TheBlinkBitBlinksOrBrightensTheBackgroundAsAsked) {
  pcemu::set_cell(0, 0, 0, 0x9F41);  // blink, white on blue
  pcemu::set_cell(0, 0, 1, 0xC0DB);  // blink, a black block on red
  ASSERT_EQ(pcemu::write_picture(png(), 0), "");
  Image img = decode(png());
  EXPECT_EQ(differs(img, 0, 0, 9, cell_of('A', 0xFFFFFF, 0x0000AA)), "");
  EXPECT_EQ(differs(img, 0, 1, 9, cell_of(0xDB, 0, 0xAA0000)), "");
  ASSERT_EQ(
      pcemu::write_picture(png(), 0, {.bright_background = true, .font = ""}),
      "");
  img = decode(png());
  EXPECT_EQ(differs(img, 0, 0, 9, cell_of('A', 0xFFFFFF, 0x5555FF)), "");
  EXPECT_EQ(differs(img, 0, 1, 9, cell_of(0xDB, 0, 0xFF5555)), "");
}

TEST_F(Picture, FortyColumnsAreDrawnTwiceAsWide) {
  pcemu::set_mode(1);
  pcemu::set_cell(0, 0, 39, 0x0E42);
  ASSERT_EQ(pcemu::write_picture(png(), 0), "");
  const Image img = decode(png());
  EXPECT_EQ(img.width, 720u);
  EXPECT_EQ(img.height, 400u);
  EXPECT_EQ(differs(img, 0, 39, 18, cell_of('B', 0xFFFF55, 0, 2)), "");
}

TEST_F(Picture, FiftyRowsMakeATallerPicture) {
  pcemu::set_rows(50);
  pcemu::set_cell(0, 49, 0, 0x0743);
  ASSERT_EQ(pcemu::write_picture(png(), 0), "");
  const Image img = decode(png());
  EXPECT_EQ(img.height, 800u);
  EXPECT_EQ(differs(img, 49, 0, 9, cell_of('C', 0xAAAAAA, 0)), "");
}

TEST_F(Picture, FailuresAreReportedAndLeaveNoPicture) {
  const std::string missing = (dir_.path() / "none.psf.gz").string();
  std::string error = pcemu::write_picture(png(), 0, {.font = missing});
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(png()));

  const std::string bad = (dir_.path() / "bad.psf").string();
  std::FILE* f = std::fopen(bad.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a font", f);
  std::fclose(f);
  error = pcemu::write_picture(png(), 0, {.font = bad});
  EXPECT_NE(error.find("not a PSF font"), std::string::npos) << error;

  const std::string nowhere = (dir_.path() / "no" / "such" / "x.png").string();
  error = pcemu::write_picture(nowhere, 0);
  EXPECT_NE(error.find(nowhere), std::string::npos) << error;
}

}  // namespace
