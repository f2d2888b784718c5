/* spawn - the mean wall time of starting a program and waiting for it,
 * over N runs, with standard output on /dev/null, for programs so short
 * that a shell's or a script's own start-up would hide them; and the
 * largest peak resident set of the runs, in KiB. A small parent, because
 * a child's peak counts the memory of its parent before the exec. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: spawn N PROGRAM [ARG...]\n");
    return 2;
  }
  const int n = atoi(argv[1]);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  long maxrss = 0;
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  for (int i = 0; i < n; ++i) {
    pid_t pid;
    if (posix_spawn(&pid, argv[2], &fa, NULL, argv + 2, environ) != 0) {
      perror("posix_spawn");
      return 1;
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid) return 1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "spawn: %s failed\n", argv[2]);
      return 1;
    }
    if (ru.ru_maxrss > maxrss) maxrss = ru.ru_maxrss;
  }
  clock_gettime(CLOCK_MONOTONIC, &b);
  const double ns = (b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec);
  printf("%.1f %ld\n", ns / n / 1e3, maxrss); /* microseconds, KiB */
  return 0;
}
