// writebehind.h - bytes of regular files held back and written in blocks.
//
// DOS's own buffers let a program's many small writes reach the disk as a
// few large ones; so does the emulated DOS, once a file has taken its
// first 4 KiB (those go through as they come). It holds back only what
// fits in reserved space (disk space allocated ahead, under the file size
// limit), so a full disk is still found by the write that meets it, as a
// short write. A
// held-back block that the host refuses all the same is reported by the
// handle's next write and by its close; the file then holds a prefix of
// what the program wrote, never a gap.
//
// Nothing taken is lost however the program ends, as long as it runs any
// code at all: held bytes reach the host a few milliseconds after they are
// taken, at exit (from any thread), and before a signal ends the program
// (on any thread); only a death that runs nothing (SIGKILL, _exit, exec)
// can lose those of the last moments. A call's bytes are taken whole or
// not at all. After a fork both sides write through.
#ifndef ZUL_PC_EMU_WRITEBEHIND_H
#define ZUL_PC_EMU_WRITEBEHIND_H

#include <cstdint>

namespace pcemu::detail::behind {

// The DOS handle h now owns the regular host file fd, opened afresh under
// the name `name` (said if its held bytes are lost at exit).
void open(int h, int fd, const char* name);

enum class Hold : uint8_t {
  kHeld,     // taken: the bytes will reach the file
  kThrough,  // not taken: write them through (nothing is held for h now)
  kFailed,   // an earlier held-back block of h was lost: refuse the write
};

// Offers count bytes at linear address addr of the emulated memory.
Hold hold(int h, uint32_t addr, uint32_t count);

// Flushes: writes out everything held; with forget, the next write finds
// the file's position and reserved space afresh (the file was cut). Returns the
// errno of a lost block of h, 0 when nothing was lost.
int flush(int h, bool forget = false);

// Whether bytes of h are held now, or may be from its next write on
// without a look at the file's position.
bool holding(int h);

// Before h is read or moved: flushes everything held, makes h's own
// position the host's again and gives back the space reserved past its
// file's end. A lost block is left for h's next write and its close to
// report.
void write_out(int h);

// For the close: flushes h, gives back the space reserved past the file's
// end and forgets h. Returns the errno of a lost block, or 0.
int close(int h);

// Flushes every handle: writes out everything held (before a create may cut a
// file, at reset, before a fork).
void flush_all();

// Before a DOS call waits (for a key, for a pipe): everything taken goes
// where the writer reaches it while the program is inside DOS, so that it
// is written within the usual time however long the wait.
void before_wait();
void after_wait();

// The program left a DOS call for good, at any step (siglongjmp out of a
// handler that interrupted it): the blocks are made whole again. What the
// call did not take is not written.
void after_left_call();

}  // namespace pcemu::detail::behind

#endif  // ZUL_PC_EMU_WRITEBEHIND_H
