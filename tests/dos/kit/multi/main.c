/* main.c - a program of several sources: its arguments' words, counted
 * (words.c) and their lengths summed (sum.cpp). */
#include <stdio.h>

#include "words.h"

int main(int argc, char **argv) {
  printf("words %d, letters %ld\n", count_words("one two  three "),
         sum_lengths((const char *const *)argv + 1, argc - 1));
  return argc - 1;
}
