// zuldemo - a screen drawn with the zul library, as a DOS program draws it.
//
//   zuldemo              draws on the terminal (when there is one)
//   zuldemo --png FILE   also writes a picture of the screen to FILE
//
// Everything between clrscrn() and the end goes through the library; only
// the picture, which a DOS machine would not take, asks the emulated PC.
#include <cstdio>
#include <cstring>

#include "pcemu.h"
#include "zul.h"

namespace {

// PC colours.
enum : int16_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kBrown = 6,
  kGrey = 7,
  kYellow = 14,
  kWhite = 15,
  kBlink = 16,  // added to a foreground
};

constexpr int16_t kCols = 80;

// A title bar: the whole top row in white on blue, the title centred.
void title(const char* text) {
  curlocat(0, 0);
  wrtchatr(kCols, ' ', kWhite, kBlue);
  curlocat(0, int16_t((kCols - int16_t(std::strlen(text))) / 2));
  colrprts(text, kYellow, kBlue);
}

// A frame of double lines, code page 437 characters C9h-BCh.
void box(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t fg,
         int16_t bg) {
  const uint16_t inner = uint16_t(right - left - 1);
  curlocat(top, left);
  colrprta(0xC9, fg, bg);
  wrtchatr(inner, 0xCD, fg, bg);
  curlocat(top, right);
  colrprtc(0xBB, fg, bg);
  for (int16_t row = int16_t(top + 1); row < bottom; ++row) {
    curlocat(row, left);
    colrprta(0xBA, fg, bg);
    wrtchatr(inner, ' ', fg, bg);
    curlocat(row, right);
    colrprtc(0xBA, fg, bg);
  }
  curlocat(bottom, left);
  colrprta(0xC8, fg, bg);
  wrtchatr(inner, 0xCD, fg, bg);
  curlocat(bottom, right);
  colrprtc(0xBC, fg, bg);
}

void draw() {
  clrscrn();
  title(" ZENTHRA  \x01  Language File Compiler ");

  box(3, 10, 13, 69, kWhite, kBlue);
  curlocat(3, 33);
  colrprts(" Message file ", kYellow, kBlue);

  // A field of exactly 24 cells, blanks included, black on cyan.
  curlocat(5, 13);
  colrprts("Input file:", kGrey, kBlue);
  curlocat(5, 26);
  colrprtb("CMDS.TXT                ", kBlack, kCyan, 24);
  curlocat(7, 13);
  colrprts("Output    :", kGrey, kBlue);
  curlocat(7, 26);
  colrprtb("CMDS.DAT                ", kBlack, kCyan, 24);

  // Read the first field back from the screen, cell by cell.
  char read[9] = {};
  int16_t ch = 0, fg = 0, bg = 0;
  for (int16_t i = 0; i < 8; ++i) {
    curlocat(5, int16_t(26 + i));
    rdchatr(&ch, &fg, &bg);
    read[i] = char(ch);
  }
  char line[64];
  std::snprintf(line, sizeof line, "Read back: \"%s\", colours %d on %d", read,
                fg, bg);
  curlocat(9, 13);
  colrprts(line, kGreen, kBlue);

  // Shades and blocks, and a blinking mark.
  curlocat(11, 13);
  colrprts("\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB", kBrown, kBlue);
  curlocat(11, 23);
  colrprts("\x03 \x04 \x05 \x06 \x0E \x0F \x18 \x19 \x1A \x1B", kWhite, kBlue);
  curlocat(11, 45);
  colrprtc('*', kBlink + kRed, kBlue);
  curlocat(11, 47);
  colrprts("blinks", kGrey, kBlue);

  // The status line.
  curlocat(15, 10);
  colrprts(" F1 ", kBlack, kGrey);
  colrprts(" Help   ", kGrey, kBlack);
  colrprts(" F10 ", kBlack, kGrey);
  colrprts(" Quit ", kGrey, kBlack);

  // The cursor waits in the output field, after its name.
  curlocat(7, 34);
}

}  // namespace

int main(int argc, char** argv) {
  const char* png = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--png") == 0) {
    png = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: zuldemo [--png FILE]\n");
    return 2;
  }
  draw();
  if (png != nullptr) {
    const std::string error = pcemu::write_picture(png, pcemu::active_page());
    if (!error.empty()) {
      std::fprintf(stderr, "zuldemo: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
