// terminal.h - the host terminal, put back as the program found it at
// every end of the program and around a job-control stop.
//
// Each part of the emulated PC that changes the terminal (the mirror's
// colours and cursor, the keyboard's modes and mouse reporting) registers
// a TerminalUser. The first registration installs the handlers: an exit
// handler, the last words on the signals that end the program, and on
// SIGTSTP, SIGCONT and SIGWINCH where the program leaves them at their
// default. Users are put back in the reverse order of registration (the
// last to change the terminal undoes first) and taken again in order.
#ifndef ZUL_PC_EMU_TERMINAL_H
#define ZUL_PC_EMU_TERMINAL_H

#include <termios.h>

#include <atomic>
#include <cstdint>

namespace pcemu::detail {

struct TerminalUser {
  // The program ends by exit() or a return from main: the user finishes
  // its work and puts the terminal back. Any call is allowed. nullptr:
  // put_back serves.
  void (*at_exit)();
  // Before a stop (SIGTSTP) or a death by signal: the user undoes its
  // changes. Only calls that are safe in a signal handler.
  void (*put_back)();
  // After a stop (SIGCONT): the user makes its changes again, or redraws.
  // Only calls that are safe in a signal handler; nullptr: nothing.
  void (*take_again)();
};

// Registers user, once for each put_back; at most four users.
void use_terminal(const TerminalUser& user);

// Counts the terminal's resizes (SIGWINCH) since the handler was
// installed, so that a user that caches the size sees when to ask again.
extern std::atomic<uint32_t> terminal_resizes;

// The terminal modes of fd: saved as the program had them the first time,
// then set to modes. They are put back at every end and before a stop, and
// set again after it (saved afresh first, since the shell may have changed
// them meanwhile). False, with errno set, when fd is not a terminal.
bool set_terminal_modes(int fd, const termios& modes);
// Puts the saved modes back now; later ends then have nothing to do.
void restore_terminal_modes();

}  // namespace pcemu::detail

#endif  // ZUL_PC_EMU_TERMINAL_H
