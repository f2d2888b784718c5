/* words.h - the words of a line, counted in C and summed in C++. */
#ifndef WORDS_H
#define WORDS_H

#ifdef __cplusplus
extern "C" {
#endif

int count_words(const char *line);
long sum_lengths(const char *const *words, int n);

#ifdef __cplusplus
}
#endif

#endif
