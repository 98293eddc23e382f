/* Shared bits of the example program. */
#ifndef POINTPROTO_EXAMPLE_H
#define POINTPROTO_EXAMPLE_H

#include <stdint.h>
#include <stdio.h>

/* Reads whitespace-separated numbers from dir/name; returns how many were
   read into values (at most capacity), or -1 when the file cannot be read. */
int read_numbers(const char *dir, const char *name, double *values, int capacity);

void print_matching(const char *label, const int32_t *match, int32_t n);

int example_distance(const char *dataDir);
int example_trains(const char *dataDir);
int example_grid(const char *dataDir);
int example_marginal(const char *dataDir);

#endif
