/* rtcheck.c - the C runtime's functions on a table of inputs, one result
 * a line on standard output. Built for DOS with zul-dos-cc and for Linux
 * with cc -m32 (int and long 32 bits wide, as on DOS) against the host's
 * C library: the two outputs must be the same. */
/* The table holds flags that C ignores (0 with - or a precision) and
 * output cut at the buffer's end, on purpose. */
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs groups of C library calls over fixed inputs and prints what they return, leaving the
   verdict to a comparison of the output. Whatever the C standard leaves open is reduced before
   printing: pointers become offsets, truth values 0 or 1, comparison results a yes or no, and
   errno a name, since its numbers differ between systems. The groups share no data, only standard
   output, so their order in main fixes the order of the lines. The heap test alone checks itself
   as it goes, and prints one count of faults. */
static const char *error_name(int e) {
  return e == 0 ? "0" : e == ERANGE ? "ERANGE" : e == EINVAL ? "EINVAL" : "?";
}

/* Signs, blanks, prefixes with and without digits after them, and values on both sides of the
   32-bit limits, such as 2147483647 and 2147483648. */
static const char *const numbers[] = {"0",
                                      "42",
                                      "-42",
                                      "+7",
                                      "  \t\n 19x",
                                      "",
                                      "   ",
                                      "-",
                                      "+",
                                      "0x",
                                      "0X1f",
                                      "0x1fz",
                                      "-0x10",
                                      "017",
                                      "089",
                                      "1e3",
                                      "2147483647",
                                      "2147483648",
                                      "-2147483648",
                                      "-2147483649",
                                      "4294967295",
                                      "4294967296",
                                      "-4294967295",
                                      "99999999999999999999",
                                      "-99999999999999999999",
                                      "zz",
                                      "ZZtop",
                                      "101",
                                      "  -0",
                                      "0xg",
                                      "00x1"};
/* Base 0 takes the base from the text's prefix; 1 and 37 lie just outside the valid range of 2 to
   36. */
static const int bases[] = {0, 2, 8, 10, 16, 36, 1, 37};

static void numbers_from_text(void) {
  size_t i, b;
  for (i = 0; i < sizeof numbers / sizeof *numbers; ++i) {
    for (b = 0; b < sizeof bases / sizeof *bases; ++b) {
      const char *s = numbers[i];
      char *end;
      long l;
      unsigned long u;
      int el, eu;
      /* Where an invalid base leaves the end is not said. */
      const int valid = bases[b] != 1 && bases[b] <= 36;
      /* A successful conversion leaves errno alone, so without this an ERANGE from an earlier
         input would be reported again here. */
      errno = 0;
      l = strtol(s, &end, bases[b]);
      el = errno;
      printf("strtol(\"%s\", %d) = %ld end %d errno %s\n", s, bases[b], l,
             valid ? (int)(end - s) : -1, error_name(el));
      errno = 0;
      u = strtoul(s, &end, bases[b]);
      eu = errno;
      printf("strtoul(\"%s\", %d) = %lu end %d errno %s\n", s, bases[b], u,
             valid ? (int)(end - s) : -1, error_name(eu));
    }
    printf("atoi(\"%s\") = %d, atol = %ld\n", numbers[i], atoi(numbers[i]),
           atol(numbers[i]));
  }
  printf("abs %d %d %d labs %ld %ld\n", abs(0), abs(-5), abs(5), labs(-70000L),
         labs(70000L));
}

/* Each format with its arguments, into a roomy buffer and into one of 8
 * bytes: what is kept, and the count both return. */
