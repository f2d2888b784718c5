/* floor - the least that compiling cmds.txt must cost: read cmds.txt in
 * 1 MiB reads and write as many bytes as its cmds.dat holds (given in
 * bytes on the command line) in 1 MiB writes. No translation, no progress
 * output: just the input and the output through the system. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static char buf[1 << 20];

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor OUTPUT-BYTES\n");
    return 2;
  }
  long long left = atoll(argv[1]);
  const int in = open("cmds.txt", O_RDONLY);
  if (in < 0) return 1;
  ssize_t n;
  while ((n = read(in, buf, sizeof buf)) > 0) {
  }
  close(in);
  const int out = open("cmds.dat", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 1;
  while (left > 0) {
    const size_t chunk = left < (long long)sizeof buf ? (size_t)left : sizeof buf;
    const ssize_t w = write(out, buf, chunk);
    if (w <= 0) return 1;
    left -= w;
  }
  return close(out) != 0;
}
