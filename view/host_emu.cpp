// host_emu.cpp - the viewer on the emulated PC: the screen is mirrored on
// the controlling terminal, when there is one, and Ctrl-C there is SIGINT.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "pcemu.h"

namespace view {
namespace {

uint16_t shown = 0;
volatile sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

// SIGINT caught, as long as nothing else took it: the viewer leaves as
// Esc leaves it, the screen given back.
void catch_interrupt() {
  struct sigaction old {};
  if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

const char* prepare_screen(char* why, uint16_t room) {
  catch_interrupt();
  // Without a terminal the screen lives in memory and the keys come from
  // standard input: a script's run, which nobody watches.
  const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return nullptr;
  winsize ws{};
  const bool sized = ioctl(tty, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0;
  ::close(tty);
  // The mirror draws nothing on these (pcemu.h): the viewer would look
  // hung.
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0) {
    std::snprintf(why, room,
                  "needs a terminal that takes escape sequences (TERM is %s)",
                  term == nullptr || *term == 0 ? "not set" : term);
    return why;
  }
  if (!sized) return nullptr;
  if (ws.ws_row < kLeastRows || ws.ws_col < kLeastCols) {
    std::snprintf(why, room,
                  "the terminal has %ux%u cells: the viewer needs %ux%u at "
                  "least",
                  unsigned{ws.ws_col}, unsigned{ws.ws_row},
                  unsigned{kLeastCols}, unsigned{kLeastRows});
    return why;
  }
  // The screen's rows as the VGA BIOS gives them: 25, 43 or 50.
  if (ws.ws_row >= 50) {
    pcemu::set_rows(50);
  } else if (ws.ws_row >= 43) {
    pcemu::set_rows(43);
  } else if (ws.ws_row < 25) {
    shown = ws.ws_row;
  }
  return nullptr;
}

uint16_t rows_shown() { return shown; }

bool keys_polled() { return true; }

bool take_interrupt() {
  if (interrupted == 0) return false;
  interrupted = 0;
  return true;
}

}  // namespace view
