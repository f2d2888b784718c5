/* words.c - counts the blank-separated words of a line. */
#include "words.h"

#include <ctype.h>

int count_words(const char *line) {
  int n = 0;
  int in_word = 0;
  for (; *line != '\0'; ++line) {
    if (isspace((unsigned char)*line)) {
      in_word = 0;
    } else if (!in_word) {
      in_word = 1;
      ++n;
    }
  }
  return n;
}