#define FORMAT(...)                                                      \
  do {                                                                   \
    char big[128], small[8];                                             \
    int nb = snprintf(big, sizeof big, __VA_ARGS__);                     \
    int ns = snprintf(small, sizeof small, __VA_ARGS__);                 \
    printf("%-24s [%s] %d [%s] %d\n", #__VA_ARGS__, big, nb, small, ns); \
  } while (0)

/* FORMAT prints its own arguments as text, so a differing line names the format at fault. The
   count is the full length even when the small buffer cuts the text at 7 characters and a NUL: the
   five numbers 1 to 55555 return 15, yet small holds 1223334. */
static void formats(void) {
  char s[4] = "abc";
  FORMAT("%d|%i|%u", 42, -42, 42u);
  FORMAT("%5d|%-5d|%05d", 42, 42, 42);
  FORMAT("%+d|% d|%+d|% d", 5, 5, -5, -5);
  FORMAT("%x|%X|%#x|%#X|%#x", 255u, 255u, 255u, 255u, 0u);
  FORMAT("%o|%#o|%#o", 8u, 8u, 0u);
  /* Precision 0 with the value 0 prints no digits at all, and a precision counts digits without
     the sign: -7 under %5.3d becomes -007 after one blank. */
  FORMAT("%.3d|%.0d|%5.3d|%-6.2x|", 7, 0, -7, 10u);
  FORMAT("%*d|%-*d|%.*d", 6, 1, 6, 2, 4, 3);
  /* A negative width passed through * means left-justify: the 1 is followed by five blanks. */
  FORMAT("%*d|", -6, 1);
  FORMAT("%08.3d|%-08d|", 5, 5);
  FORMAT("%ld|%lu|%lx", -2147483647L - 1, 4294967295ul, 3735928559ul);
  /* The arguments arrive as int and are narrowed by the length modifier: 70000 becomes 4464 (less
     65536), 300 becomes 44 (less 256). */
  FORMAT("%hd|%hu|%hhd|%hhu", 70000, 70000, 300, 300);
  FORMAT("%zu|%zd", (size_t)123, (size_t)456);
  FORMAT("%c|%3c|%-3c|", 'a', 'b', 'c');
  FORMAT("%s|%5s|%-5s|%.2s|%5.1s", s, s, s, s, s);
  FORMAT("100%%");
  FORMAT("%s", "");
  FORMAT("%d%d%d%d%d", 1, 22, 333, 4444, 55555);
  {
    char tiny[1] = {'x'};
    char none[2] = {'y', 'y'};
    /* Room for 1 byte holds just the NUL, and room for 0 leaves the buffer untouched, so y
       survives; both calls still return 3. */
    printf("room 1: %d [%s]\n", snprintf(tiny, 1, "%d", 123), tiny);
    printf("room 0: %d [%c]\n", snprintf(none, 0, "%d", 123), none[0]);
  }
  {
    char b[32];
    printf("sprintf %d [%s]\n", sprintf(b, "%s-%04d", "x", 12), b);
  }
}

static void classes(void) {
  int c;
  /* From EOF (-1) through 255, the whole range these functions accept. The !! is needed because
     they may return any nonzero value for true. */
  for (c = -1; c < 256; ++c) {
    printf("%d:%d%d%d%d%d%d%d%d%d%d%d%d %d %d\n", c, !!isalnum(c), !!isalpha(c),
           !!isblank(c), !!iscntrl(c), !!isdigit(c), !!isgraph(c), !!islower(c),
           !!isprint(c), !!ispunct(c), !!isspace(c), !!isupper(c),
           !!isxdigit(c), tolower(c), toupper(c));
  }
}

static int by_value(const void *a, const void *b) {
  /* Comparing instead of subtracting keeps the result right where x - y would overflow. */
  const int x = *(const int *)a, y = *(const int *)b;
  return (x > y) - (x < y);
}

struct pair {
  char name[6];
  int key;
};

/* The names sorted here are all different, so the order qsort leaves equal elements in, which C
   does not specify, cannot show. */
static int by_name(const void *a, const void *b) {
  return strcmp(((const struct pair *)a)->name, ((const struct pair *)b)->name);
}

static void sorting(void) {
  int v[37];
  size_t i, n;
  struct pair p[] = {{"pear", 1}, {"apple", 2}, {"fig", 3}, {"kiwi", 4},
                     {"date", 5}, {"lime", 6},  {"plum", 7}};
  for (n = 0; n <= 37; n += 6) {
    /* Values run from -11 to 11 and repeat after 23 elements: i = 0 gives 13 - 11 = 2, i = 1 gives
       7932 % 23 - 11 = 9. Equal ints look alike, so their order does not matter. */
    for (i = 0; i < n; ++i) v[i] = (int)((i * 7919u + 13u) % 23u) - 11;
    qsort(v, n, sizeof *v, by_value);
    printf("qsort %u:", (unsigned)n);
    for (i = 0; i < n; ++i) printf(" %d", v[i]);
    putchar('\n');
  }
  qsort(p, sizeof p / sizeof *p, sizeof *p, by_name);
  for (i = 0; i < sizeof p / sizeof *p; ++i)
    printf("%s=%d ", p[i].name, p[i].key);
  puts("");
  for (i = 0; i < 5; ++i) {
    static const int keys[] = {-11, 0, 11, 12, -12};
    /* Relies on the last pass above, n = 36, having left v sorted. Duplicates let bsearch return
       either match (0 occurs twice), so only found or none is printed; 12 and -12 lie just outside
       the values. */
    const int *hit = bsearch(&keys[i], v, 36, sizeof *v, by_value);
    printf("bsearch %d: %s\n", keys[i],
           hit != NULL && *hit == keys[i] ? "found" : "none");
  }
}

static void strings(void) {
  char b[16];
  const char *s = "one,two;three";
  printf("strlen %u strchr %d strrchr %d\n", (unsigned)strlen(s),
         (int)(strchr(s, 't') - s), (int)(strrchr(s, 't') - s));
  printf("strchr NUL %d missing %d\n", (int)(strchr(s, '\0') - s),
         strchr(s, 'z') == NULL);
  printf("strstr %d %d %d\n", (int)(strstr(s, "two") - s),
         (int)(strstr(s, "") - s), strstr(s, "four") == NULL);
  printf("strspn %u strcspn %u strpbrk %d\n", (unsigned)strspn(s, "eno"),
         (unsigned)strcspn(s, ",;"), (int)(strpbrk(s, ";,") - s));
  /* The semicolon is at offset 7, so a search of 7 bytes, offsets 0 to 6, must miss it. */
  printf("memchr %d %d\n", (int)((const char *)memchr(s, ';', 13) - s),
         memchr(s, ';', 7) == NULL);
  memset(b, '#', sizeof b);
  /* Copies two characters and pads with NULs up to 5, so b[2] to b[4] print 0 and b[5] is still #. */
  strncpy(b, "ab", 5);
  printf("strncpy %d %d %d %c\n", b[2], b[3], b[4], b[5]);
  strcpy(b, "ab");
  strcat(b, "cd");
  strncat(b, "efgh", 2);
  /* Only the sign of strcmp's result is specified, hence the comparisons with 0. */
  printf("strcat [%s] strcmp %d %d strncmp %d\n", b, strcmp(b, "abcdef") == 0,
         strcmp("a", "b") < 0, strncmp("abcx", "abcy", 3));
}

static void heap(void) {
  char *block[40];
  int i, j, bad = 0;
  for (i = 0; i < 40; ++i) {
    block[i] = malloc((size_t)(i * 13 + 1));
    if (block[i] == NULL)
      ++bad;
    else
      memset(block[i], i, (size_t)(i * 13 + 1));
  }
  /* Freeing every other block leaves holes between live ones. The odd blocks must keep their bytes
     while the allocator reuses that space. */
  for (i = 0; i < 40; i += 2) free(block[i]);
  for (i = 0; i < 40; i += 2) {
    block[i] = calloc((size_t)(i * 13 + 1), 1);
    if (block[i] == NULL) {
      ++bad;
      continue;
    }
    /* Freed memory held nonzero fill from block 2 on, so a calloc that reused it without clearing
       would be counted. */
    for (j = 0; j < i * 13 + 1; ++j) bad += block[i][j] != 0;
    memset(block[i], i, (size_t)(i * 13 + 1));
  }
  for (i = 1; i < 40; i += 3) {
    char *p = realloc(block[i], (size_t)(i * 40 + 1));
    if (p == NULL) {
      ++bad;
      continue;
    }
    block[i] = p;
    /* Growing from i * 13 + 1 to i * 40 + 1 bytes may move the block; the old length must come
       along unchanged. Block 4 goes from 53 bytes to 161. */
    for (j = 0; j < i * 13 + 1; ++j) bad += p[j] != (char)i;
    memset(p, i, (size_t)(i * 40 + 1));
  }
  for (i = 0; i < 40; ++i) {
    /* Blocks 1, 4, 7 and so on were the ones grown, so i % 3 == 1 must match the start and step of
       the realloc loop. */
    const int size = i % 3 == 1 ? i * 40 + 1 : i * 13 + 1;
    for (j = 0; j < size; ++j) bad += block[i][j] != (char)i;
  }
  for (i = 0; i < 40; ++i) free(block[i]);
  free(NULL);
  printf("heap: %d bad bytes or blocks\n", bad);
}

/* 64-bit division, which 32-bit code does through helper functions. */
static void wide(void) {
  static const long long n[] = {
      0, 7, -7, 1000000000000LL, -999999999999LL, 9223372036854775807LL};
  static const long long d[] = {1, 3, -3, 65536, 4294967297LL};
  size_t i, j;
  for (i = 0; i < sizeof n / sizeof *n; ++i) {
    for (j = 0; j < sizeof d / sizeof *d; ++j) {
      /* Volatile keeps the compiler from working out the quotients itself, which would leave the
         helpers uncalled. */
      volatile long long a = n[i], b = d[j];
      volatile unsigned long long ua = (unsigned long long)n[i],
                                  ub = (unsigned long long)d[j];
      /* Signed division truncates toward zero: -7 / 3 gives -2, remainder -1. The unsigned pair
         divides the same bits, with -7 read as 2 to the 64th less 7. */
      const long long q = a / b, r = a % b;
      const unsigned long long uq = ua / ub, ur = ua % ub;
      /* Each result goes out as two 32-bit halves; the low one is padded to 8 digits so that its
         leading zeros are not lost. */
      printf("%d %d: %lx%08lx %lx%08lx %lx%08lx %lx%08lx\n", (int)i, (int)j,
             (unsigned long)((unsigned long long)q >> 32), (unsigned long)q,
             (unsigned long)((unsigned long long)r >> 32), (unsigned long)r,
             (unsigned long)(uq >> 32), (unsigned long)uq,
             (unsigned long)(ur >> 32), (unsigned long)ur);
    }
  }
}

int main(void) {
  numbers_from_text();
  formats();
  classes();
  sorting();
  strings();
  heap();
  wide();
  /* Marks a complete run: output that stops early lacks this line. */
  puts("end");
  return 0;
}
