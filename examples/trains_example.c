#include "example.h"

int example_trains(const char *dataDir) {
  (void)dataDir;
  return 0;
}
