#include "example.h"

int example_marginal(const char *dataDir) {
  (void)dataDir;
  return 0;
}
