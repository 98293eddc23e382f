/*
 * Reads the examples' number files word by word, skipping comments, and prints matchings as one
 * line of numbers.
 */
#include <stdio.h>

#include "example.h"

int read_numbers(const char *dir, const char *name, double *values, int capacity) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  FILE *file = fopen(path, "r");
  if (!file) {
    fprintf(stderr, "cannot read %s\n", path);
    return -1;
  }
  int count = 0;
  char word[256];
  while (count < capacity && fscanf(file, "%255s", word) == 1) {
    if (word[0] == '#') { /* a comment runs to the end of its line */
      int c;
      while ((c = fgetc(file)) != EOF && c != '\n') {
      }
      continue;
    }
    /* A word that is not a number is skipped without being counted, and the next number takes its
       slot. */
    if (sscanf(word, "%lf", &values[count]) == 1) ++count;
  }
  fclose(file);
  return count;
}

void print_matching(const char *label, const int32_t *match, int32_t n) {
  printf("  %s:", label);
  for (int32_t i = 0; i < n; ++i) printf(" %d", (int)match[i]);
  printf("\n");
}
