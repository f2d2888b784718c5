// host_dos.cpp - the viewer on DOS: the PC's own screen, all of it, and
// Ctrl-C as a key from the keyboard BIOS.
#include "host.h"

namespace view {

const char* prepare_screen(char*, uint16_t) { return nullptr; }

uint16_t rows_shown() { return 0; }

// Waiting in the BIOS costs nothing; polling would busy the machine.
bool keys_polled() { return false; }

bool take_interrupt() { return false; }

}  // namespace view
