// sum.cpp - the lengths of words, summed.
#include <cstring>

#include "words.h"

long sum_lengths(const char* const* words, int n) {
  long total = 0;
  for (int i = 0; i < n; ++i) total += long(std::strlen(words[i]));
  return total;
}
