/* getopt.h - command-line options in the GNU manner: short options, long
 * options (--name, --name=value, --name value, any unambiguous prefix of
 * a name), operands anywhere among the options, and -- to end them. */
#ifndef ZUL_REALMODE_GETOPT_H
#define ZUL_REALMODE_GETOPT_H

#ifdef __cplusplus
extern "C" {
#endif

#define no_argument 0
#define required_argument 1
#define optional_argument 2

struct option {
  const char *name;
  int has_arg;
  int *flag;
  int val;
};

extern char *optarg;
extern int optind;
extern int optopt;
/* Kept for programs that set it: this getopt_long never prints, as though
 * it were 0; the caller says what is wrong from optopt and optind. */
extern int opterr;

/* As glibc's, for one pass over argv from optind 1: returns the option's
 * character (or its val, or 0 with *flag set), ':' for a missing argument
 * when optstring begins with ':' (else '?'), '?' for an unknown option
 * (optopt its character, or 0 for an unknown or ambiguous long one), and
 * -1 at the end, argv then holding the options first and optind at the
 * first operand. */
int getopt_long(int argc, char *const argv[], const char *optstring,
                const struct option *longopts, int *longindex);

#ifdef __cplusplus
}
#endif

#endif
