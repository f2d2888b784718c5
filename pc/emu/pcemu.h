// pcemu.h - control interface of the emulated PC.
//
// The emulated PC stands in for the BIOS, DOS, timer and speaker of an IBM
// PC on a POSIX host. Programs reach it only through the machine seam
// (machine.h); this header is for the tests and programs that embed the
// library and need to set the machine up or look inside it. It needs C++17
// or later.
#ifndef ZUL_PC_EMU_PCEMU_H
#define ZUL_PC_EMU_PCEMU_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine.h"
#include "pcfacts.h"

// The library's interface: visible from its shared library, whatever the
// visibility the rest of it is built with.
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

namespace pcemu {

// ---- Memory -----------------------------------------------------------

inline constexpr uint32_t kMemorySize = 0x100000;  // 1 MiB, addresses wrap
inline constexpr uint16_t kBdaSeg = pc::seg::kBda;
inline constexpr uint16_t kDataSeg = 0x1000;  // the program data segment
inline constexpr uint16_t kColourTextSeg = pc::seg::kColourText;
inline constexpr uint16_t kMonoTextSeg = pc::seg::kMonoText;
inline constexpr uint32_t kTextMemSize = 0x8000;  // 32 KiB per adapter

// BIOS data area offsets (in segment 0040h).
namespace bda = pc::bda;

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
  return ((uint32_t{seg} << 4) + off) & (kMemorySize - 1);
}

// The whole of real-mode memory.
uint8_t* memory();
uint8_t peekb(uint32_t addr);
uint16_t peekw(uint32_t addr);
void pokeb(uint32_t addr, uint8_t v);
void pokew(uint32_t addr, uint16_t v);

// Powers the machine on afresh: memory cleared, BIOS data area as after a
// mode 3 set, vectors back to the built-in BIOS and DOS, the DOS handle
// table closed, the port log empty, the console shadow forgotten.
void reset();

// ---- Interrupt vectors ------------------------------------------------

using Handler = std::function<void(pcregs&)>;

// Installs h on vector n and returns what was there, so a hook can chain.
// An empty handler returns the registers and carry as it got them.
Handler hook(uint8_t n, Handler h);
// Puts vector n back to its built-in handler.
void unhook(uint8_t n);
// The built-in handlers, for hooks that pass calls on.
void video_bios(pcregs& r);     // INT 10h
void keyboard_bios(pcregs& r);  // INT 16h
void dos(pcregs& r);            // INT 21h
void mouse_driver(pcregs& r);   // INT 33h

// ---- Video ------------------------------------------------------------

// Mode set as INT 10h function 00h does: 0, 1 (40x25), 2, 3 (80x25 colour)
// and 7 (80x25 mono). Other modes are refused and change nothing.
bool set_mode(uint8_t mode);
// 25, 43 or 50 rows in the current mode, with the page size and character
// height that the font loads leave; the screen, the cursors and the active
// page stay (INT 10h function 11h also homes them). Other counts are
// refused.
bool set_rows(int rows);
// Selects the active display page (0-7), as INT 10h function 05h does.
bool select_page(uint8_t page);

struct Cursor {
  uint8_t row, col;
};
uint8_t video_mode();
int columns();
int rows();
uint8_t active_page();
Cursor cursor(uint8_t page);
// Character in the low byte, attribute in the high byte; cells that lie
// beyond text memory read as 0.
uint16_t cell(uint8_t page, int row, int col);
void set_cell(uint8_t page, int row, int col, uint16_t value);
// The characters of one page, a string per row (00h shows as a blank).
std::vector<std::string> page_text(uint8_t page);

// ---- Ports ------------------------------------------------------------

struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool write;
  bool operator==(const PortAccess& o) const {
    return port == o.port && value == o.value && write == o.write;
  }
};
// The port accesses since reset() or clear_port_log(), oldest first; only
// the latest few ten thousand are kept.
const std::vector<PortAccess>& port_log();
void clear_port_log();

// ---- Clock ------------------------------------------------------------

// The tick word follows this clock, in nanoseconds since local midnight;
// by default it is the host's local time of day at power-on, advanced by
// the host's monotonic clock. A count that a program polls for two tick
// periods of real time without a change (a clock that stands still) moves
// on by one, so that no wait for a tick hangs for ever.
void set_clock(std::function<uint64_t()> clock);

// ---- Console ----------------------------------------------------------

// The terminal that mirrors the active page: by default the controlling
// terminal, if the program has one. fd -1 switches the mirror off, and so
// does TERM unset, empty or "dumb"; the descriptor stays the caller's. The
// choice outlasts reset(). The terminal's size, kind and colours (TERM,
// NO_COLOR, COLORTERM, the charset) are read at the first update after
// this call, and again after a resize (SIGWINCH).
void set_console(int fd);

// What the mirror sent to the terminal since set_console() or reset().
struct ConsoleStats {
  uint64_t writes = 0;  // write calls, one per update
  uint64_t bytes = 0;
};
ConsoleStats console_stats();

// ---- Keyboard ---------------------------------------------------------

// Where the keys come from: by default the controlling terminal (in raw
// mode from the first keyboard call on), or standard input when the
// program has none. fd takes their place (a pipe, a pseudo-terminal),
// in the same encoding; -1 is a keyboard whose input has ended. The
// descriptor stays the caller's; the choice outlasts reset().
void set_keyboard(int fd);

// ---- Picture ----------------------------------------------------------

struct PictureOptions {
  // Attribute bit 7 as a VGA set to bright backgrounds shows it (colours
  // 8-15); otherwise it blinks, and the picture shows the blink's visible
  // half.
  bool bright_background = false;
  // The 8x16 VGA font, as a PSF file (gzip-compressed or not); empty for
  // the Debian console font.
  std::string font;
};

// Writes a PNG of page as a VGA text screen shows it: 9 dots per cell
// (8 of the font, the ninth repeating the eighth for C0h-DFh), 16 lines,
// columns doubled in the 40-column modes, in the 16 PC colours. Returns
// an empty string, or what went wrong.
std::string write_picture(const std::string& path, uint8_t page,
                          const PictureOptions& options = {});

}  // namespace pcemu

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#endif  // ZUL_PC_EMU_PCEMU_H
