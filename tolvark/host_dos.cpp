// host_dos.cpp - the tool's surroundings on MS-DOS.
#include <errno.h>
#include <string.h>

#include "dos.h"
#include "host.h"

namespace {

int out_error = 0;

// INT 21h 4400h: the device information word of a handle, or -1 when the
// handle is not open.
long device_info(uint16_t handle) {
  uint16_t ax = 0x4400;
  uint16_t dx = 0;
  if (dos_call(&ax, handle, 0, &dx)) return -1;
  return dx;
}

}  // namespace

void host_prepare(void) {
  // DOS hands out the lowest free handle: with standard output closed,
  // cmds.dat would become handle 1 and receive the progress lines. A
  // closed standard handle gets the NUL device opened for reading in its
  // place, so that writes to it still fail and no file of the run takes
  // its number. There are no signals to hold off here.
  for (uint16_t h = 0; h <= 2; ++h) {
    if (device_info(h) >= 0) continue;
    uint16_t ax = 0x3D00;  // open, read only
    uint16_t dx = uint16_t(reinterpret_cast<uintptr_t>("NUL"));
    if (dos_call(&ax, 0, 0, &dx) == 0 && ax != h) {
      uint16_t close = 0x3E00;
      dos_call(&close, ax, 0, &dx);
    }
  }
}

bool host_out_is_console(void) {
  // Bit 7: a character device; bit 1: the console's output.
  const long info = device_info(1);
  return info >= 0 && (info & 0x82) == 0x82;
}

// One thread, and no buffer size worth choosing: nothing to do.
void host_stream_own(FILE*) {}

// The runtime's own line reads are as cheap as they come. Their count is
// where the last NUL of the buffer is, once every byte fgets may leave
// alone was set to something else before.
char* host_gets(char* s, int n, FILE* stream, size_t* got) {
  if (got == NULL || n <= 1) return fgets(s, n, stream);
  memset(s, '\n', size_t(n));
  if (fgets(s, n, stream) == NULL) return NULL;
  size_t k = size_t(n) - 1;
  while (s[k] != '\0') --k;
  *got = k;
  return s;
}

// The console shows every print at once.
bool host_console_due(void) { return true; }

// DOS has no links: two names in one directory are two files.
bool host_same_file(const char*, const char*) { return false; }

// Standard output is a device or a file of its own under DOS.
bool host_names_stdout(const char*) { return false; }

// The runtime opens no directory, and a closed standard input reads as NUL.
int host_input_refused(FILE*) { return 0; }

size_t host_peek(FILE*, unsigned char*, size_t) { return 0; }

// DOS has no FIFOs.
void host_await_reader(const char*) {}
void host_output_made(void) {}

// The MS-DOS error says it all.
const char* host_create_reason(const char*, int) { return NULL; }

void host_out_failed(void) {
  if (out_error == 0) out_error = errno != 0 ? errno : EIO;
}

const char* host_out_reason(void) { return strerror(out_error); }
