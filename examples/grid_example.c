#include "example.h"

int example_grid(const char *dataDir) {
  (void)dataDir;
  return 0;
}
