/* Runs each family of routines on the shipped example data and prints the
   results. Usage: pointproto_example [data-directory] */
#include "example.h"

int main(int argc, char **argv) {
  const char *dataDir = argc > 1 ? argv[1] : "examples/data";
  int failures = 0;
  failures += example_distance(dataDir) != 0;
  failures += example_trains(dataDir) != 0;
  failures += example_grid(dataDir) != 0;
  failures += example_marginal(dataDir) != 0;
  return failures ? 1 : 0;
}
