// host.h - what the viewer needs of the machine beyond the seam: the
// screen its user sees, and Ctrl-C. On DOS the screen is the PC's own
// (host_dos.cpp); on the emulated PC it is mirrored on a terminal, which
// may be smaller or larger than a PC's screen, and Ctrl-C there is a
// signal (host_emu.cpp).
#ifndef TOLVARK_VIEW_HOST_H
#define TOLVARK_VIEW_HOST_H

#include <stdint.h>

namespace view {

// The least a page needs: its title, list, window and key bar.
inline constexpr uint16_t kLeastRows = 24;
inline constexpr uint16_t kLeastCols = 80;

// Called before the first page. Fits the screen to what the user sees (a
// terminal of 43 or 50 rows gets a screen of as many) and catches Ctrl-C.
// Returns nullptr, or why there is no screen to show the pages on, said
// in `why` (the viewer then ends with its usage status).
const char* prepare_screen(char* why, uint16_t room);

// The rows of the screen the user sees: fewer than the screen has on a
// terminal of 24 rows; 0 when the user sees them all.
uint16_t rows_shown();

// Whether keys are polled for (with Ctrl-C and the clock looked at in
// between) rather than waited for.
bool keys_polled();

// True once after each Ctrl-C that came as a signal.
bool take_interrupt();

}  // namespace view

#endif  // TOLVARK_VIEW_HOST_H
